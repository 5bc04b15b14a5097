#pragma once

#include <QList>
#include <QObject>
#include <QString>

class QTimer;
class TickClock;

// Paste numbers and Paste text: the clipboard's digits as digit keys with 100 ms after each,
// or every UTF-16 code unit of it as a Direct-mode character with 50 ms after each. Units go
// out from a timer, so the window stays responsive; a paste started while another runs goes
// first, and the interrupted one continues after it.
class PasteQueue : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 kDigitPauseMs = 100;
    static constexpr qint64 kCharacterPauseMs = 50;

    explicit PasteQueue(const TickClock& clock, QObject* parent = nullptr);

    void PasteNumbers(const QString& text);
    void PasteText(const QString& text);

    // Drops every paste under way, unsent units and all: a paste belongs to the session it was
    // started in, and what it typed makes no sense in another.
    void Drop();

    // Sends what is due by the clock; the queue's own timer calls it, tests call it by hand.
    void Poll();
    bool IsRunning() const { return state != PasteState::Idle; }
    // When the next unit is due, or -1 while idle.
    qint64 NextDueMs() const { return IsRunning() ? dueMs : -1; }

signals:
    void SendKey(quint32 code);
    void SendDirectKey(quint32 code);

private:
    enum class PasteState { Idle, Pausing };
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
    void SetState(PasteState newState);
    void ArmTimer();

    const TickClock& clock;
    QTimer* timer;
    PasteState state = PasteState::Idle;
    QList<Job> jobs; // the last one runs; the ones before it were interrupted
    qint64 dueMs = 0;
};
