#include "mainwindow/auto_connector_window.h"

#include "ui_auto_connector_window.h"

#include <QCloseEvent>
#include <QHeaderView>
#include <QMessageBox>
#include <QPainter>
#include <QTimer>

namespace {

QIcon DrawIcon(bool tick)
{
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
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
    static const QIcon icon = DrawIcon(true);
    return icon;
}

QIcon AutoConnectorWindow::CrossIcon()
{
    static const QIcon icon = DrawIcon(false);
    return icon;
}

AutoConnectorWindow::AutoConnectorWindow(const TickClock& clock, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      ui(new Ui::AutoConnectorWindow), connector(clock, sockets), timer(new QTimer(this))
{
    ui->setupUi(this);
    setFixedSize(273, 129);
    ui->ListView1->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    ui->ListView1->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    sockets.SetConnector(&connector);
    connector.linesChanged = [this] { InitListView(); };
    connector.showMessage = [this](const QString& caption, const QString& text) {
        message = text;
        if (!unattended)
            QMessageBox::information(this, caption, text);
    };
    timer->setInterval(AutoConnector::kTickMs);
    connect(timer, &QTimer::timeout, this, &AutoConnectorWindow::Timer1Timer);
}

AutoConnectorWindow::~AutoConnectorWindow()
{
    delete ui;
}

void AutoConnectorWindow::InitListView()
{
    const auto& lines = connector.Lines();
    ui->ListView1->setRowCount(int(lines.size()));
    for (int i = 0; i < int(lines.size()); ++i) {
        auto* item = new QTableWidgetItem(lines[i].caption);
        if (lines[i].icon == AutoConnector::Icon::Tick)
            item->setIcon(TickIcon());
        else if (lines[i].icon == AutoConnector::Icon::Cross)
            item->setIcon(CrossIcon());
        ui->ListView1->setItem(i, 0, item);
    }
}

AutoConnector::Result AutoConnectorWindow::Run(const ConnectionProfile* profile, bool unattended_)
{
    unattended = unattended_;
    message.clear();
    connector.Start(profile);
    InitListView();
    if (connector.ModalResult() != AutoConnector::Result::None)
        return connector.ModalResult();
    timer->start();
    exec();
    timer->stop();
    return connector.ModalResult();
}

void AutoConnectorWindow::Timer1Timer()
{
    connector.Tick();
    if (connector.ModalResult() != AutoConnector::Result::None) {
        timer->stop();
        done(connector.ModalResult() == AutoConnector::Result::OK ? Accepted : Rejected);
    }
}

void AutoConnectorWindow::closeEvent(QCloseEvent* event)
{
    connector.Close();
    QDialog::closeEvent(event);
}

void AutoConnectorWindow::reject()
{
    // The close box or Escape: whatever runs is given up.
    connector.Close();
    QDialog::reject();
}
