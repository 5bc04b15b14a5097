#include "remote/paste_queue.h"

#include "platform/tick_clock.h"

#include <QTimer>

PasteQueue::PasteQueue(const TickClock& tickClock, QObject* parent)
    : QObject(parent), clock(tickClock), timer(new QTimer(this))
{
    timer->setSingleShot(true);
    connect(timer, &QTimer::timeout, this, &PasteQueue::Poll);
}

void PasteQueue::PasteNumbers(const QString& text)
{
    QList<Unit> units;
    for (const QChar c : text) {
        if (c >= u'0' && c <= u'9')
            units.append({false, 0x10000u + (c.unicode() - u'0'), kDigitPauseMs});
    }
    Start(units);
}

void PasteQueue::PasteText(const QString& text)
{
    // A line break goes as 13 then 10, whether the clipboard has it as LF, CRLF or CR.
    QList<Unit> units;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t unit = text[i].unicode();
        if (unit == u'\r' || unit == u'\n') {
            units.append({true, u'\r', kCharacterPauseMs});
            units.append({true, u'\n', kCharacterPauseMs});
            if (unit == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
                ++i;
            continue;
        }
        units.append({true, unit, kCharacterPauseMs});
    }
    Start(units);
}

void PasteQueue::Start(QList<Unit> units)
{
    if (units.isEmpty())
        return;
    jobs.append({std::move(units), 0});
    SendNextUnit();
}

void PasteQueue::Drop()
{
    jobs.clear();
    SetState(PasteState::Idle);
}

void PasteQueue::SendNextUnit()
{
    while (!jobs.isEmpty() && jobs.last().next >= jobs.last().units.size())
        jobs.removeLast();
    if (jobs.isEmpty()) {
        SetState(PasteState::Idle);
        return;
    }
    Job& job = jobs.last();
    const Unit unit = job.units[job.next++];
    dueMs = clock.NowMs() + unit.pauseMs;
    SetState(PasteState::Pausing);
    if (unit.directKey)
        emit SendDirectKey(unit.code);
    else
        emit SendKey(unit.code);
}

void PasteQueue::Poll()
{
    // A slot of the signals above may start another paste; it then owns the pause.
    while (state == PasteState::Pausing && clock.NowMs() >= dueMs)
        SendNextUnit();
    ArmTimer();
}

void PasteQueue::SetState(PasteState newState)
{
    state = newState;
    ArmTimer();
}

void PasteQueue::ArmTimer()
{
    if (state == PasteState::Idle) {
        timer->stop();
        return;
    }
    timer->start(int(qBound<qint64>(0, dueMs - clock.NowMs(), kDigitPauseMs)));
}
