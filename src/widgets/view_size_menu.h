#pragma once

#include "platform/view_size.h"

#include <QList>
#include <QRect>
#include <QSize>
#include <functional>
#include <utility>

class QAction;

namespace viewsize {

// The View menu's sizes: one whose window (`frame`) does not fit in `area` is offered disabled,
// its tooltip saying why. Fitting to the window always fits.
void OfferSizesThatFit(const QList<std::pair<QAction*, ViewSize>>& sizes,
                       const std::function<QSize(ViewSize)>& frame, const QRect& area);

} // namespace viewsize
