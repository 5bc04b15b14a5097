/*
 * Stores the new state before emitting Changed, so slots calling On() see it.
 */
#include "remote/direct_mode.h"

void DirectMode::Set(bool newOn)
{
    if (on == newOn)
        return;
    on = newOn;
    emit Changed(on);
}
