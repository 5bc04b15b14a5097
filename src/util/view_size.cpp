/*
 * Turns a chosen view size into the number that is stored and into the pixels shown, and centres a
 * picture in an area. The functions keep no state. StoredValue and FromStored undo each other
 * while the TV aspect is offered.
 */
#include "view_size.h"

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
    default:
        return ViewSize::Percent100;
    }
}

QSize ShownSize(ViewSize size, QSize picture)
{
    switch (size) {
    case ViewSize::Percent150:
        return picture * 3 / 2;
    case ViewSize::Percent200:
        return picture * 2;
    case ViewSize::TvAspect:
        // Multiplying before dividing keeps the integer result exact: 720 * 16 / 15 is 768, while
        // 16 / 15 first would give 1.
        return {picture.width() * 16 / 15, picture.height()};
    case ViewSize::Percent100:
        break;
    }
    return picture;
}

QRect FitCentred(QSize aspect, const QRect& area)
{
    if (aspect.isEmpty() || area.isEmpty())
        return {};
    const QSize fitted = aspect.scaled(area.size(), Qt::KeepAspectRatio);
    // A 768 x 576 shape in a 1920 x 1080 area scales to 1440 x 1080 and starts 240 pixels in.
    return {area.x() + (area.width() - fitted.width()) / 2,
            area.y() + (area.height() - fitted.height()) / 2, fitted.width(), fitted.height()};
}

} // namespace viewsize
