#pragma once

#include "tfir/auto_connector.h"
#include "tfir/auto_connector_sockets.h"

#include <QDialog>
#include <QIcon>

namespace Ui {
class AutoConnectorWindow;
}
class QTimer;

// The small modal window shown on every connect attempt: three lines with a tick, a cross or a
// countdown, driven by the AutoConnector model on a 200 ms timer.
class AutoConnectorWindow : public QDialog {
    Q_OBJECT
public:
    explicit AutoConnectorWindow(const TickClock& clock, QWidget* parent = nullptr);
    ~AutoConnectorWindow() override;

    void SetMultiInstance(bool multiInstance) { connector.SetMultiInstance(multiInstance); }
    // One attempt, shown modally; profile is null when there is no valid current profile. An
    // unattended attempt shows its messages in no box; the last one is kept in Message().
    AutoConnector::Result Run(const ConnectionProfile* profile, bool unattended = false);
    // The last message of the last attempt; empty when it had none.
    QString Message() const { return message; }

    AutoConnector& Model() { return connector; }
    static QIcon TickIcon();
    static QIcon CrossIcon();

protected:
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    void InitListView();
    void Timer1Timer();

    Ui::AutoConnectorWindow* ui;
    AutoConnectorSockets sockets;
    AutoConnector connector;
    QTimer* timer;
    bool unattended = false;
    QString message;
};
