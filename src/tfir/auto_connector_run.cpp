/*
 * Steps an AutoConnector with a QTimer and turns its result into a Finished signal. Start, Step,
 * Close and MessageSeen all end in FinishWhenDone, which holds the signal back until there is a
 * result and no shown message is still open.
 */
#include "tfir/auto_connector_run.h"

AutoConnectorRun::AutoConnectorRun(const TickClock& clock, QObject* parent)
    : PowerOnRun(parent), connector(clock, sockets)
{
    sockets.SetConnector(&connector);
    connector.linesChanged = [this] { emit LinesChanged(); };
    connector.showMessage = [this](const QString& caption, const QString& text) {
        message = text;
        if (unattended)
            return; // nobody may be there to read it
        // Counted before the signal goes out, so a view that calls MessageSeen from within its
        // slot finds the message already counted.
        if (messagesShown)
            ++unseenMessages;
        emit Message(caption, text);
    };
    timer.setInterval(AutoConnector::kTickMs);
    connect(&timer, &QTimer::timeout, this, &AutoConnectorRun::Step);
}

void AutoConnectorRun::Start(const ConnectionProfile* profile, bool unattended_)
{
    timer.stop();
    unattended = unattended_;
    message.clear();
    unseenMessages = 0;
    running = true;
    connector.Start(profile);
    // Without a valid profile the connector has its result already, so the timer and Started are
    // skipped.
    if (connector.ModalResult() == AutoConnector::Result::None) {
        timer.start();
        emit Started();
    }
    FinishWhenDone();
}

void AutoConnectorRun::Step()
{
    connector.Tick();
    FinishWhenDone();
}

void AutoConnectorRun::Close()
{
    if (!running)
        return;
    connector.Close();
    FinishWhenDone();
}

void AutoConnectorRun::MessageSeen()
{
    if (unseenMessages > 0)
        --unseenMessages;
    FinishWhenDone();
}

void AutoConnectorRun::FinishWhenDone()
{
    if (!running || connector.ModalResult() == AutoConnector::Result::None || unseenMessages > 0)
        return;
    timer.stop();
    // Cleared before Finished, so a Close called from a slot finds no run under way.
    running = false;
    if (connector.ModalResult() == AutoConnector::Result::OK)
        emit Finished(AutoConnectOutcome::Ready, QString());
    else
        emit Finished(connector.ClosedByUser() ? AutoConnectOutcome::Closed
                                               : AutoConnectOutcome::GaveUp,
                      message);
}
