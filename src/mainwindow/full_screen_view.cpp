/*
 * Shows the live picture centred on a black window that covers a screen. A change of picture,
 * aspect or window size leads to PlacePicture, which fits the picture anew. The window does not
 * hide itself: a double-click or a close only emits LeaveRequested, and the receiver ends full
 * screen.
 */
#include "mainwindow/full_screen_view.h"

#include "platform/view_size.h"
#include "widgets/picture_view.h"

#include <QCloseEvent>
#include <QMouseEvent>
#include <QScreen>

FullScreenView::FullScreenView(QWidget* parent)
    : QWidget(parent, Qt::Window), view(new PictureView(this))
{
    setObjectName(QStringLiteral("FullScreenView"));
    QPalette black = palette();
    black.setColor(QPalette::Window, Qt::black);
    setPalette(black);
    setAutoFillBackground(true);
    setFocusPolicy(Qt::StrongFocus);
    view->setObjectName(QStringLiteral("Image_FullScreen"));
    // Double-clicks on the picture come here.
    view->setAttribute(Qt::WA_TransparentForMouseEvents);
}

void FullScreenView::SetPicture(const QImage* image)
{
    view->SetPicture(image);
    PlacePicture();
}

void FullScreenView::SetAspect(const QSize& shape)
{
    aspect = shape;
    PlacePicture();
}

void FullScreenView::Enter(QScreen* screen)
{
    if (screen != nullptr)
        setGeometry(screen->geometry());
    showFullScreen();
    raise();
    activateWindow();
    setFocus();
}

// An empty aspect falls back to the view's own size hint. An empty result, as from a window
// without area, keeps the last placement.
void FullScreenView::PlacePicture()
{
    const QSize shape = aspect.isEmpty() ? view->sizeHint() : aspect;
    const QRect placed = viewsize::FitCentred(shape, rect());
    if (placed.isEmpty())
        return;
    view->SetShownSize(placed.size());
    view->move(placed.topLeft());
}

void FullScreenView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    PlacePicture();
}

void FullScreenView::mouseDoubleClickEvent(QMouseEvent* event)
{
    event->accept();
    emit LeaveRequested();
}

void FullScreenView::closeEvent(QCloseEvent* event)
{
    // Ignoring the event keeps the window open until the receiver of LeaveRequested hides it.
    event->ignore();
    emit LeaveRequested();
}
