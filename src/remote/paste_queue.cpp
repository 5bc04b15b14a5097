/*
 * Splits clipboard text into units and sends them one at a time with a pause after each. Start
 * puts a paste on top of a stack of jobs and sends its first unit at once; after that the timer
 * calls Poll, which has SendNextUnit take the next unit from the top job. SetState and ArmTimer
 * keep the timer in step with the state and with dueMs.
 */
#include "remote/paste_queue.h"

#include "platform/state_table.h"
#include "platform/tick_clock.h"
#include "session/key_sender.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QTimer>

Q_LOGGING_CATEGORY(lcPasteQueue, "kavelo.remote.paste", QtWarningMsg)

namespace {

using State = PasteQueue::PasteState;

constexpr StateTransition<State> kTransitions[] = {
    {State::Idle, State::Pausing},
    {State::Pausing, State::Pausing},
    {State::Pausing, State::Idle},
};

} // namespace

PasteQueue::PasteQueue(const TickClock& tickClock, KeySender& keySender, QObject* parent)
    : QObject(parent), clock(tickClock), keys(keySender), timer(new QTimer(this)),
      machine(lcPasteQueue, kTransitions, State::Idle)
{
    timer->setSingleShot(true);
    connect(timer, &QTimer::timeout, this, &PasteQueue::Poll);
}

void PasteQueue::PasteNumbers(const QString& text)
{
    QList<Unit> units;
    for (const QChar c : text) {
        // Everything but the digits 0 to 9 is dropped: "1 2-3" sends 10001, 10002 and 10003.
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
            // The LF of a CRLF is skipped, as its CR has already sent both characters: "a\r\nb"
            // gives the four units a, 13, 10, b.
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
    // A paste with nothing to send leaves a running one and its pause untouched.
    if (units.isEmpty())
        return;
    jobs.append({std::move(units), 0});
    SendNextUnit();
}

void PasteQueue::Drop()
{
    jobs.clear();
    // The table has no move from Idle to Idle, so an idle queue must not ask for it.
    if (IsRunning())
        SetState(PasteState::Idle);
}

void PasteQueue::SendNextUnit()
{
    // A finished job is removed here, after its last pause, so an interrupted paste does not
    // resume too early.
    while (!jobs.isEmpty() && jobs.last().next >= jobs.last().units.size())
        jobs.removeLast();
    if (jobs.isEmpty()) {
        if (IsRunning())
            SetState(PasteState::Idle);
        return;
    }
    Job& job = jobs.last();
    // The unit is copied and counted before it is sent: sending may start another paste, which
    // changes the list that job refers to.
    const Unit unit = job.units[job.next++];
    // This must be set before SetState, which arms the timer from it.
    dueMs = clock.NowMs() + unit.pauseMs;
    SetState(PasteState::Pausing);
    if (unit.directKey)
        keys.SendDirectKey(unit.code);
    else
        keys.SendKey(unit.code);
}

void PasteQueue::Poll()
{
    // Sending a unit may start another paste; it then owns the pause.
    while (machine.Current() == PasteState::Pausing && clock.NowMs() >= dueMs)
        SendNextUnit();
    // If the timer fired early, nothing was sent and no state changed, so the rest of the pause is
    // armed here.
    ArmTimer();
}

bool PasteQueue::IsTransition(PasteState from, PasteState to)
{
    return InStateTable<PasteState>(kTransitions, from, to);
}

bool PasteQueue::SetState(PasteState newState)
{
    if (!machine.MoveTo(newState))
        return false;
    ArmTimer();
    return true;
}

void PasteQueue::ArmTimer()
{
    if (machine.Current() == PasteState::Idle) {
        timer->stop();
        return;
    }
    // Without an event loop (a program with no application object) the owner polls.
    if (!QCoreApplication::instance())
        return;
    // With 1100 due, the wait is 60 ms at 1040 and 0 at 1130, when the unit is already late.
    timer->start(int(qBound<qint64>(0, dueMs - clock.NowMs(), kDigitPauseMs)));
}
