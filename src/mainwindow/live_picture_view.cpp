/*
 * Paints the session's picture unscaled, repainting just the rectangles reported through
 * PictureChanged, and fills with the window colour while there is no picture.
 */
#include "live_picture_view.h"

#include <QPaintEvent>
#include <QPainter>

LivePictureView::LivePictureView(QWidget* parent) : QWidget(parent)
{
    // Every pixel is painted from the picture; nothing behind it needs drawing first.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void LivePictureView::SetPicture(const QImage* image)
{
    picture = image;
    update();
}

void LivePictureView::PictureChanged(const QRect& rect)
{
    update(rect);
}

void LivePictureView::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    if (picture == nullptr || picture->isNull()) {
        painter.fillRect(event->rect(), palette().window());
        return;
    }
    // Source and target use the same coordinates, so a changed block lands exactly where it lies
    // in the picture.
    for (const QRect& r : event->region())
        painter.drawImage(r.topLeft(), *picture, r);
}
