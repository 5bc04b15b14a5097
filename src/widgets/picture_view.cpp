#include "widgets/picture_view.h"

#include <QPaintEngine>
#include <QPaintEvent>
#include <QPainter>
#include <cmath>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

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

bool PictureView::PixelExact() const
{
    const double ratio = devicePixelRatioF();
    return Whole(ScaleX() * ratio) && Whole(ScaleY() * ratio);
}

int PictureView::WholeFactor() const
{
    if (devicePixelRatioF() != 1.0 || !PixelExact())
        return 0;
    const int factor = int(std::lround(ScaleX()));
    return factor >= 2 && factor == int(std::lround(ScaleY())) ? factor : 0;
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
    if (const int factor = WholeFactor()) {
        PaintWholeFactor(event->region(), factor, painter);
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
        const QRectF target(source.x() * sx, source.y() * sy, source.width() * sx,
                            source.height() * sy);
        painter.drawImage(target, *picture, source);
    }
}

namespace {

// Each pixel twice, into one row or two.
void Double(const quint32* in, quint32* out, quint32* second, int count)
{
    int i = 0;
#if defined(__SSE2__)
    // Four pixels at a time: the store of the doubled pixels is what takes the time.
    for (; i + 4 <= count; i += 4) {
        const __m128i four = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
        const __m128i low = _mm_unpacklo_epi32(four, four);
        const __m128i high = _mm_unpackhi_epi32(four, four);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2 * i), low);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2 * i + 4), high);
        if (second != nullptr) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(second + 2 * i), low);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(second + 2 * i + 4), high);
        }
    }
#endif
    for (; i < count; ++i) {
        out[2 * i] = out[2 * i + 1] = in[i];
        if (second != nullptr)
            second[2 * i] = second[2 * i + 1] = in[i];
    }
}

// Writes the picture's pixels of the view rectangle `r`, each as a factor x factor block, into
// `target` at `at`. Rows of one picture row are written once and copied.
void Enlarge(const QImage& source, int factor, const QRect& r, QImage& target, QPoint at)
{
    const int sourceLeft = r.left() / factor;
    const int skip = r.left() % factor; // of the first block, the columns left of the rectangle
    const qsizetype rowBytes = qsizetype(r.width()) * 4;
    int y = r.top();
    while (y <= r.bottom()) {
        const auto* in =
            reinterpret_cast<const quint32*>(source.constScanLine(y / factor)) + sourceLeft;
        auto* first = reinterpret_cast<quint32*>(target.scanLine(at.y() + y - r.top())) + at.x();
        quint32* out = first;
        int left = r.width();
        if (skip != 0) {
            const quint32 pixel = *in++;
            for (int i = skip; i < factor && left > 0; ++i, --left)
                *out++ = pixel;
        }
        // The whole blocks; doubling, the usual case, has a loop of its own.
        const int blocks = left / factor;
        const int rowsOfThisPixel = qMin(factor - y % factor, r.bottom() - y + 1);
        quint32* second =
            factor == 2 && rowsOfThisPixel == 2 && skip == 0
                ? reinterpret_cast<quint32*>(target.scanLine(at.y() + y - r.top() + 1)) + at.x()
                : nullptr;
        if (factor == 2) {
            Double(in, out, second, blocks);
        } else {
            for (int i = 0; i < blocks; ++i) {
                for (int j = 0; j < factor; ++j)
                    out[i * factor + j] = in[i];
            }
        }
        out += blocks * factor;
        in += blocks;
        for (left -= blocks * factor; left > 0; --left)
            *out++ = *in;
        // Doubling writes the second row along with the first, but for an odd last column.
        if (second != nullptr && r.width() % 2 != 0)
            second[r.width() - 1] = first[r.width() - 1];
        for (int i = second != nullptr ? 2 : 1; i < rowsOfThisPixel; ++i)
            std::memcpy(target.scanLine(at.y() + y - r.top() + i) + at.x() * 4, first,
                        size_t(rowBytes));
        y += rowsOfThisPixel;
    }
}

} // namespace

void PictureView::PaintWholeFactor(const QRegion& region, int factor, QPainter& painter)
{
    const QImage source = picture->format() == QImage::Format_RGB32
                              ? *picture
                              : picture->convertToFormat(QImage::Format_RGB32);
    const QRect shown(QPoint(0, 0), source.size() * factor);
    // Straight into the window's backing store when it is a picture of 32-bit pixels, as it is
    // on X11: a picture pixel becomes its block of the window once, with no copy in between.
    QPaintDevice* device = painter.paintEngine() ? painter.paintEngine()->paintDevice() : nullptr;
    auto* store = device != nullptr && device->devType() == QInternal::Image
                      ? static_cast<QImage*>(device)
                      : nullptr;
    const QTransform toStore = painter.deviceTransform();
    if (store != nullptr && toStore.type() <= QTransform::TxTranslate &&
        (store->format() == QImage::Format_RGB32 ||
         store->format() == QImage::Format_ARGB32_Premultiplied ||
         store->format() == QImage::Format_ARGB32)) {
        const QPoint offset(qRound(toStore.dx()), qRound(toStore.dy()));
        for (const QRect& r : region) {
            const QRect inStore = (r & shown).translated(offset) & store->rect();
            if (!inStore.isEmpty())
                Enlarge(source, factor, inStore.translated(-offset), *store, inStore.topLeft());
        }
        return;
    }
    if (enlarged.size() != shown.size())
        enlarged = QImage(shown.size(), QImage::Format_RGB32);
    for (const QRect& r : region) {
        const QRect part = r & shown;
        if (part.isEmpty())
            continue;
        Enlarge(source, factor, part, enlarged, part.topLeft());
        painter.drawImage(part.topLeft(), enlarged, part);
    }
}
