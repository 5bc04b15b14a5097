#pragma once

#include <QLoggingCategory>
#include <QMetaEnum>
#include <QString>
#include <span>

// The transition table of a state machine whose states are a Q_ENUM, and the check that its one
// SetState makes before it moves.
template <typename State> struct StateTransition {
    State from;
    State to;
};

template <typename State> QString StateName(State state)
{
    const char* name = QMetaEnum::fromType<State>().valueToKey(int(state));
    return name ? QString::fromLatin1(name) : QString::number(int(state));
}

template <typename State>
bool InStateTable(std::span<const StateTransition<State>> table, State from, State to)
{
    for (const StateTransition<State>& t : table)
        if (t.from == from && t.to == to)
            return true;
    return false;
}

// True when the machine may move from `from` to `to`: logs the move, or refuses it with a
// warning that names both states.
template <typename State>
bool CheckStateChange(const QLoggingCategory& category, bool allowed, State from, State to)
{
    if (!allowed) {
        qCWarning(category).noquote()
            << "refused state change" << StateName(from) << "->" << StateName(to);
        return false;
    }
    qCDebug(category).noquote() << "state" << StateName(from) << "->" << StateName(to);
    return true;
}
