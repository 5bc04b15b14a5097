#pragma once

#include "profiles/connection_profile.h"

#include <QObject>

class UdpSocket;

// The main window's link to the TFIR: infrared codes of remote keys (Ctrl+click), sent with
// sequence number 1 in the profile's remote mode. Opened and closed with the Kavelo session, and
// opened for a single send while closed. Never used in multi-instance mode.
class TfirSender : public QObject {
    Q_OBJECT
public:
    explicit TfirSender(QObject* parent = nullptr);

    void SetMultiInstance(bool multi) { multiInstance = multi; }
    // With the session; does nothing unless the profile uses a TFIR.
    void Open(const ConnectionProfile& profile);
    void Close();
    bool IsOpen() const;
    // False when nothing was sent (no TFIR, multi-instance, a mode without code pair, a port
    // that cannot be bound); Error() says why where there is something to say.
    bool SendTFIRCode(const ConnectionProfile& profile, quint16 code);

signals:
    void Error(const QString& text);

private:
    UdpSocket* socket;
    bool multiInstance = false;
};
