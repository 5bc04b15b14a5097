#pragma once

#include "platform/state_table.h"

#include <QLoggingCategory>
#include <functional>
#include <span>
#include <utility>

// The state of one machine and the one way it changes: a move its table lists is logged with both
// states' names and told to `changed`; any other move is refused with a warning and changes
// nothing; staying in the same state is no move at all.
template <typename State> class StateMachine {
public:
    using Category = const QLoggingCategory& (*)();
    using Table = std::span<const StateTransition<State>>;

    StateMachine(Category category_, Table table_, State initial)
        : category(category_), table(table_), state(initial)
    {
    }

    State Current() const { return state; }
    bool Allows(State from, State to) const { return InStateTable<State>(table, from, to); }
    static QString Name(State s) { return StateName(s); }

    // True when the state is now `next`.
    bool MoveTo(State next)
    {
        if (state == next)
            return true;
        if (!CheckStateChange(category(), Allows(state, next), state, next))
            return false;
        const State from = std::exchange(state, next);
        if (changed)
            changed(from, next);
        return true;
    }

    // Told (from, to) after each move, once the new state is in place.
    std::function<void(State from, State to)> changed;

private:
    Category category;
    Table table;
    State state;
};
