/*
 * Draws a QImage at a chosen size and repaints only what changed. Changed picture areas go through
 * ViewRect to become view areas to update, and paintEvent goes back through PictureRect to find
 * the pixels to draw. Both round outwards, so neither leaves out a pixel that is partly covered.
 * The image is not copied: it must outlive its use here, and whoever alters it reports the area
 * through PictureChanged.
 */
#include "picture_view.h"

#include <QPaintEvent>
#include <QPainter>
#include <cmath>

namespace {

// The tolerance absorbs rounding errors from the division in the scales.
bool Whole(double value)
{
    return std::abs(value - std::round(value)) < 1e-9;
}

} // namespace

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

// An empty size goes back to the picture's own size.
void PictureView::SetShownSize(const QSize& size)
{
    shownSize = size;
    resize(ShownSize());
    updateGeometry();
    update();
}

QSize PictureView::ShownSize() const
{
    if (!shownSize.isEmpty())
        return shownSize;
    return picture != nullptr && !picture->isNull() ? picture->size() : size();
}

double PictureView::ScaleX() const
{
    return picture != nullptr && !picture->isNull() ? double(ShownSize().width()) / picture->width()
                                                    : 1.0;
}

double PictureView::ScaleY() const
{
    return picture != nullptr && !picture->isNull()
               ? double(ShownSize().height()) / picture->height()
               : 1.0;
}

// True when each picture pixel covers a whole number of device pixels, so no smoothing is needed.
// A picture 640 wide shown at 960 has scale 1.5: at a pixel ratio of 2 that makes 3 and is exact,
// at a ratio of 1 it is not.
bool PictureView::PixelExact() const
{
    const double ratio = devicePixelRatioF();
    return Whole(ScaleX() * ratio) && Whole(ScaleY() * ratio);
}

QRect PictureView::ViewRect(const QRect& pictureRect) const
{
    if (pictureRect.isEmpty())
        return {};
    const double sx = ScaleX();
    const double sy = ScaleY();
    if (sx == 1.0 && sy == 1.0)
        return pictureRect;
    // A smoothed pixel also tints the view pixels of its neighbours.
    const QRect source = PixelExact() ? pictureRect : pictureRect.adjusted(-1, -1, 1, 1);
    // QRect's right and bottom are the last pixels inside, hence the + 1 here and the - 1 below.
    // At scale 1.5 and ratio 1, picture column 2 widens to columns 1 to 3, which gives left 1 and
    // right 6, so view columns 1 to 5 are updated.
    const int left = int(std::floor(source.left() * sx));
    const int top = int(std::floor(source.top() * sy));
    const int right = int(std::ceil((source.right() + 1) * sx));
    const int bottom = int(std::ceil((source.bottom() + 1) * sy));
    return QRect(QPoint(left, top), QPoint(right - 1, bottom - 1)) &
           QRect(QPoint(0, 0), ShownSize());
}

QRect PictureView::PictureRect(const QRect& viewRect) const
{
    if (viewRect.isEmpty())
        return {};
    const double sx = ScaleX();
    const double sy = ScaleY();
    // At scale 1.5, view column 1 gives left 0 and right 2, so picture columns 0 and 1 are needed.
    const int left = int(std::floor(viewRect.left() / sx));
    const int top = int(std::floor(viewRect.top() / sy));
    const int right = int(std::ceil((viewRect.right() + 1) / sx));
    const int bottom = int(std::ceil((viewRect.bottom() + 1) / sy));
    QRect r(QPoint(left, top), QPoint(right - 1, bottom - 1));
    if (picture != nullptr)
        r &= picture->rect();
    return r;
}

void PictureView::PictureChanged(const QRect& rect)
{
    if (!rect.isEmpty())
        update(ViewRect(rect));
}

QSize PictureView::sizeHint() const
{
    return picture != nullptr && !picture->isNull() ? ShownSize() : QWidget::sizeHint();
}

void PictureView::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    if (picture == nullptr || picture->isNull()) {
        painter.fillRect(event->rect(), Qt::black);
        return;
    }
    const double sx = ScaleX();
    const double sy = ScaleY();
    if (sx == 1.0 && sy == 1.0) {
        for (const QRect& r : event->region())
            painter.drawImage(r.topLeft(), *picture, r);
        return;
    }
    // One scaling from picture pixels to device pixels: the painter maps the target rectangle
    // straight onto the backing store, whatever the screen's pixel ratio.
    const bool smooth = !PixelExact();
    painter.setRenderHint(QPainter::SmoothPixmapTransform, smooth);
    for (const QRect& r : event->region()) {
        // The smoothing of the edge pixels needs their neighbours; what lies outside the
        // region is clipped away.
        QRect source = PictureRect(r);
        if (smooth)
            source = source.adjusted(-1, -1, 1, 1) & picture->rect();
        // Kept in fractions and measured from the picture's origin, so a piece repainted alone
        // lands where it would in a full repaint.
        const QRectF target(source.x() * sx, source.y() * sy, source.width() * sx,
                            source.height() * sy);
        painter.drawImage(target, *picture, source);
    }
}
