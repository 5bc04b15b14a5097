#pragma once

#include <QString>

// One PVR: where its servers are, how to switch it on through a TFIR, and how this program
// shows it. Member defaults are those of a profile made by the dialog's "New".
struct tConnectionProfile {
    QString ProfileName = QStringLiteral("new profile");
    bool TFIRInUse = false;
    QString TFIRIP = QStringLiteral("0.0.0.0");
    quint16 TFIRPort = 1414;
    quint32 TFIRTimeout = 1;
    quint32 TFIRRetries = 3;
    quint8 TFIRRemoteMode = 5;
    quint8 TFIRPowerOnMode = 0; // 0: same as TFIRRemoteMode
    QString TFIRPingIP = QStringLiteral("0.0.0.0");
    QString TFIRPingMAC = QStringLiteral("00:00:00:00:00:00");
    QString ToppyIP = QStringLiteral("0.0.0.0");
    quint16 ToppyPort = 1413;
    quint16 ToppyVFDPort = 1415;
    quint32 BootTimeout = 45;
    quint32 BootRetries = 3;
    quint32 PwdHash = 0; // 0: no password
    qint32 RemoteImageIndex = 0;
    quint32 KaveloTimeout = 120;

    bool operator==(const tConnectionProfile&) const = default;
};
