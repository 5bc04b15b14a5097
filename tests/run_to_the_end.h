#pragma once

#include "tfir/auto_connector_run.h"
#include "wait_until.h"

#include <optional>

// Starts one attended run of the AutoConnector and waits for its end; nothing when it has not
// ended in time.
inline std::optional<AutoConnectOutcome> RunToTheEnd(PowerOnRun& run,
                                                     const ConnectionProfile& profile)
{
    std::optional<AutoConnectOutcome> outcome;
    QObject context;
    QObject::connect(&run, &PowerOnRun::Finished, &context,
                     [&](AutoConnectOutcome ended) { outcome = ended; });
    run.Start(&profile, false);
    WaitUntil([&] { return outcome.has_value(); }, 15000);
    return outcome;
}
