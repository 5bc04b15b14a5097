#include "kavelo_connection.h"

#include "block_encoder.h"
#include "test_card.h"

#include <QTcpSocket>

using namespace kavelo;

namespace {

// A flood frame is produced only when less than this is waiting in the socket, so that a slow
// client holds back the flood instead of making it pile up in memory.
constexpr qint64 kFloodHighWater = 512 * 1024;
// Split writes hand control back to the event loop after this many pieces.
constexpr int kPiecesPerTurn = 4096;

// Distinct prepared flood updates: enough that consecutive updates differ in every block.
constexpr int kPreparedFloodFrames = 8;

const QByteArray& PreparedFloodUpdate(int frame)
{
    static const QList<QByteArray> updates = [] {
        QList<QByteArray> list;
        for (int i = 0; i < kPreparedFloodFrames; ++i)
            list << BlockEncoder::EncodeAll(TestCard::FloodFrame(i));
        return list;
    }();
    return updates[frame % kPreparedFloodFrames];
}

bool HasArgument(quint32 type)
{
    return type == MSG_Login || type == MSG_Key || type == MSG_HideOsd || type == MSG_DirectKey;
}

} // namespace

KaveloConnection::KaveloConnection(QTcpSocket* socket, const KaveloFaults& faults, QObject* parent)
    : QObject(parent), socket_(socket), faults_(faults)
{
    socket_->setParent(this);
    connect(socket_, &QTcpSocket::readyRead, this, &KaveloConnection::OnReadyRead);
    connect(socket_, &QTcpSocket::disconnected, this, &KaveloConnection::OnDisconnected);
    connect(socket_, &QTcpSocket::bytesWritten, this, &KaveloConnection::Pump);
}

void KaveloConnection::SendFirstPicture(const QImage& picture)
{
    if (finishing_)
        return;
    if (faults_.closeMidMessage) {
        // Half of the picture's messages, then ten bytes of the next one.
        const QByteArray stream = BlockEncoder::EncodeAll(picture);
        qsizetype cut = 0;
        for (int i = 0; i < kBlockCount / 2; ++i)
            cut += 8 + 4 * qsizetype(GetWord(stream.constData() + cut + 4));
        finishing_ = true;
        Queue(stream.left(cut + 10));
        return;
    }
    if (faults_.flood > 0) {
        if (faults_.floodPrepared)
            PreparedFloodUpdate(0);
        floodLeft_ = faults_.flood;
        latest_ = picture;
        Pump();
        return;
    }
    sent_ = picture;
    Queue(BlockEncoder::EncodeAll(picture));
}

void KaveloConnection::SendChanges(const QImage& picture)
{
    if (finishing_)
        return;
    if (floodLeft_ > 0) {
        latest_ = picture; // the picture after the flood brings the client up to date
        return;
    }
    const QByteArray changes = BlockEncoder::EncodeChanges(sent_, picture);
    sent_ = picture;
    if (!changes.isEmpty())
        Queue(changes);
}

void KaveloConnection::SendNotice(tNotice notice)
{
    if (finishing_)
        return;
    QByteArray message(12, Qt::Uninitialized);
    PutWord(message.data(), quint32(MSG_Notice));
    PutWord(message.data() + 4, 1);
    PutWord(message.data() + 8, notice);
    Queue(message);
}

void KaveloConnection::SendVideoFrame(const QImage& frame)
{
    if (!finishing_)
        Queue(BlockEncoder::EncodeAll(frame, BlockEncoder::VideoFirstId));
}

void KaveloConnection::Abort()
{
    closed_ = true;
    socket_->abort();
}

void KaveloConnection::OnReadyRead()
{
    input_.append(socket_->readAll());
    qsizetype pos = 0;
    while (!closed_ && input_.size() - pos >= 4) {
        const quint32 type = GetWord(input_.constData() + pos);
        const qsizetype length = HasArgument(type) ? 8 : 4;
        if (input_.size() - pos < length)
            break;
        const quint32 argument = length == 8 ? GetWord(input_.constData() + pos + 4) : 0;
        pos += length;
        emit MessageReceived(this, type, argument);
    }
    input_.remove(0, pos);
}

void KaveloConnection::OnDisconnected()
{
    const bool wasOpen = !closed_;
    closed_ = true;
    if (wasOpen)
        emit Closed(this);
}

void KaveloConnection::Queue(const QByteArray& messages)
{
    Append(messages);
    Pump();
}

void KaveloConnection::Append(const QByteArray& messages)
{
    if (!faults_.junk) {
        output_.append(messages);
        return;
    }
    qsizetype pos = 0;
    while (pos < messages.size()) {
        qsizetype length = messages.size() - pos;
        quint32 id = 0;
        if (length >= 8) {
            id = GetWord(messages.constData() + pos);
            length = qMin(length, 8 + 4 * qsizetype(GetWord(messages.constData() + pos + 4)));
        }
        // Junk bytes are all 0x80 or above. In front of an identifier below 256 the last junk
        // byte and the identifier's low byte could read as a valid identifier, so none goes
        // there; in front of any other message no shifted word is a valid identifier.
        if (id >= 256)
            AppendJunk(&output_);
        output_.append(messages.constData() + pos, length);
        pos += length;
    }
}

void KaveloConnection::AppendJunk(QByteArray* out)
{
    const int length = 1 + int(faultCounter_ % 7);
    for (int k = 0; k < length; ++k)
        out->append(char(0x80 | ((faultCounter_ * 29 + quint32(k) * 53) & 0x7F)));
    ++faultCounter_;
}

void KaveloConnection::Pump()
{
    if (pumping_ || closed_)
        return;
    pumping_ = true; // flush() may report bytesWritten from inside this loop
    int pieces = 0;
    for (;;) {
        if (outputPos_ < output_.size()) {
            if (!faults_.split) {
                socket_->write(output_.constData() + outputPos_, output_.size() - outputPos_);
                outputPos_ = output_.size();
            } else if (!WriteSplit(&pieces)) {
                break;
            }
            continue;
        }
        output_.clear();
        outputPos_ = 0;
        if (floodLeft_ > 0) {
            if (socket_->bytesToWrite() > kFloodHighWater)
                break;
            if (faults_.floodPrepared)
                Append(PreparedFloodUpdate(floodFrame_++));
            else
                Append(BlockEncoder::EncodeAll(TestCard::FloodFrame(floodFrame_++)));
            if (--floodLeft_ == 0) {
                sent_ = latest_;
                Append(BlockEncoder::EncodeAll(latest_));
            }
            continue;
        }
        if (finishing_ && !closed_)
            socket_->disconnectFromHost(); // after what is still buffered has gone out
        break;
    }
    pumping_ = false;
}

bool KaveloConnection::WriteSplit(int* pieces)
{
    if (socket_->bytesToWrite() > 0)
        return false; // bytesWritten resumes
    if (++*pieces > kPiecesPerTurn) {
        QMetaObject::invokeMethod(this, &KaveloConnection::Pump, Qt::QueuedConnection);
        return false;
    }
    const qsizetype length = qMin<qsizetype>(1 + faultCounter_++ % 7, output_.size() - outputPos_);
    socket_->write(output_.constData() + outputPos_, length);
    socket_->flush();
    outputPos_ += length;
    return !closed_;
}
