/*
 * Shows the progress of an AutoConnectorRun as a small dialog with a list of captioned lines, each
 * with a tick, a cross or no icon. The run drives it by signals: it opens on Started, refills the
 * list on LinesChanged and hides on Finished. Control goes back when the user closes the window,
 * which calls the run's Close, or dismisses a message box, which calls MessageSeen. The run is
 * held by reference and must outlive the window.
 */
#include "mainwindow/auto_connector_window.h"

#include "ui_auto_connector_window.h"

#include <QCloseEvent>
#include <QHeaderView>
#include <QMessageBox>
#include <QPainter>

namespace {

QIcon DrawIcon(bool tick)
{
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // The 2.6 pen reaches 1.3 beyond each point, so the tick's right end at 13.5 stops at 14.8,
    // inside the 16 pixels.
    QPen pen(tick ? QColor(0x1E, 0xA0, 0x2E) : QColor(0xD0, 0x20, 0x20), 2.6);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    p.setPen(pen);
    if (tick) {
        p.drawPolyline(QPolygonF({QPointF(2.5, 8.5), QPointF(6.5, 12.5), QPointF(13.5, 3.5)}));
    } else {
        p.drawLine(QPointF(3.5, 3.5), QPointF(12.5, 12.5));
        p.drawLine(QPointF(12.5, 3.5), QPointF(3.5, 12.5));
    }
    return QIcon(pixmap);
}

} // namespace

QIcon AutoConnectorWindow::TickIcon()
{
    // Drawn at the first call and then shared, since a QPixmap needs the application object to
    // exist.
    static const QIcon icon = DrawIcon(true);
    return icon;
}

QIcon AutoConnectorWindow::CrossIcon()
{
    static const QIcon icon = DrawIcon(false);
    return icon;
}

AutoConnectorWindow::AutoConnectorWindow(AutoConnectorRun& run_, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      ui(new Ui::AutoConnectorWindow), run(run_)
{
    ui->setupUi(this);
    setFixedSize(273, 129);
    // Modal for the whole program while the run is under way, but shown, not run in a loop.
    setWindowModality(Qt::ApplicationModal);
    ui->ListView1->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    ui->ListView1->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    run.SetMessagesShown(true);
    connect(&run, &AutoConnectorRun::LinesChanged, this, &AutoConnectorWindow::InitListView);
    connect(&run, &AutoConnectorRun::Message, this, &AutoConnectorWindow::ShowMessage);
    connect(&run, &AutoConnectorRun::Started, this, &QWidget::show);
    connect(&run, &AutoConnectorRun::Finished, this, &QWidget::hide);
    // Lines the run already has would otherwise stay unseen until the next LinesChanged.
    InitListView();
}

AutoConnectorWindow::~AutoConnectorWindow()
{
    delete ui;
}

void AutoConnectorWindow::InitListView()
{
    const auto& lines = run.Model().Lines();
    ui->ListView1->setRowCount(int(lines.size()));
    for (int i = 0; i < int(lines.size()); ++i) {
        auto* item = new QTableWidgetItem(lines[i].caption);
        if (lines[i].icon == AutoConnector::Icon::Tick)
            item->setIcon(TickIcon());
        else if (lines[i].icon == AutoConnector::Icon::Cross)
            item->setIcon(CrossIcon());
        // The table owns the item and deletes the one it replaces, so refilling does not leak.
        ui->ListView1->setItem(i, 0, item);
    }
}

void AutoConnectorWindow::ShowMessage(const QString& caption, const QString& text)
{
    // The run ends only once the user has closed the box.
    auto* box = new QMessageBox(QMessageBox::Information, caption, text, QMessageBox::Ok, this);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::ApplicationModal);
    // finished comes however the box is closed, by OK, Escape or its close box, so the run is told
    // in each case.
    connect(box, &QDialog::finished, &run, &AutoConnectorRun::MessageSeen);
    box->show();
}

void AutoConnectorWindow::closeEvent(QCloseEvent* event)
{
    // QDialog's closeEvent calls reject() on a visible dialog, so one click can reach the run's
    // Close twice. Hiding on Finished comes through neither function.
    run.Close();
    QDialog::closeEvent(event);
}

void AutoConnectorWindow::reject()
{
    // The close box or Escape: whatever runs is given up.
    run.Close();
    QDialog::reject();
}
