#pragma once

#include <QObject>
#include <QString>

class TickClock;

// "%d B" up to 10240 bytes, then "%1.1f kB" (MB, GB, TB) with the user's decimal separator.
QString FormatByteCount(qint64 bytes);

// Bytes sent and received in the current session, with the brief highlight of the two meter
// panels whenever traffic passes.
class TrafficMeter : public QObject {
    Q_OBJECT
public:
    explicit TrafficMeter(const TickClock& clock, QObject* parent = nullptr);

    void CountSent(qint32 bytes);
    void CountReceived(qint32 bytes);
    // The keep-alive adds to the total without refreshing the caption or lighting the panel.
    void CountKeepAlive(qint32 bytes) { sentBytes += bytes; }
    // From the 100 ms timer: highlights whose time has passed go out.
    void ExpireHighlights();
    // End of a session: totals back to 0.
    void Reset();

    QString XmtCaption() const { return xmtCaption; }
    QString RcvCaption() const { return rcvCaption; }
    bool XmtHighlighted() const { return xmtHighlighted; }
    bool RcvHighlighted() const { return rcvHighlighted; }
    // Totals of the current session.
    qint64 SentBytes() const { return sentBytes; }
    qint64 ReceivedBytes() const { return receivedBytes; }

    static constexpr int kHighlightMs = 200;

signals:
    // The caption or the highlight of a panel changed and it should repaint now.
    void XmtChanged();
    void RcvChanged();

private:
    const TickClock& clock;
    qint64 sentBytes = 0;
    qint64 receivedBytes = 0;
    qint64 xmtHighlightEnd = 0;
    qint64 rcvHighlightEnd = 0;
    QString xmtCaption = QStringLiteral("Xmt=0B");
    QString rcvCaption = QStringLiteral("Rcv=0B");
    bool xmtHighlighted = false;
    bool rcvHighlighted = false;
};
