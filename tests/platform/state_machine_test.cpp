/*
 * Drives a door with three states through a StateMachine built from a small transition table. The
 * one test compares what MoveTo returns, what the changed callback is told and what is logged
 * under the door's category. A temporary Qt message handler gathers the log lines in a file-level
 * list, and the previous handler is put back before the expectations run.
 */
#include "platform/state_machine.h"
#include "qt_print.h"

#include <QObject>
#include <QStringList>
#include <gtest/gtest.h>

namespace {

class Door {
    Q_GADGET
public:
    enum class State { Shut, Open, Locked };
    Q_ENUM(State)
};
using State = Door::State;

Q_LOGGING_CATEGORY(lcDoor, "kavelo.test.door", QtDebugMsg)

constexpr StateTransition<State> kDoor[] = {
    {State::Shut, State::Open},
    {State::Open, State::Shut},
    {State::Shut, State::Locked},
    {State::Locked, State::Shut},
};

// Record is a plain function and cannot capture a local, so the lines go here; the test clears the
// list before it installs the handler.
QStringList logged;

void Record(QtMsgType, const QMessageLogContext& context, const QString& text)
{
    if (QLatin1String(context.category) == QLatin1String("kavelo.test.door"))
        logged << text;
}

TEST(StateMachine, MovesOnlyAlongItsTableAndTellsEachMoveOnceTheStateIsInPlace)
{
    StateMachine<State> door(lcDoor, kDoor, State::Shut);
    QStringList told;
    // Asks for the current state from inside the callback: if the callback ran before the new
    // state was stored, the suffix would appear and the comparison below would fail.
    door.changed = [&](State from, State to) {
        told << StateName(from) + QStringLiteral("->") + StateName(to) +
                    (door.Current() == to ? QString() : QStringLiteral(" (not yet in place)"));
    };
    logged.clear();
    const QtMessageHandler previous = qInstallMessageHandler(Record);
    const bool opened = door.MoveTo(State::Open);
    const bool lockedOpen = door.MoveTo(State::Locked); // not from Open
    // Moving to the present state returns true without a callback or a log line, so four calls
    // give two told moves and three logged lines.
    const bool stayed = door.MoveTo(State::Open);
    const bool shut = door.MoveTo(State::Shut);
    qInstallMessageHandler(previous);

    EXPECT_TRUE(opened);
    EXPECT_FALSE(lockedOpen);
    EXPECT_TRUE(stayed);
    EXPECT_TRUE(shut);
    EXPECT_EQ(door.Current(), State::Shut);
    EXPECT_EQ(told, (QStringList{"Shut->Open", "Open->Shut"}));
    EXPECT_EQ(logged, (QStringList{"state Shut -> Open", "refused state change Open -> Locked",
                                   "state Open -> Shut"}));
    EXPECT_TRUE(door.Allows(State::Locked, State::Shut));
    EXPECT_FALSE(door.Allows(State::Locked, State::Open));
}

} // namespace

#include "state_machine_test.moc"
