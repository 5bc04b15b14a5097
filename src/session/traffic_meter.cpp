/*
 * Running byte totals for each direction become captions, and each counted transfer lights its
 * panel until a deadline taken from the clock. Repeated ExpireHighlights calls put the light out.
 */
#include "session/traffic_meter.h"

#include "platform/tick_clock.h"

#include <QLocale>

QString FormatByteCount(qint64 bytes)
{
    double v = static_cast<double>(bytes);
    int n = 0;
    // A unit is kept until its value passes 10240: 10241 bytes become 10.0 kB, but 10485760 stay
    // 10240.0 kB. Stopping at 4 keeps n - 1 inside "kMGT".
    while (v > 10240 && n < 4) {
        v /= 1024;
        ++n;
    }
    if (n == 0)
        return QStringLiteral("%1 B").arg(bytes);
    // Fixed one decimal without digit grouping, with the locale's decimal separator.
    QString number = QString::number(v, 'f', 1);
    // QString::number writes a dot whatever the locale.
    number.replace(QLatin1Char('.'), QLocale().decimalPoint());
    return number + QLatin1Char(' ') + QLatin1Char("kMGT"[n - 1]) + QLatin1Char('B');
}

TrafficMeter::TrafficMeter(const TickClock& clock_, QObject* parent)
    : QObject(parent), clock(clock_)
{
}

void TrafficMeter::CountSent(qint32 bytes)
{
    if (bytes <= 0)
        return;
    sentBytes += bytes;
    // Built from the total, so it also takes in keep-alive bytes added since the last caption.
    xmtCaption = QStringLiteral("Xmt=") + FormatByteCount(sentBytes);
    xmtHighlightEnd = clock.NowMs() + kHighlightMs;
    xmtHighlighted = true;
    emit XmtChanged();
}

void TrafficMeter::CountReceived(qint32 bytes)
{
    if (bytes <= 0)
        return;
    receivedBytes += bytes;
    rcvCaption = QStringLiteral("Rcv=") + FormatByteCount(receivedBytes);
    rcvHighlightEnd = clock.NowMs() + kHighlightMs;
    rcvHighlighted = true;
    emit RcvChanged();
}

void TrafficMeter::ExpireHighlights()
{
    const qint64 now = clock.NowMs();
    // The flag limits the signal to one per expiry.
    if (xmtHighlighted && now > xmtHighlightEnd) {
        xmtHighlighted = false;
        emit XmtChanged();
    }
    if (rcvHighlighted && now > rcvHighlightEnd) {
        rcvHighlighted = false;
        emit RcvChanged();
    }
}

void TrafficMeter::Reset()
{
    // Highlights are untouched here and run out by their own deadlines.
    sentBytes = 0;
    receivedBytes = 0;
    xmtCaption = QStringLiteral("Xmt=") + FormatByteCount(0);
    rcvCaption = QStringLiteral("Rcv=") + FormatByteCount(0);
    emit XmtChanged();
    emit RcvChanged();
}
