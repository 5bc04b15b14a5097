/*
 * Runs PlaceOnScreens over a table of stored corners and screen lists, with one window size, and
 * compares the corner it gives back. No value is expected when the window overlaps none of the
 * screens.
 */
#include "widgets/window_placement.h"

#include <gtest/gtest.h>

namespace {

TEST(WindowPlacement, StaysOnTheScreensOrComesFullyOntoTheNearestOrFallsBack)
{
    const QRect left(0, 0, 1920, 1080);
    const QRect right(1920, 0, 1280, 1024); // shorter, beside it
    const QSize window(1000, 700);
    struct Case {
        const char* what;
        QPoint stored;
        QList<QRect> screens;
        std::optional<QPoint> placed;
    };
    // The last corner that fits on the left screen is 1920 - 1000 = 920 and 1080 - 700 = 380; on
    // the right screen y ends at 1024 - 700 = 324.
    const Case cases[] = {
        {"inside the screen", {100, 200}, {left}, QPoint(100, 200)},
        {"at the screen's corner", {920, 380}, {left}, QPoint(920, 380)},
        {"out on the right", {1500, 100}, {left}, QPoint(920, 100)},
        {"out at the bottom", {100, 900}, {left}, QPoint(100, 380)},
        {"out at the top left", {-50, -20}, {left}, QPoint(0, 0)},
        {"across two screens", {1400, 100}, {left, right}, QPoint(1400, 100)},
        {"mostly on the right, below its end", {2000, 600}, {left, right}, QPoint(2000, 324)},
        {"mostly on the left, below the right's end", {1200, 360}, {left, right}, QPoint(920, 360)},
        {"on a screen since removed", {2200, 100}, {left}, std::nullopt},
        {"far away", {-5000, -5000}, {left, right}, std::nullopt},
        {"touching no screen by one pixel", {1920, 0}, {left}, std::nullopt},
        {"no screens at all", {0, 0}, {}, std::nullopt},
        {"larger than the screen", {300, 300}, {QRect(0, 0, 800, 600)}, QPoint(0, 0)},
    };
    for (const Case& c : cases) {
        const std::optional<QPoint> placed = PlaceOnScreens(QRect(c.stored, window), c.screens);
        // Compared on its own, so that a missing or unexpected value fails without reading an
        // empty optional.
        EXPECT_EQ(placed.has_value(), c.placed.has_value()) << c.what;
        if (placed && c.placed) {
            EXPECT_EQ(*placed, *c.placed) << c.what << ": " << placed->x() << "," << placed->y();
        }
    }
}

} // namespace
