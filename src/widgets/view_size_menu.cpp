/*
 * Sets each size action's enabled state and tooltip together, so repeated calls leave no stale
 * reason.
 */
#include "widgets/view_size_menu.h"

#include <QAction>

namespace viewsize {

void OfferSizesThatFit(const QList<std::pair<QAction*, ViewSize>>& sizes,
                       const std::function<QSize(ViewSize)>& frame, const QRect& area)
{
    for (const auto& [action, size] : sizes) {
        // FitToWindow never reaches the frame callback; its invalid QSize goes unused, since fits
        // short-circuits to true.
        const QSize needed = size == ViewSize::FitToWindow ? QSize() : frame(size);
        const bool fits = size == ViewSize::FitToWindow || Fits(needed, area);
        action->setEnabled(fits);
        action->setToolTip(fits ? QString() : DoesNotFitText(needed));
    }
}

} // namespace viewsize
