/*
 * Shows a window in one of two states: a link with its QR picture and listening text, or an error
 * message. ShowLink and ShowError each set the visibility of the whole set of widgets, so they can
 * be called in any order and repeatedly. The link label holds the only copy of the link text,
 * which LinkText and the copy button read back. The bottom button and the window frame both end in
 * closeEvent, which emits Closed.
 */
#include "mainwindow/share_window.h"

#include "hub/link_qr.h"

#include <QClipboard>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

ShareWindow::ShareWindow(QWidget* parent)
    : QWidget(parent, Qt::Window), Label_Intro(new QLabel(this)), Label_Link(new QLabel(this)),
      Image_Qr(new QLabel(this)), Label_Listening(new QLabel(this)), Label_Error(new QLabel(this)),
      Button_CopyLink(new QPushButton(QStringLiteral("Copy link"), this)),
      Button_Close(new QPushButton(this))
{
    setObjectName(QStringLiteral("ShareWindow"));
    setWindowTitle(QStringLiteral("Kavelo - Share on the network"));
    Label_Intro->setText(
        QStringLiteral("Open this link on a phone or a computer in your network:"));
    Label_Intro->setWordWrap(true);
    QFont linkFont = Label_Link->font();
    // pixelSize() is -1 for a font sized in points, so such a font becomes 13 pixels; one already
    // set to 16 pixels stays at 16.
    linkFont.setPixelSize(qMax(linkFont.pixelSize(), 13));
    linkFont.setBold(true);
    Label_Link->setFont(linkFont);
    Label_Link->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    Label_Link->setTextFormat(Qt::PlainText);
    Image_Qr->setAlignment(Qt::AlignCenter);
    Label_Error->setWordWrap(true);
    Label_Error->setMinimumWidth(420);
    Label_Error->setStyleSheet(QStringLiteral("color: #C00000; font-weight: bold;"));
    Label_Error->setTextFormat(Qt::PlainText);
    Label_Listening->setTextFormat(Qt::PlainText);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(Button_CopyLink);
    buttons->addStretch();
    buttons->addWidget(Button_Close);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Label_Intro);
    layout->addWidget(Label_Link);
    layout->addWidget(Image_Qr);
    layout->addWidget(Label_Listening);
    layout->addWidget(Label_Error);
    layout->addLayout(buttons);
    // The window follows its layout's size hint, so it resizes when a state hides or shows
    // widgets, and the user cannot resize it.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(Button_CopyLink, &QPushButton::clicked, this, &ShareWindow::Button_CopyLinkClick);
    connect(Button_Close, &QPushButton::clicked, this, &QWidget::close);
}

void ShareWindow::ShowLink(const QUrl& link, const QString& listening)
{
    // The label, the QR picture and the clipboard all carry this one encoded form, so a scanned
    // link equals a copied one.
    const QString text = link.toString(QUrl::FullyEncoded);
    Label_Link->setText(text);
    // The link as its own accessible text, for readers of the screen.
    Label_Link->setAccessibleName(text);
    Image_Qr->setPixmap(QPixmap::fromImage(linkqr::Picture(text, kQrScale)));
    Label_Listening->setText(listening);
    // The casts give the braced list a single element type; labels and a button together would not
    // deduce one.
    for (QWidget* shown : {static_cast<QWidget*>(Label_Intro), static_cast<QWidget*>(Label_Link),
                           static_cast<QWidget*>(Image_Qr), static_cast<QWidget*>(Label_Listening),
                           static_cast<QWidget*>(Button_CopyLink)})
        shown->show();
    Label_Error->hide();
    Button_Close->setText(QStringLiteral("Stop sharing"));
}

void ShareWindow::ShowError(const QString& text)
{
    Label_Error->setText(text);
    Label_Error->show();
    for (QWidget* hidden : {static_cast<QWidget*>(Label_Intro), static_cast<QWidget*>(Label_Link),
                            static_cast<QWidget*>(Image_Qr), static_cast<QWidget*>(Label_Listening),
                            static_cast<QWidget*>(Button_CopyLink)})
        hidden->hide();
    // LinkText returns an empty string while an error is shown, not the previous link.
    Label_Link->clear();
    Button_Close->setText(QStringLiteral("Close"));
}

QString ShareWindow::LinkText() const
{
    return Label_Link->text();
}

void ShareWindow::Button_CopyLinkClick()
{
    QGuiApplication::clipboard()->setText(Label_Link->text());
}

void ShareWindow::closeEvent(QCloseEvent* event)
{
    // Closed is emitted while the window is still visible, because QWidget::close hides it only
    // after this handler returns.
    event->accept();
    emit Closed();
}
