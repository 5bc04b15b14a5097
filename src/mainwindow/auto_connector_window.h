#pragma once

#include "tfir/auto_connector_run.h"

#include <QDialog>
#include <QIcon>

namespace Ui {
class AutoConnectorWindow;
}

// The small modal window shown on every connect attempt: a view of the AutoConnector's run, three
// lines with a tick, a cross or a countdown. It shows itself once the run steps on and shows the
// run's messages in boxes; Escape or its close box ends the run. Nothing waits for it.
class AutoConnectorWindow : public QDialog {
    Q_OBJECT
public:
    explicit AutoConnectorWindow(AutoConnectorRun& run, QWidget* parent = nullptr);
    ~AutoConnectorWindow() override;

    AutoConnectorRun& Run() { return run; }
    static QIcon TickIcon();
    static QIcon CrossIcon();

protected:
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    void InitListView();
    void ShowMessage(const QString& caption, const QString& text);

    Ui::AutoConnectorWindow* ui;
    AutoConnectorRun& run;
};
