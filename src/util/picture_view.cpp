#include "picture_view.h"

#include <QPaintEvent>
#include <QPainter>

PictureView::PictureView(QWidget* parent) : QWidget(parent)
{
    // Every pixel is painted from the picture; nothing behind it needs drawing first.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void PictureView::SetPicture(const QImage* image)
{
    picture = image;
    updateGeometry();
    update();
}

void PictureView::PictureChanged(const QRect& rect)
{
    if (!rect.isEmpty())
        update(rect);
}

QSize PictureView::sizeHint() const
{
    return picture != nullptr && !picture->isNull() ? picture->size() : QWidget::sizeHint();
}

void PictureView::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    if (picture == nullptr || picture->isNull()) {
        painter.fillRect(event->rect(), Qt::black);
        return;
    }
    for (const QRect& r : event->region())
        painter.drawImage(r.topLeft(), *picture, r);
}
