/*
 * Checks that AfterFirstPaint calls back once the window has been painted, calls back a single
 * time, and stays silent when the window is destroyed before that. An event filter on the window
 * counts its paints, and the callback notes the count it finds, so the order can be compared
 * afterwards.
 */
#include "widgets/program_window.h"

#include <QApplication>
#include <QEvent>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

// Counts the paints of a widget.
class PaintCounter : public QObject {
public:
    explicit PaintCounter(QWidget* widget) { widget->installEventFilter(this); }
    int paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

TEST(AfterFirstPaint, RunsOnceWhenTheWindowHasBeenPaintedAndNeverBefore)
{
    QWidget window;
    window.resize(200, 100);
    PaintCounter counter(&window);
    int calls = 0;
    int paintsAtCall = -1;
    AfterFirstPaint(&window, [&] {
        ++calls;
        paintsAtCall = counter.paints;
    });
    QCoreApplication::processEvents();
    EXPECT_EQ(calls, 0) << "not shown yet";

    window.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return calls > 0; }, 5000));
    EXPECT_GE(paintsAtCall, 1);

    // repaint() paints at once and update() leaves a paint for the event loop, so two further
    // paints have passed before the number of calls is compared.
    const int paintsBefore = counter.paints;
    window.repaint();
    window.update();
    ASSERT_TRUE(QTest::qWaitFor([&] { return counter.paints > paintsBefore + 1; }, 5000));
    QCoreApplication::processEvents();
    EXPECT_EQ(calls, 1);
}

TEST(AfterFirstPaint, NothingRunsForAWindowGoneBeforeItsPaint)
{
    int calls = 0;
    {
        QWidget window;
        AfterFirstPaint(&window, [&] { ++calls; });
    }
    QCoreApplication::processEvents();
    EXPECT_EQ(calls, 0);
}

} // namespace
