#pragma once

#include <QString>

// One PVR: where its servers are, how to switch it on through a TFIR, and how this program
// shows it. Member defaults are those of a profile made by the dialog's "New".
struct ConnectionProfile {
    QString profileName = QStringLiteral("new profile");
    bool tfirInUse = false;
    QString tfirIp = QStringLiteral("0.0.0.0");
    quint16 tfirPort = 1414;
    quint32 tfirTimeout = 1;
    quint32 tfirRetries = 3;
    quint8 tfirRemoteMode = 5;
    quint8 tfirPowerOnMode = 0; // 0: same as tfirRemoteMode
    QString tfirPingIp = QStringLiteral("0.0.0.0");
    QString tfirPingMac = QStringLiteral("00:00:00:00:00:00");
    QString toppyIp = QStringLiteral("0.0.0.0");
    quint16 toppyPort = 1413;
    quint16 toppyVfdPort = 1415;
    quint32 bootTimeout = 45;
    quint32 bootRetries = 3;
    quint32 pwdHash = 0; // 0: no password
    qint32 remoteImageIndex = 0;
    quint32 kaveloTimeout = 120;

    bool operator==(const ConnectionProfile&) const = default;
};
