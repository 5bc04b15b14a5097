#pragma once

#include "platform/state_machine.h"

#include <QList>
#include <QObject>
#include <QString>

class KeySender;
class QTimer;
class TickClock;

// Paste numbers and Paste text: the clipboard's digits as digit keys with 100 ms after each,
// or every UTF-16 code unit of it as a Direct-mode character with 50 ms after each. Units go
// out from a timer, so the window stays responsive; a paste started while another runs goes
// first, and the interrupted one continues after it:
//   Idle -> Pausing      a paste started: its first unit went out
//   Pausing -> Pausing   the pause is over: the next unit went out
//   Pausing -> Idle      the last pause is over, or the pastes were dropped
class PasteQueue : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 kDigitPauseMs = 100;
    static constexpr qint64 kCharacterPauseMs = 50;

    enum class PasteState { Idle, Pausing };
    Q_ENUM(PasteState)

    PasteQueue(const TickClock& clock, KeySender& keys, QObject* parent = nullptr);

    void PasteNumbers(const QString& text);
    void PasteText(const QString& text);

    // Drops every paste under way, unsent units and all: a paste belongs to the session it was
    // started in, and what it typed makes no sense in another.
    void Drop();

    // Sends what is due by the clock; the queue's own timer calls it, tests call it by hand.
    void Poll();
    bool IsRunning() const { return machine.Current() != PasteState::Idle; }
    // When the next unit is due, or -1 while idle.
    qint64 NextDueMs() const { return IsRunning() ? dueMs : -1; }

    // Whether the table above has the move.
    static bool IsTransition(PasteState from, PasteState to);

private:
    struct Unit {
        bool directKey; // MSG_DirectKey rather than MSG_Key
        quint32 code;
        qint64 pauseMs;
    };
    struct Job {
        QList<Unit> units;
        int next = 0;
    };

    void Start(QList<Unit> units);
    void SendNextUnit();
    // Moves by the table; a move not in it is refused (and logged).
    bool SetState(PasteState newState);
    void ArmTimer();

    const TickClock& clock;
    KeySender& keys;
    QTimer* timer;
    StateMachine<PasteState> machine;
    QList<Job> jobs; // the last one runs; the ones before it were interrupted
    qint64 dueMs = 0;
};
