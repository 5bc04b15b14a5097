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

KaveloConnection::KaveloConnection(QTcpSocket* socket_, const KaveloFaults& faults_,
                                   QObject* parent)
    : QObject(parent), socket(socket_), faults(faults_)
{
    socket->setParent(this);
    connect(socket, &QTcpSocket::readyRead, this, &KaveloConnection::OnReadyRead);
    connect(socket, &QTcpSocket::disconnected, this, &KaveloConnection::OnDisconnected);
    connect(socket, &QTcpSocket::bytesWritten, this, &KaveloConnection::Pump);
}

void KaveloConnection::SendFirstPicture(const QImage& picture)
{
    if (finishing)
        return;
    if (faults.closeMidMessage) {
        // Half of the picture's messages, then ten bytes of the next one.
        const QByteArray stream = BlockEncoder::EncodeAll(picture);
        qsizetype cut = 0;
        for (int i = 0; i < kBlockCount / 2; ++i)
            cut += 8 + 4 * qsizetype(GetWord(stream.constData() + cut + 4));
        finishing = true;
        Queue(stream.left(cut + 10));
        return;
    }
    if (faults.flood > 0) {
        if (faults.floodPrepared)
            PreparedFloodUpdate(0);
        floodLeft = faults.flood;
        latest = picture;
        Pump();
        return;
    }
    sent = picture;
    Queue(BlockEncoder::EncodeAll(picture));
}

void KaveloConnection::SendChanges(const QImage& picture)
{
    if (finishing)
        return;
    if (floodLeft > 0) {
        latest = picture; // the picture after the flood brings the client up to date
        return;
    }
    const QByteArray changes = faults.fullUpdates ? BlockEncoder::EncodeAll(picture)
                                                  : BlockEncoder::EncodeChanges(sent, picture);
    sent = picture;
    if (!changes.isEmpty())
        Queue(changes);
}

void KaveloConnection::SendNotice(Notice notice)
{
    if (finishing)
        return;
    QByteArray message(12, Qt::Uninitialized);
    PutWord(message.data(), quint32(MSG_Notice));
    PutWord(message.data() + 4, 1);
    PutWord(message.data() + 8, notice);
    Queue(message);
}

void KaveloConnection::SendVideoFrame(const QImage& frame)
{
    if (!finishing)
        Queue(BlockEncoder::EncodeAll(frame, BlockEncoder::kVideoFirstId));
}

void KaveloConnection::Abort()
{
    closed = true;
    socket->abort();
}

void KaveloConnection::OnReadyRead()
{
    input.append(socket->readAll());
    qsizetype pos = 0;
    while (!closed && input.size() - pos >= 4) {
        const quint32 type = GetWord(input.constData() + pos);
        const qsizetype length = HasArgument(type) ? 8 : 4;
        if (input.size() - pos < length)
            break;
        const quint32 argument = length == 8 ? GetWord(input.constData() + pos + 4) : 0;
        pos += length;
        emit MessageReceived(this, type, argument);
    }
    input.remove(0, pos);
}

void KaveloConnection::OnDisconnected()
{
    const bool wasOpen = !closed;
    closed = true;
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
    if (!faults.junk) {
        output.append(messages);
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
            AppendJunk(&output);
        output.append(messages.constData() + pos, length);
        pos += length;
    }
}

void KaveloConnection::AppendJunk(QByteArray* out)
{
    const int length = 1 + int(faultCounter % 7);
    for (int k = 0; k < length; ++k)
        out->append(char(0x80 | ((faultCounter * 29 + quint32(k) * 53) & 0x7F)));
    ++faultCounter;
}

void KaveloConnection::Pump()
{
    if (pumping || closed)
        return;
    pumping = true; // flush() may report bytesWritten from inside this loop
    int pieces = 0;
    for (;;) {
        if (outputPos < output.size()) {
            if (faults.split) {
                if (!WriteSplit(&pieces))
                    break;
            } else if (faults.writePiece > 0) {
                // One piece at a time: bytesWritten asks for the next one after the event loop
                // has written this one (and read what had come in meanwhile).
                if (socket->bytesToWrite() > 0)
                    break;
                const qsizetype length =
                    qMin<qsizetype>(faults.writePiece, output.size() - outputPos);
                socket->write(output.constData() + outputPos, length);
                outputPos += length;
                break;
            } else {
                socket->write(output.constData() + outputPos, output.size() - outputPos);
                outputPos = output.size();
            }
            continue;
        }
        output.clear();
        outputPos = 0;
        if (floodLeft > 0) {
            if (socket->bytesToWrite() > kFloodHighWater)
                break;
            if (faults.floodPrepared)
                Append(PreparedFloodUpdate(floodFrame++));
            else
                Append(BlockEncoder::EncodeAll(TestCard::FloodFrame(floodFrame++)));
            if (--floodLeft == 0) {
                sent = latest;
                Append(BlockEncoder::EncodeAll(latest));
            }
            continue;
        }
        if (finishing && !closed)
            socket->disconnectFromHost(); // after what is still buffered has gone out
        break;
    }
    pumping = false;
}

bool KaveloConnection::WriteSplit(int* pieces)
{
    if (socket->bytesToWrite() > 0)
        return false; // bytesWritten resumes
    if (++*pieces > kPiecesPerTurn) {
        QMetaObject::invokeMethod(this, &KaveloConnection::Pump, Qt::QueuedConnection);
        return false;
    }
    const qsizetype length = qMin<qsizetype>(1 + faultCounter++ % 7, output.size() - outputPos);
    socket->write(output.constData() + outputPos, length);
    socket->flush();
    outputPos += length;
    return !closed;
}
