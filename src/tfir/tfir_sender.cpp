/*
 * Sends single infrared codes to the TFIR, over a socket that is held open between Open and Close
 * or else opened for one send and closed again. Both ways do nothing in multi-instance mode or
 * when the profile uses no TFIR.
 */
#include "tfir/tfir_sender.h"

#include "platform/udp_socket.h"
#include "protocol/tfir_protocol.h"
#include "tfir/auto_connector.h"

TfirSender::TfirSender(QObject* parent) : QObject(parent), socket(new UdpSocket(this)) {}

void TfirSender::Open(const ConnectionProfile& profile)
{
    if (!profile.tfirInUse || multiInstance)
        return;
    if (!socket->Open(profile.tfirIp, profile.tfirPort))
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

bool TfirSender::SendTFIRCode(const ConnectionProfile& profile, quint16 code)
{
    if (multiInstance || !profile.tfirInUse)
        return false;
    QByteArray message;
    if (!tfir::IRCodeMessage(1, profile.tfirRemoteMode, code, &message)) {
        qCWarning(lcAutoConnector) << "Remote mode" << profile.tfirRemoteMode
                                   << "has no code pair; the IR code is not sent";
        return false;
    }
    // An open socket keeps the address it was opened with; the profile passed here then supplies
    // only the mode.
    if (socket->IsOpen())
        return socket->Send(message);
    // Opened for this one send.
    if (!socket->Open(profile.tfirIp, profile.tfirPort)) {
        emit Error(socket->ErrorString());
        return false;
    }
    const bool sent = socket->Send(message);
    socket->Close();
    return sent;
}
