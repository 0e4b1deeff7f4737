// A busy progress bar sweeps its block a few times a second, and only while
// it is busy and shown.
#include <QElapsedTimer>
#include <QEvent>
#include <QTest>

#include <gtest/gtest.h>

#include "platform/application/qt/viewkinds/QtProgressBar.h"

namespace klplatform
{
namespace
{

// Counts the paint events of the watched widget.
class PaintCounter final : public QObject
{
public:
    int paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        paints += event->type() == QEvent::Paint ? 1 : 0;
        return false;
    }
};

TEST(QtProgressBarTest, ABusyBarSweepsAtItsOwnRateOnlyWhileBusyAndShown)
{
    QtProgressBar bar;
    bar.resize(200, 20);
    PaintCounter counter;
    bar.installEventFilter(&counter);
    bar.SetBusy(true);
    EXPECT_EQ(bar.maximum(), 0) << "busy, as Qt's own bar says it";
    EXPECT_FALSE(bar.IsSweeping()) << "not shown yet";
    bar.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&bar));
    EXPECT_TRUE(bar.IsSweeping());

    // Ten steps a second, where the desktop style's own animation would
    // repaint some fifty times. Waited for and timed by the test: a loaded
    // machine may hold the process still for a while, which makes fewer
    // steps in a stretch, never quicker ones. Six paints come within 3 s at
    // a few steps a second, not at one, even with the process held still
    // for two of them...
    counter.paints = 0;
    QElapsedTimer clock;
    clock.start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return counter.paints >= 6; }, 3000)) << counter.paints;
    // ...and no sooner than five steps, with room for a paint of Qt's own.
    EXPECT_GE(clock.elapsed(), 300) << counter.paints << " paints";

    bar.hide();
    EXPECT_FALSE(bar.IsSweeping());
    bar.show();
    EXPECT_TRUE(bar.IsSweeping());
    bar.SetBusy(false);
    bar.setRange(0, 4);
    bar.setValue(1);
    EXPECT_FALSE(bar.IsSweeping());
    // The change itself is drawn; then the bar stands still.
    QTest::qWait(100);
    counter.paints = 0;
    QTest::qWait(300);
    EXPECT_EQ(counter.paints, 0) << "a part done stands still";
}

}  // namespace
}  // namespace klplatform
