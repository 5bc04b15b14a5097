#pragma once

#include <QList>
#include <QRect>
#include <QSize>
#include <QString>
#include <QtGlobal>
#include <functional>
#include <optional>
#include <utility>

// The sizes a window may show its picture at, and how a picture fills a whole screen.
// FitToWindow makes the window resizable: the picture takes the room the window gives it.
enum class ViewSize { Percent100, Percent150, Percent200, TvAspect, FitToWindow };

namespace viewsize {

// The stored value: 100, 150, 200, 43 for the TV's 4:3 aspect, or 0 to fit the window.
qint32 StoredValue(ViewSize size);
// A missing or unknown value, and the TV aspect where the window does not offer it, mean 100 %.
ViewSize FromStored(std::optional<qint32> stored, bool tvAspectOffered);

// The size a picture of `picture` pixels is shown at. The TV aspect shows a PAL picture as a TV
// does: 720 x 576 becomes 768 x 576 (its pixels are 16/15 as wide as they are high). Fitting
// the window has no size of its own: the picture's.
QSize ShownSize(ViewSize size, QSize picture);

// The largest rectangle of the shape of `aspect` that fits in `area`, centred in it.
QRect FitCentred(QSize aspect, const QRect& area);
// The largest size of the shape of `aspect` that fits in `room`, but never below `minimum`'s
// width or height (the window keeps that much room at least).
QSize FitSize(QSize aspect, QSize room, QSize minimum = {});

// Whether a window frame of that size fits in the screen's available area.
bool Fits(QSize frame, const QRect& area);
// What a window shows for the size stored: that size where its window fits, or else the
// largest of 200 %, 150 % and 100 % below it that fits, or else the window fitted to the
// screen. `fits` tells whether a size's window fits.
ViewSize ShownForStored(ViewSize stored, const std::function<bool(ViewSize)>& fits);

// The tooltip of a size whose window needs a frame of `needed` pixels.
QString DoesNotFitText(QSize needed);

} // namespace viewsize
