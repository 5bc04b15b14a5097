/*
 * Turns the choices of picture size into stored numbers and back, works out the pixels a choice or
 * a shape takes up, and picks a smaller choice when a window does not fit. The functions share no
 * state; ShownForStored() leaves the measuring to its callback.
 */
#include "platform/view_size.h"

namespace viewsize {

qint32 StoredValue(ViewSize size)
{
    switch (size) {
    case ViewSize::Percent150:
        return 150;
    case ViewSize::Percent200:
        return 200;
    case ViewSize::TvAspect:
        return 43;
    case ViewSize::FitToWindow:
        return 0;
    case ViewSize::Percent100:
        break;
    }
    return 100;
}

ViewSize FromStored(std::optional<qint32> stored, bool tvAspectOffered)
{
    switch (stored.value_or(100)) {
    case 150:
        return ViewSize::Percent150;
    case 200:
        return ViewSize::Percent200;
    case 43:
        return tvAspectOffered ? ViewSize::TvAspect : ViewSize::Percent100;
    case 0:
        return ViewSize::FitToWindow;
    default:
        return ViewSize::Percent100;
    }
}

QSize ShownSize(ViewSize size, QSize picture)
{
    switch (size) {
    case ViewSize::Percent150:
        // Runs from left to right: 720 x 576 becomes 2160 x 1728, then 1080 x 864. A bracketed 3 /
        // 2 would be the integer 1.
        return picture * 3 / 2;
    case ViewSize::Percent200:
        return picture * 2;
    case ViewSize::TvAspect:
        return {picture.width() * 16 / 15, picture.height()};
    case ViewSize::Percent100:
    case ViewSize::FitToWindow:
        break;
    }
    return picture;
}

QRect FitCentred(QSize aspect, const QRect& area)
{
    if (aspect.isEmpty() || area.isEmpty())
        return {};
    const QSize fitted = aspect.scaled(area.size(), Qt::KeepAspectRatio);
    // For the shape 720 x 576 in an area of 1920 x 1080, fitted is 1350 x 1080, so the left edge
    // moves in by 285.
    return {area.x() + (area.width() - fitted.width()) / 2,
            area.y() + (area.height() - fitted.height()) / 2, fitted.width(), fitted.height()};
}

QSize FitSize(QSize aspect, QSize room, QSize minimum)
{
    if (aspect.isEmpty())
        return {};
    return aspect.scaled(room.expandedTo(minimum).expandedTo(QSize(1, 1)), Qt::KeepAspectRatio);
}

bool Fits(QSize frame, const QRect& area)
{
    return frame.width() <= area.width() && frame.height() <= area.height();
}

ViewSize ShownForStored(ViewSize stored, const std::function<bool(ViewSize)>& fits)
{
    if (stored == ViewSize::FitToWindow || fits(stored))
        return stored;
    // The TV aspect is a shape rather than a size: it gives way to 100 %.
    const int below = stored == ViewSize::TvAspect ? 1 : int(stored);
    // Relies on 100, 150 and 200 % being declared in rising order. With below at 1, the TV aspect
    // can only become 100 %.
    for (const ViewSize smaller :
         {ViewSize::Percent200, ViewSize::Percent150, ViewSize::Percent100}) {
        if (int(smaller) < below && fits(smaller))
            return smaller;
    }
    return ViewSize::FitToWindow;
}

QString DoesNotFitText(QSize needed)
{
    return QStringLiteral("Does not fit on this screen (needs %1 x %2)")
        .arg(needed.width())
        .arg(needed.height());
}

} // namespace viewsize
