#pragma once

#include "tfir/auto_connector.h"

#include <QObject>

class QTcpSocket;
class UdpSocket;

// The AutoConnector's real sockets: one UDP socket that sends from, and reads on, the TFIR's port
// number (standing in for the two sockets of the original set-up), and the TCP probe.
class AutoConnectorSockets : public QObject, public AutoConnectorNet {
    Q_OBJECT
public:
    explicit AutoConnectorSockets(QObject* parent = nullptr);
    void SetConnector(AutoConnector* c) { connector = c; }

    void OpenTfir(const QString& ip, quint16 port) override;
    void SendTfir(const QByteArray& datagram) override;
    void CloseTfir() override;
    void StartProbe(const QString& host, quint16 port) override;
    ProbeState Probe() const override;
    QString ProbeStateName() const override;
    void CloseProbe() override;

private:
    AutoConnector* connector = nullptr;
    UdpSocket* udp;
    QTcpSocket* probe;
};
