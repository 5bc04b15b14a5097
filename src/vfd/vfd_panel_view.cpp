/*
 * Paints a picture owned elsewhere at its own size, limited to the area Qt asks for. It keeps a
 * pointer alone, so the owner reports each change through PictureChanged.
 */
#include "vfd_panel_view.h"

#include <QPaintEvent>
#include <QPainter>

VfdPanelView::VfdPanelView(QWidget* parent) : QWidget(parent)
{
    // Qt then does not erase the background before painting, which avoids flicker.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void VfdPanelView::SetPicture(const QImage* newPicture)
{
    picture = newPicture;
    update();
}

void VfdPanelView::PictureChanged(const QRect& area)
{
    if (!area.isEmpty())
        update(area);
}

QSize VfdPanelView::sizeHint() const
{
    return picture ? picture->size() : QSize(820, 128);
}

void VfdPanelView::paintEvent(QPaintEvent* event)
{
    ++paintCount;
    QPainter painter(this);
    if (!picture) {
        painter.fillRect(event->rect(), Qt::black);
        return;
    }
    const QRect area = event->rect();
    // The same rectangle serves as source and target, so the picture is neither moved nor scaled.
    painter.drawImage(area.topLeft(), *picture, area);
}
