#include "tfir_sender.h"

#include "auto_connector.h"
#include "tfir_protocol.h"
#include "udp_socket.h"

TfirSender::TfirSender(QObject* parent) : QObject(parent), socket(new UdpSocket(this)) {}

void TfirSender::Open(const tConnectionProfile& profile)
{
    if (!profile.TFIRInUse || multiInstance)
        return;
    if (!socket->Open(profile.TFIRIP, profile.TFIRPort))
        emit Error(socket->ErrorString());
}

void TfirSender::Close()
{
    socket->Close();
}

bool TfirSender::IsOpen() const
{
    return socket->IsOpen();
}

bool TfirSender::SendTFIRCode(const tConnectionProfile& profile, quint16 code)
{
    if (multiInstance || !profile.TFIRInUse)
        return false;
    QByteArray message;
    if (!tfir::IRCodeMessage(1, profile.TFIRRemoteMode, code, &message)) {
        qCWarning(lcAutoConnector) << "Remote mode" << profile.TFIRRemoteMode
                                   << "has no code pair; the IR code is not sent";
        return false;
    }
    if (socket->IsOpen())
        return socket->Send(message);
    // Opened for this one send.
    if (!socket->Open(profile.TFIRIP, profile.TFIRPort)) {
        emit Error(socket->ErrorString());
        return false;
    }
    const bool sent = socket->Send(message);
    socket->Close();
    return sent;
}
