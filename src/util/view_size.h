#pragma once

#include <QRect>
#include <QSize>
#include <QtGlobal>
#include <optional>

// The sizes a window may show its picture at, and how a picture fills a whole screen.
enum class ViewSize { Percent100, Percent150, Percent200, TvAspect };

namespace viewsize {

// The stored value: 100, 150, 200, or 43 for the TV's 4:3 aspect.
qint32 StoredValue(ViewSize size);
// A missing or unknown value, and the TV aspect where the window does not offer it, mean 100 %.
ViewSize FromStored(std::optional<qint32> stored, bool tvAspectOffered);

// The size a picture of `picture` pixels is shown at. The TV aspect shows a PAL picture as a TV
// does: 720 x 576 becomes 768 x 576 (its pixels are 16/15 as wide as they are high).
QSize ShownSize(ViewSize size, QSize picture);

// The largest rectangle of the shape of `aspect` that fits in `area`, centred in it.
QRect FitCentred(QSize aspect, const QRect& area);

} // namespace viewsize
