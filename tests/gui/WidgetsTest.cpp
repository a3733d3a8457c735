// Our own components: scaling arithmetic, picture buttons that follow the pointer, the gauge, the
// caption bar, the position saver, blinking, hints and the link label.
#include "platform/FaultHook.h"
#include "support/ProgramSettings.h"
#include "support/TempDir.h"
#include "support/Waits.h"
#include "widgets/BalloonHints.h"
#include "widgets/BlinkLabel.h"
#include "widgets/CaptionBar.h"
#include "widgets/ExplorerButton.h"
#include "widgets/FileBoxes.h"
#include "widgets/FlatGauge.h"
#include "widgets/FramelessFrame.h"
#include "widgets/LinkLabel.h"
#include "widgets/PanelStatusBar.h"
#include "widgets/PictureButton.h"
#include "widgets/PositionSaver.h"
#include "widgets/ResizerPanel.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QScreen>
#include <QScrollBar>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <climits>
#include <functional>
#include <gtest/gtest.h>

using namespace quillock::widgets;

namespace {

// Sends a mouse event with a global position; the local one is derived from it, as the platform does.
void SendMouse(QWidget* w, QEvent::Type type, const QPoint& global, Qt::MouseButton button, Qt::MouseButtons buttons)
{
    // The local point is worked out from where the widget stands now, so once a drag has moved it
    // the same global point gives another local one. sendEvent delivers before it returns, so a
    // test can check the effect on its next line without running the event loop.
    QMouseEvent event(type, QPointF(w->mapFromGlobal(global)), QPointF(global), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(w, &event);
}

} // namespace

// ---- Resizing panel -------------------------------------------------------------------------------

struct RectCase
{
    QRect design;
    double sx, sy;
    QRect expected;
};

// The edges are scaled and rounded, and the size is what lies between them. In the last row left
// is 165 * 1.3 = 214.5, rounded to 215, and right is 585 * 1.3 = 760.5, rounded to 761, so the
// width is 546. The row starting at -1 shows that negative places scale too: -2 to 1186 makes
// 1188.
TEST(WidgetsResizer, ScaleRectScalesEdges)
{
    const RectCase cases[] = {
        { { 10, 20, 30, 40 }, 1.0, 1.0, { 10, 20, 30, 40 } },
        { { 10, 20, 30, 40 }, 2.0, 2.0, { 20, 40, 60, 80 } },
        { { 10, 20, 30, 40 }, 0.5, 0.5, { 5, 10, 15, 20 } },
        { { 3, 3, 5, 5 }, 1.5, 0.75, { 5, 2, 7, 4 } }, // edges 4.5..12 and 2.25..6, rounded
        { { -1, 0, 594, 73 }, 2.0, 0.5, { -2, 0, 1188, 37 } },
        { { 165, 74, 420, 287 }, 1.3, 1.1, { 215, 81, 546, 316 } },
    };
    for (const auto& c : cases)
        EXPECT_EQ(ScaleRect(c.design, c.sx, c.sy), c.expected) << c.sx << " x " << c.sy;
}

// This is why edges are rounded rather than sizes. At 0.5 the left control runs from 3.5, rounded
// to 4, to 24, a width of 20. Rounding its width by itself, 20.5 to 21, would end it at 25, one
// pixel over the neighbour that starts at 24.
TEST(WidgetsResizer, NeighboursStillTouchAfterScaling)
{
    // Two controls side by side in the design must not open a gap or overlap at odd ratios.
    for (double s : { 0.37, 0.5, 1.13, 1.5, 1.77, 2.9 }) {
        const QRect a = ScaleRect(QRect(7, 3, 41, 40), s, s);
        const QRect b = ScaleRect(QRect(48, 3, 361, 40), s, s);
        // x() + width() is the first column past the rectangle; QRect::right() would be one less
        // and could not be compared with the neighbour's left.
        EXPECT_EQ(a.x() + a.width(), b.x()) << s;
    }
}

// The smaller of the two ratios counts, so text still fits when only one side grows: 12 at 1.5 by
// 1.25 becomes 15. The result is rounded, 13 * 1.1 = 14.3 to 14, and held at 1 or more, because
// QFont takes no pixel size of zero: 14 * 0.01 = 0.14 gives 1.
TEST(WidgetsResizer, FontFollowsTheSmallerRatioAndNeverDropsBelowOne)
{
    struct FontCase
    {
        int design;
        double sx, sy;
        int expected;
    };
    const FontCase cases[] = {
        { 14, 1.0, 1.0, 14 },  { 14, 2.0, 2.0, 28 }, { 14, 0.5, 2.0, 7 }, { 14, 3.0, 0.5, 7 },
        { 12, 1.5, 1.25, 15 }, { 14, 0.01, 1.0, 1 }, { 1, 0.2, 0.2, 1 },  { 13, 1.1, 1.2, 14 },
    };
    for (const auto& c : cases)
        EXPECT_EQ(ScaleFontPixels(c.design, c.sx, c.sy), c.expected) << c.design << " at " << c.sx << "," << c.sy;
}

TEST(WidgetsResizer, PanelScalesRegisteredControlsOnResize)
{
    // The size given here is the design size, the one at which both ratios are 1. Every expected
    // ratio below is the panel's present size divided by 100 and 50.
    ResizerPanel panel(QSize(100, 50));
    auto* outer = new QWidget(&panel);
    auto* inner = new QWidget(outer);
    // 14 and 10 are the design sizes behind the expected pixel sizes. The inner widget gets a font
    // of its own, as it would otherwise inherit the outer one's 14.
    QFont f = outer->font();
    f.setPixelSize(14);
    outer->setFont(f);
    f.setPixelSize(10);
    inner->setFont(f);
    panel.addControl(outer, QRect(10, 10, 40, 20));
    // The rectangle of a nested control is relative to its own parent, not to the panel, and is
    // scaled by the same two ratios.
    panel.addControl(inner, QRect(5, 5, 10, 5));
    QList<std::pair<double, double>> hooks;
    panel.addScaler([&](double sx, double sy) { hooks.append({ sx, sy }); });
    // A hidden widget gets its resize event only once it is shown, so the panel has to be visible
    // before the steps begin.
    panel.show();

    struct Step
    {
        QSize size;
        QRect outer, inner;
        int outerPx, innerPx;
    };
    // The order of the steps matters, as each one starts from the geometry the last one left. The
    // second step rounds the inner left from 2.5 to 3; scaling on from there to four times the
    // width would give 12, while scaling from the design gives the 10 expected in the third.
    const Step steps[] = {
        { { 200, 100 }, { 20, 20, 80, 40 }, { 10, 10, 20, 10 }, 28, 20 },
        { { 50, 25 }, { 5, 5, 20, 10 }, { 3, 3, 5, 2 }, 7, 5 },
        { { 200, 50 }, { 20, 10, 80, 20 }, { 10, 5, 20, 5 }, 14, 10 }, // wider only: fonts keep the design size
        { { 100, 50 }, { 10, 10, 40, 20 }, { 5, 5, 10, 5 }, 14, 10 }, // back at design: no drift
    };
    for (const auto& s : steps) {
        // Emptied before each resize, so that a call left over from an earlier step cannot satisfy
        // the check below.
        hooks.clear();
        panel.resize(s.size);
        QCoreApplication::processEvents();
        EXPECT_EQ(outer->geometry(), s.outer) << s.size.width() << "x" << s.size.height();
        EXPECT_EQ(inner->geometry(), s.inner) << s.size.width() << "x" << s.size.height();
        EXPECT_EQ(outer->font().pixelSize(), s.outerPx);
        EXPECT_EQ(inner->font().pixelSize(), s.innerPx);
        ASSERT_FALSE(hooks.isEmpty());
        // The last call is compared, which leaves the panel free to call the scaler more than once
        // for a resize. The divisor is a double: in whole numbers 50 / 100 would be 0.
        EXPECT_DOUBLE_EQ(hooks.last().first, s.size.width() / 100.0);
        EXPECT_DOUBLE_EQ(hooks.last().second, s.size.height() / 50.0);
    }
}

// ---- Picture buttons -------------------------------------------------------------------------------

class WidgetsPictureButton : public ::testing::Test
{
protected:
    // The parent owns the button and deletes it when the fixture goes. Size and place are the
    // basis of the numbers in the tests: a 41 by 41 button at 10, 10 in an area of 300 by 200.
    void SetUp() override
    {
        parent.resize(300, 200);
        button = new PictureButton(PictureButton::Picture::ArrowRight, &parent);
        button->setGeometry(10, 10, 41, 41);
        parent.show();
    }
    // Takes a point in the parent's coordinates. The parent stays put while the button is dragged,
    // so these points keep their meaning throughout a test.
    QPoint global(int x, int y) const { return parent.mapToGlobal(QPoint(x, y)); }

    QWidget parent;
    PictureButton* button = nullptr;
};

// The press at 20, 20 on a button at 10, 10 fixes the grab point at 10, 10 inside it. With the
// pointer at 70, 50 the button therefore belongs at 60, 40. The click is counted at the release,
// not at the press or during the drag.
TEST_F(WidgetsPictureButton, FollowsThePointerAndCountsAReleaseOverItAsOneClick)
{
    QSignalSpy clicks(button, &PictureButton::clicked);
    SendMouse(button, QEvent::MouseButtonPress, global(20, 20), Qt::LeftButton, Qt::LeftButton);
    SendMouse(button, QEvent::MouseMove, global(45, 35), Qt::NoButton, Qt::LeftButton);
    SendMouse(button, QEvent::MouseMove, global(70, 50), Qt::NoButton, Qt::LeftButton);
    EXPECT_EQ(button->pos(), QPoint(60, 40)); // the grab point stays under the pointer
    EXPECT_EQ(clicks.count(), 0);
    SendMouse(button, QEvent::MouseButtonRelease, global(70, 50), Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(clicks.count(), 1);
    EXPECT_EQ(button->pos(), QPoint(60, 40));

    // Moving without the button held does not drag it any more.
    SendMouse(button, QEvent::MouseMove, global(150, 150), Qt::NoButton, Qt::NoButton);
    EXPECT_EQ(button->pos(), QPoint(60, 40));
}

// The button stops at the parent's edges while the pointer goes on, so a release can happen away
// from the button even though the drag began on it. Whether it counts as a click depends on where
// the pointer is at the release.
TEST_F(WidgetsPictureButton, StaysInsideItsParentAndAReleaseOutsideIsNoClick)
{
    QSignalSpy clicks(button, &PictureButton::clicked);
    SendMouse(button, QEvent::MouseButtonPress, global(20, 20), Qt::LeftButton, Qt::LeftButton);
    SendMouse(button, QEvent::MouseMove, global(1000, 900), Qt::NoButton, Qt::LeftButton);
    // Unlimited, the drag would put the button at 990, 890; the furthest place that still shows
    // all of it is 259, 159.
    EXPECT_EQ(button->pos(), QPoint(300 - 41, 200 - 41));
    SendMouse(button, QEvent::MouseButtonRelease, global(1000, 900), Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(clicks.count(), 0);
    // The pressed state must end with the release even when no click comes of it, or the button
    // would stay drawn as pressed.
    EXPECT_FALSE(button->isDown());

    // The button now covers 259 to 299 across and 159 to 199 down, so this press lands on it.
    SendMouse(button, QEvent::MouseButtonPress, global(270, 170), Qt::LeftButton, Qt::LeftButton);
    SendMouse(button, QEvent::MouseMove, global(-500, -500), Qt::NoButton, Qt::LeftButton);
    EXPECT_EQ(button->pos(), QPoint(0, 0));
    SendMouse(button, QEvent::MouseButtonRelease, global(20, 20), Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(clicks.count(), 1); // back over it at release: a click
}

// The release comes back to where the press was, over the button, so the missing click can only be
// due to which mouse button was used and not to the place of the release.
TEST_F(WidgetsPictureButton, OtherButtonsNeitherDragNorClick)
{
    QSignalSpy clicks(button, &PictureButton::clicked);
    SendMouse(button, QEvent::MouseButtonPress, global(20, 20), Qt::RightButton, Qt::RightButton);
    SendMouse(button, QEvent::MouseMove, global(90, 90), Qt::NoButton, Qt::RightButton);
    SendMouse(button, QEvent::MouseButtonRelease, global(20, 20), Qt::RightButton, Qt::NoButton);
    EXPECT_EQ(button->pos(), QPoint(10, 10));
    EXPECT_EQ(clicks.count(), 0);
}

// ---- Gauge -----------------------------------------------------------------------------------------

TEST(WidgetsGauge, ValuesStayWithinZeroAndTheMaximum)
{
    // One gauge takes all the operations in turn, so each expected value builds on the one before
    // it, and the rows cannot be reordered or removed singly.
    FlatGauge gauge;
    struct Op
    {
        char what; // 'v' setValue, 'a' addProgress, 'm' setMaximum
        int arg;
        int expected;
    };
    // The second row shows that the maximum starts at 100. Lowering it to 6 pulls a value of 50
    // down with it, and raising it again leaves the value at 6. Adding INT_MAX to 6 does not fit
    // an int, so the sum must be limited without overflowing on the way. With a maximum of 0 the
    // value can only be 0.
    const Op ops[] = {
        { 'v', 40, 40 },  { 'v', 150, 100 }, { 'v', -5, 0 },    { 'a', 30, 30 },     { 'a', 90, 100 },
        { 'a', -500, 0 }, { 'v', 50, 50 },   { 'm', 6, 6 },     { 'a', INT_MAX, 6 }, { 'a', INT_MIN, 0 },
        { 'v', 6, 6 },    { 'm', 100, 6 },   { 'a', 120, 100 }, { 'm', 0, 0 },       { 'v', 3, 0 },
    };
    for (const auto& op : ops) {
        if (op.what == 'v')
            gauge.setValue(op.arg);
        else if (op.what == 'a')
            gauge.addProgress(op.arg);
        else
            gauge.setMaximum(op.arg);
        EXPECT_EQ(gauge.value(), op.expected) << op.what << " " << op.arg;
    }
}

// ---- Caption bar -----------------------------------------------------------------------------------

TEST(WidgetsCaption, SplitsCompanyProductAndRest)
{
    struct Case
    {
        QString caption, company, product, rest;
    };
    // The company keeps one space after it, and further spaces before the next part are dropped,
    // so one space or two give the same parts. Spaces at the end of the rest are kept, as in "two
    // words ", but a rest of nothing except a space comes out empty. A caption with no known
    // company or product goes whole into the rest.
    const Case cases[] = {
        { "MARLITH  Quillock 32-bit v 2.6", "MARLITH ", "Quillock 32-bit v 2.6", "" },
        { "MARLITH  Quillock 32-bit v 2.6 ", "MARLITH ", "Quillock 32-bit v 2.6", "" },
        { "MARLITH  Quillock 32-bit v 2.6 *ENCRYPTION*", "MARLITH ", "Quillock 32-bit v 2.6", "*ENCRYPTION*" },
        { "MARLITH  Quillock 32-bit v 2.6 *DECRYPTION*", "MARLITH ", "Quillock 32-bit v 2.6", "*DECRYPTION*" },
        { "MARLITH Quillock 32-bit v 2.6   two words ", "MARLITH ", "Quillock 32-bit v 2.6", "two words " },
        { "MARLITH  Something else", "MARLITH ", "", "Something else" },
        { "Information", "", "", "Information" },
        { "", "", "", "" },
    };
    for (const auto& c : cases) {
        const CaptionParts parts = SplitCaption(c.caption);
        EXPECT_EQ(parts.company, c.company) << c.caption.toStdString();
        EXPECT_EQ(parts.product, c.product) << c.caption.toStdString();
        EXPECT_EQ(parts.rest, c.rest) << c.caption.toStdString();
    }
}

class WidgetsCaptionWindow : public ::testing::Test
{
protected:
    // Builds a frameless window the way the bar is meant to sit in one: bar above, content below,
    // with margins of 4 all round. The events are processed at the end so that the layout has
    // placed everything before a test asks for a button's rectangle.
    void SetUp() override
    {
        window.setWindowFlag(Qt::FramelessWindowHint);
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(4, 4, 4, 4);
        layout->setSpacing(0);
        bar = new CaptionBar(&window);
        bar->setButtons(CaptionBar::Minimize | CaptionBar::Maximize | CaptionBar::Close | CaptionBar::RollUp);
        content = new QWidget;
        // With this minimum the layout asks for far more height than a rolled-up window has, so
        // the roll-up test also shows that the bar gets the window below its layout's minimum.
        content->setMinimumHeight(300);
        layout->addWidget(bar);
        layout->addWidget(content);
        window.setGeometry(100, 100, 599, 411);
        window.show();
        QCoreApplication::processEvents();
    }
    // The global point is worked out once, before the press, so that the release comes at the same
    // place on the screen even if the press changes the window.
    void clickAt(const QPoint& local, Qt::MouseButton button)
    {
        const QPoint g = bar->mapToGlobal(local);
        SendMouse(bar, QEvent::MouseButtonPress, g, button, button);
        SendMouse(bar, QEvent::MouseButtonRelease, g, button, Qt::NoButton);
    }

    QWidget window;
    CaptionBar* bar = nullptr;
    QWidget* content = nullptr;
};

// Rolled up, the window is as high as the bar and the two margins of 4, which is the 8 added
// below. Either way of toggling must lead back to the exact size from before, 599 by 411.
TEST_F(WidgetsCaptionWindow, RollsUpToTheTitleBarAndBack)
{
    QSignalSpy changes(bar, &CaptionBar::rolledUpChanged);
    // Taken before rolling up, as the content must still have this height while the window is too
    // low to show it.
    const int contentHeight = content->height();

    clickAt(bar->buttonRect(CaptionBar::RollUp).center(), Qt::LeftButton);
    QCoreApplication::processEvents();
    EXPECT_TRUE(bar->isRolledUp());
    EXPECT_EQ(window.height(), CaptionBar::DesignHeight + 8);
    EXPECT_EQ(window.width(), 599);
    EXPECT_EQ(content->height(), contentHeight); // clipped, not squeezed

    clickAt(QPoint(100, 10), Qt::RightButton); // a right click on the bar toggles as well
    QCoreApplication::processEvents();
    EXPECT_FALSE(bar->isRolledUp());
    EXPECT_EQ(window.size(), QSize(599, 411));

    // This has to stop the test when it fails, because the lines below read the first and second
    // signal and would reach past the end of the list.
    ASSERT_EQ(changes.count(), 2);
    EXPECT_TRUE(changes.at(0).at(0).toBool());
    EXPECT_FALSE(changes.at(1).at(0).toBool());
}

// setButtons replaces the set given in SetUp, so the roll-up button is gone, and with it the right
// click that stands in for it.
TEST_F(WidgetsCaptionWindow, RightClickDoesNotRollUpWithoutTheRollUpButton)
{
    bar->setButtons(CaptionBar::Close);
    clickAt(QPoint(100, 10), Qt::RightButton);
    EXPECT_FALSE(bar->isRolledUp());
    EXPECT_EQ(window.height(), 411);
}

// The bar moves along with the window, so the distance has to be measured in global coordinates.
// The release is at the same point as the move and must add nothing: 40, 25 in all.
TEST_F(WidgetsCaptionWindow, DragMovesTheWindowWithoutAWindowManager)
{
    const QPoint start = window.pos();
    const QPoint g = bar->mapToGlobal(QPoint(150, 12));
    SendMouse(bar, QEvent::MouseButtonPress, g, Qt::LeftButton, Qt::LeftButton);
    SendMouse(bar, QEvent::MouseMove, g + QPoint(40, 25), Qt::NoButton, Qt::LeftButton);
    SendMouse(bar, QEvent::MouseButtonRelease, g + QPoint(40, 25), Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(window.pos(), start + QPoint(40, 25));
}

// A caption button acts when press and release are both on it. The first pair starts on Close and
// ends on the bare bar, so the window stays; only the full click that follows may close it.
TEST_F(WidgetsCaptionWindow, CloseButtonClosesTheWindowAndAReleaseElsewhereDoesNot)
{
    const QPoint close = bar->buttonRect(CaptionBar::Close).center();
    SendMouse(bar, QEvent::MouseButtonPress, bar->mapToGlobal(close), Qt::LeftButton, Qt::LeftButton);
    SendMouse(bar, QEvent::MouseButtonRelease, bar->mapToGlobal(QPoint(100, 10)), Qt::LeftButton, Qt::NoButton);
    EXPECT_TRUE(window.isVisible());
    clickAt(close, Qt::LeftButton);
    EXPECT_FALSE(window.isVisible());
}

// ---- Frame edges ------------------------------------------------------------------------------------

TEST(WidgetsFrame, ResizeKeepsTheOppositeEdgesAndTheLimits)
{
    // The right edge of this rectangle is at 100 + 599 = 699 and the bottom at 100 + 411 = 511.
    // These are the lines that must hold still while the left or top edge is dragged.
    const QRect start(100, 100, 599, 411);
    const QSize min(200, 100);
    // Qt's own default maximum, which none of the cases reaches; the limit that takes effect here
    // is the minimum.
    const QSize max(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    struct Case
    {
        Qt::Edges edges;
        QPoint delta;
        QRect expected;
    };
    // Movement across an edge's direction is ignored: the right edge takes the 50 and not the 30.
    // When the left edge goes too far, the width stops at 200 and the left is found back from the
    // fixed side, 699 - 200 = 499; limiting the width alone would push the whole window to the
    // right.
    const Case cases[] = {
        { Qt::RightEdge, { 50, 30 }, { 100, 100, 649, 411 } },
        { Qt::BottomEdge, { 50, -11 }, { 100, 100, 599, 400 } },
        { Qt::LeftEdge, { 50, 0 }, { 150, 100, 549, 411 } },
        { Qt::LeftEdge, { 1000, 0 }, { 499, 100, 200, 411 } }, // right edge stays at 699
        { Qt::TopEdge | Qt::LeftEdge, { -20, -30 }, { 80, 70, 619, 441 } },
        { Qt::BottomEdge | Qt::RightEdge, { -1000, -1000 }, { 100, 100, 200, 100 } },
    };
    for (const auto& c : cases)
        EXPECT_EQ(ResizeGeometry(start, c.edges, c.delta, min, max), c.expected) << int(c.edges);
}

TEST(WidgetsFrame, EdgesAreFoundOnlyNearTheBorder)
{
    QWidget window;
    window.setWindowFlag(Qt::FramelessWindowHint);
    window.resize(300, 200);
    // The second argument is the width of the border strip in pixels. In a window of 300 by 200
    // the last column is 299 and the last row 199, so 298 and 199 lie within the strip, and where
    // two strips cross both edges are reported.
    FramelessFrame* frame = FramelessFrame::install(&window, 4);
    window.show();
    EXPECT_EQ(frame->edgesAt(QPoint(150, 100)), Qt::Edges());
    EXPECT_EQ(frame->edgesAt(QPoint(1, 100)), Qt::Edges(Qt::LeftEdge));
    EXPECT_EQ(frame->edgesAt(QPoint(298, 100)), Qt::Edges(Qt::RightEdge));
    EXPECT_EQ(frame->edgesAt(QPoint(150, 199)), Qt::Edges(Qt::BottomEdge));
    EXPECT_EQ(frame->edgesAt(QPoint(299, 199)), Qt::RightEdge | Qt::BottomEdge);
    EXPECT_EQ(frame->edgesAt(QPoint(2, 0)), Qt::LeftEdge | Qt::TopEdge);
}

TEST(WidgetsFrame, DraggingAnEdgeResizesWhenNoWindowManagerDoes)
{
    QWidget window;
    window.setWindowFlag(Qt::FramelessWindowHint);
    window.setMinimumSize(200, 100);
    // As this child lies over the edges, a press there would go to it and not to the window. The
    // frame must therefore notice the press before the child uses it.
    auto* content = new QWidget(&window); // covers the edges, as the real client area does
    content->setGeometry(0, 0, 300, 200);
    window.setGeometry(100, 100, 300, 200);
    FramelessFrame::install(&window, 4);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // The native window exists only after show(). Sending the mouse events to it, rather than to a
    // widget, lets Qt choose the receiver as it does for real input.
    QWindow* handle = window.windowHandle();

    // From 298 to 338 is 40, so the width goes from 300 to 340; the 30 downwards does not count on
    // the right edge.
    QTest::mousePress(handle, Qt::LeftButton, Qt::NoModifier, QPoint(298, 100));
    QTest::mouseMove(handle, QPoint(338, 130));
    QTest::mouseRelease(handle, Qt::LeftButton, Qt::NoModifier, QPoint(338, 130));
    EXPECT_EQ(window.geometry(), QRect(100, 100, 340, 200));

    // The corner takes both directions. The pointer goes 10 left and 20 up, so the origin moves to
    // 90, 80 and the size grows by as much, to 350 by 220, while right and bottom stay.
    QTest::mousePress(handle, Qt::LeftButton, Qt::NoModifier, QPoint(1, 1));
    QTest::mouseMove(handle, QPoint(-9, -19));
    // The window has moved under the pointer: in its own coordinates the pointer is back at 1, 1.
    QTest::mouseRelease(handle, Qt::LeftButton, Qt::NoModifier, QPoint(1, 1));
    EXPECT_EQ(window.geometry(), QRect(90, 80, 350, 220));

    // A press inside is left to the content.
    QTest::mousePress(handle, Qt::LeftButton, Qt::NoModifier, QPoint(150, 100));
    QTest::mouseMove(handle, QPoint(170, 120));
    QTest::mouseRelease(handle, Qt::LeftButton, Qt::NoModifier, QPoint(170, 120));
    EXPECT_EQ(window.geometry(), QRect(90, 80, 350, 220));
}

// ---- Position saver ---------------------------------------------------------------------------------

class WidgetsPosition : public ::testing::Test
{
protected:
    // The settings are cleared before and after each test, so that no place saved by one test
    // reaches the next. The object name is the group in which the saver keeps its values, and
    // put() writes under the same name. Without a frame, pos() and the window's contents share one
    // origin, so the numbers need no correction.
    void SetUp() override
    {
        quillock::test::ClearProgramSettings();
        window.setObjectName("FmainQLK");
        window.setWindowFlag(Qt::FramelessWindowHint);
        window.resize(599, 411);
    }
    void TearDown() override { quillock::test::ClearProgramSettings(); }
    // The settings object ends with this function and writes its values out then, so they are in
    // place before a test creates its saver.
    static void put(const QString& key, const QVariant& v)
    {
        QSettings s = quillock::test::ProgramSettings();
        s.setValue("FmainQLK/" + key, v);
    }

    QWidget window;
};

TEST_F(WidgetsPosition, RestoresLeftAndTopFromDecimalText)
{
    put("Left", QString("123"));
    put("Top", QString("45"));
    PositionSaver saver(&window);
    saver.Restore();
    EXPECT_EQ(window.pos(), QPoint(123, 45));
    EXPECT_EQ(window.size(), QSize(599, 411));
}

// Left and Top are looked up separately: with no Left saved, the 300 from move() stays, while Top
// is replaced by 17.
TEST_F(WidgetsPosition, AMissingValueKeepsThePresentOne)
{
    window.move(300, 200);
    put("Top", QString("17"));
    PositionSaver saver(&window);
    saver.Restore();
    EXPECT_EQ(window.pos(), QPoint(300, 17));
}

TEST_F(WidgetsPosition, NothingSavedLeavesThePlacementToTheSystem)
{
    PositionSaver saver(&window);
    saver.Restore();
    // Qt sets this attribute as soon as a window is moved by the program, even to where it already
    // is. It must stay clear, or the window system would no longer choose the place itself.
    EXPECT_FALSE(window.testAttribute(Qt::WA_Moved));
}

// The window is both moved and resized, so a saved size would show up as a further key in the
// group. The values are compared as strings, since text is what Restore reads in the tests above.
TEST_F(WidgetsPosition, SavesThePlaceAsTextAndNeverTheSize)
{
    PositionSaver saver(&window);
    window.show();
    window.setGeometry(210, 160, 700, 500);
    QCoreApplication::processEvents();
    saver.Save();

    QSettings s = quillock::test::ProgramSettings();
    s.beginGroup("FmainQLK");
    EXPECT_EQ(s.childKeys(), QStringList({ "Left", "Top" }));
    EXPECT_EQ(s.value("Left"), QVariant(QString("210")));
    EXPECT_EQ(s.value("Top"), QVariant(QString("160")));
    s.endGroup();

    // A second window of the same name stands for the next start of the program. It takes over
    // 210, 160 but keeps its own 599 by 411 instead of the 700 by 500 of the first.
    QWidget next;
    next.setObjectName("FmainQLK");
    next.resize(599, 411);
    PositionSaver(&next).Restore();
    EXPECT_EQ(next.geometry(), QRect(210, 160, 599, 411));
}

// The window's present position while maximised is of no use for the next start, so the saver has
// to give the place from before. The events are processed after the move so that it has taken
// effect before the window is maximised.
TEST_F(WidgetsPosition, AMaximisedWindowSavesItsLastNormalPlace)
{
    PositionSaver saver(&window);
    window.show();
    window.move(150, 120);
    QCoreApplication::processEvents();
    window.showMaximized();
    QCoreApplication::processEvents();
    ASSERT_TRUE(window.isMaximized());
    saver.Save();
    QSettings s = quillock::test::ProgramSettings();
    EXPECT_EQ(s.value("FmainQLK/Left").toString(), "150");
    EXPECT_EQ(s.value("FmainQLK/Top").toString(), "120");
}

// ---- Blinking label, status bar -----------------------------------------------------------------------

TEST(WidgetsBlink, AlternatesBetweenBlueAndNavy)
{
    BlinkLabel label("Click on an encrypted picture to see it.");
    const QColor blue(Qt::blue);
    const QColor navy(0, 0, 128);
    // Its clock is checked, and its ticks are given by hand: a loaded machine may hold a real tick back.
    auto* clock = label.findChild<QTimer*>();
    ASSERT_NE(clock, nullptr);
    EXPECT_TRUE(clock->isActive());
    EXPECT_EQ(clock->interval(), BlinkLabel::IntervalMs);
    // From here on no real tick can come between two checks; the colour changes only when the loop
    // below asks for it.
    clock->stop();
    EXPECT_EQ(label.currentColor(), blue);
    EXPECT_EQ(label.palette().color(QPalette::WindowText), blue);
    // Three ticks, so that the change is seen in both directions and not just once away from the
    // first colour.
    for (const QColor& next : { navy, blue, navy }) {
        // Called by name because QTimer::timeout is a private signal that code outside the timer
        // cannot emit. Everything runs in one thread, so the label has changed colour when the
        // call returns.
        ASSERT_TRUE(QMetaObject::invokeMethod(clock, "timeout"));
        EXPECT_EQ(label.currentColor(), next);
        EXPECT_EQ(label.palette().color(QPalette::WindowText), next);
    }
}

TEST(WidgetsStatusBar, PanelsLieSideBySideInTheGivenWidths)
{
    PanelStatusBar bar;
    bar.resize(589, 19);
    // One left edge for each panel: the loop runs to PanelCount, so this list must grow with it or
    // the loop would read past its end.
    const int designLefts[] = { 0, 150, 250, 450, 530 };
    for (int i = 0; i < PanelStatusBar::PanelCount; ++i)
        EXPECT_EQ(bar.panelRect(i).x(), designLefts[i]) << i;
    bar.setPanelWidths({ 300, 200, 400, 160, 100 });
    // Each left edge is the sum of the widths before it: 300 + 200 + 400 = 900.
    EXPECT_EQ(bar.panelRect(3).x(), 900);
    // A panel's rectangle is 2 pixels narrower than the width set for it. The last one starts at
    // 1060 and is 98 wide, and with those 2 the end is at 1160, the sum of all the widths.
    EXPECT_EQ(bar.panelRect(4).x() + bar.panelRect(4).width() + 2, 1160);
    bar.setPanelText(2, "/home/user/a.jpg");
    // There are panels 0 to 4. Text for any other number is dropped without an error, and reading
    // it back gives an empty string.
    bar.setPanelText(7, "ignored");
    EXPECT_EQ(bar.panelText(2), "/home/user/a.jpg");
    EXPECT_EQ(bar.panelText(7), QString());
}

// ---- Explorer buttons -------------------------------------------------------------------------------

TEST(WidgetsExplorerButton, AltAndTheUnderlinedLetterClicksIt)
{
    QWidget window;
    auto* help = new ExplorerButton("&Help", ExplorerButton::Glyph::Help, &window);
    auto* clear = new ExplorerButton("&Clear", ExplorerButton::Glyph::Clear, &window);
    help->setGeometry(3, 19, 43, 43);
    clear->setGeometry(3, 63, 43, 34);
    window.show();
    window.activateWindow();
    // Qt delivers shortcuts to the active window, so without this wait the key press could come
    // too early and be lost.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    QSignalSpy helpClicks(help, &QToolButton::clicked);
    QSignalSpy clearClicks(clear, &QToolButton::clicked);
    // A mnemonic "animates" the click: the button shows pressed for a moment, then clicks.
    QTest::keyClick(&window, Qt::Key_H, Qt::AltModifier);
    EXPECT_TRUE(QTest::qWaitFor([&] { return helpClicks.count() == 1; }, quillock::test::EventWaitMs));
    EXPECT_EQ(clearClicks.count(), 0);
    clear->hide(); // a hidden button does not answer
    QTest::keyClick(&window, Qt::Key_C, Qt::AltModifier);
    // There is no event to wait for when nothing should happen, so the time is fixed. It is longer
    // than Qt's animated click takes, so a wrong click would have arrived by then.
    QTest::qWait(300);
    EXPECT_EQ(clearClicks.count(), 0);
    EXPECT_EQ(helpClicks.count(), 1);
}

// ---- Balloon hints --------------------------------------------------------------------------------

TEST(WidgetsBalloon, ShowsTheNearestHintAndHidesOnAPress)
{
    BalloonHints::Install(qApp);
    BalloonHints* hints = BalloonHints::Instance();
    ASSERT_NE(hints, nullptr);

    QWidget window;
    window.resize(300, 200);
    // The three widgets cover the ways a hint is looked up: the banner has its own text, the tile
    // must find its parent's, and the bare one finds nothing up to the window.
    auto* banner = new QWidget(&window);
    banner->setGeometry(0, 0, 300, 73);
    banner->setToolTip("Right Click the title bar to Roll Up");
    auto* tile = new QWidget(banner); // no hint of its own: its parent's shows
    tile->setGeometry(2, 2, 290, 69);
    auto* bare = new QWidget(&window); // no hint anywhere up the chain
    bare->setGeometry(0, 100, 300, 100);
    window.show();

    // A help event is what Qt sends after the pointer has rested on a widget. Sending it directly
    // spares the test that delay, and the balloon's state can be checked at once.
    QHelpEvent none(QEvent::ToolTip, QPoint(10, 10), bare->mapToGlobal(QPoint(10, 10)));
    QApplication::sendEvent(bare, &none);
    EXPECT_FALSE(hints->IsShowing());

    QHelpEvent inherited(QEvent::ToolTip, QPoint(20, 20), tile->mapToGlobal(QPoint(20, 20)));
    QApplication::sendEvent(tile, &inherited);
    ASSERT_TRUE(hints->IsShowing());
    EXPECT_EQ(hints->ShownText(), "Right Click the title bar to Roll Up");
    // The tail's tip sits just below the pointer.
    const QRect balloon = hints->Balloon()->geometry();
    EXPECT_TRUE(balloon.contains(tile->mapToGlobal(QPoint(20, 20)) + QPoint(2, 18)));

    // The click goes to the tile and not to the balloon: a press on the widget below has to put
    // the hint away.
    QTest::mouseClick(tile, Qt::LeftButton);
    EXPECT_FALSE(hints->IsShowing());
}

// ---- Link label ---------------------------------------------------------------------------------

class UrlCatcher : public QObject
{
    Q_OBJECT
public:
    // Addresses in the order they were opened, so that a test can check both how many there were
    // and which.
    QList<QUrl> opened;
public slots:
    // QDesktopServices calls this slot by its name, given as a string, with a QUrl. Renaming it or
    // changing its parameter would still compile, but the call would no longer arrive.
    void open(const QUrl& url) { opened.append(url); }
};

TEST(WidgetsLink, AddressComesFromTheSettingsWithADefault)
{
    quillock::test::ClearProgramSettings();
    EXPECT_EQ(LinkLabel::configuredUrl(), QUrl("https://marlith.example/"));
    // The settings object is a temporary that ends with this statement and writes the value out as
    // it goes, so the next line can already read it.
    quillock::test::ProgramSettings().setValue("Links/Marlith", "https://example.org/marlith");
    EXPECT_EQ(LinkLabel::configuredUrl(), QUrl("https://example.org/marlith"));

    UrlCatcher catcher;
    // While this handler is set, https addresses go to the catcher and no browser is started. It
    // is registered for one scheme, so the address in the settings must be an https one.
    QDesktopServices::setUrlHandler("https", &catcher, "open");
    // The label's text differs from the address on purpose of the check below: a click opens the
    // configured address, not the text shown.
    LinkLabel link("www.marlith.example");
    link.resize(135, 16);
    link.show();
    QTest::mouseClick(&link, Qt::LeftButton, Qt::NoModifier, QPoint(20, 8));
    // The handler points to a local object and has to be removed before that object goes. Both
    // clean-up lines stand before the assertion, which would otherwise leave the test early and
    // skip them.
    QDesktopServices::unsetUrlHandler("https");
    quillock::test::ClearProgramSettings();
    ASSERT_EQ(catcher.opened.size(), 1);
    EXPECT_EQ(catcher.opened.first(), QUrl("https://example.org/marlith"));
}

// After a monitor change the saved place may lie where no screen is any more: the window comes back onto the
// nearest screen's free area, the settings keys untouched.
TEST_F(WidgetsPosition, APlaceFarOffScreenComesBackOntoTheScreen)
{
    put("Left", QString("5000"));
    put("Top", QString("-3000"));
    PositionSaver saver(&window);
    saver.Restore();
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_TRUE(area.contains(window.frameGeometry())) << window.x() << "," << window.y();
    // As far as it must and no further: against the right and the top edge.
    EXPECT_EQ(window.frameGeometry().right(), area.right());
    EXPECT_EQ(window.frameGeometry().top(), area.top());
    // The saver must report the corrected place, not the 5000, -3000 it read from the settings.
    EXPECT_EQ(saver.NormalPosition(), window.pos());
}

// The opposite corner to the test above: too far left goes to the left edge, too far down to the
// bottom edge, each direction by itself.
TEST_F(WidgetsPosition, APlaceLeftAndBelowEveryScreenComesBack)
{
    put("Left", QString("-2500"));
    put("Top", QString("1900"));
    PositionSaver saver(&window);
    saver.Restore();
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_EQ(window.frameGeometry().left(), area.left());
    EXPECT_EQ(window.frameGeometry().bottom(), area.bottom());
}

TEST_F(WidgetsPosition, APlaceHalfOnTheScreenIsKept)
{
    // The caption stays within reach: the user's choice is kept, even with a part beyond the edge.
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    // The window is 599 by 411, so from here it reaches 398 pixels past the right edge and 310
    // past the bottom. Being partly outside is not a reason to move it.
    put("Left", QString::number(area.right() - 200));
    put("Top", QString::number(area.bottom() - 100));
    PositionSaver saver(&window);
    saver.Restore();
    EXPECT_EQ(window.pos(), QPoint(area.right() - 200, area.bottom() - 100));
}

// ---- File list: follows its folder ------------------------------------------------------------------

namespace {

// Opening for writing creates the file, empty, and it is closed when the function ends. A failed
// assertion in here leaves only this function; the calling test is marked as failed but runs on.
void Touch(const QString& path)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
}

// The names come in row order, so comparing them with a list checks the sorting as well as the
// contents.
QStringList Names(const FileListBox& list)
{
    QStringList names;
    for (int i = 0; i < list.count(); ++i)
        names.append(list.item(i)->text());
    return names;
}

} // namespace

TEST(WidgetsFileList, FilesThatAppearOrDisappearComeAndGoKeepingTheSelection)
{
    quillock::test::TempDir dir;
    // File names are joined straight onto this path, so it has to end in a slash; cleanPath takes
    // the slash off again for the list.
    const QString folder = QString::fromStdString(dir / "");
    for (const char* name : { "b.txt", "d.txt", "f.txt" })
        Touch(folder + QLatin1String(name));
    FileListBox list;
    list.SetDirectory(QDir::cleanPath(folder));
    ASSERT_EQ(Names(list), (QStringList { "b.txt", "d.txt", "f.txt" }));
    // Selection and current row are two separate things in a list widget. Both are set because
    // both have to survive the refreshes below.
    list.item(1)->setSelected(true); // d.txt
    list.setCurrentRow(1);

    // a.txt sorts before the selected file and moves it from row 1 to row 2. A selection kept by
    // row number would now be on b.txt.
    Touch(folder + "a.txt");
    Touch(folder + "e.txt");
    // News of a changed folder arrives through the event loop, some time after the change.
    // qWaitFor keeps that loop running until the names match; if time runs out, the message shows
    // what the list held instead.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return Names(list) == QStringList { "a.txt", "b.txt", "d.txt", "e.txt", "f.txt" };
        },
        quillock::test::EventWaitMs))
        << Names(list).join(QLatin1Char(' ')).toStdString();
    EXPECT_EQ(list.SelectedNames(), QStringList { "d.txt" });
    ASSERT_NE(list.currentItem(), nullptr);
    EXPECT_EQ(list.currentItem()->text(), "d.txt");

    ASSERT_TRUE(QFile::remove(folder + "b.txt"));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return Names(list) == QStringList { "a.txt", "d.txt", "e.txt", "f.txt" };
        },
        quillock::test::EventWaitMs))
        << Names(list).join(QLatin1Char(' ')).toStdString();
    EXPECT_EQ(list.SelectedNames(), QStringList { "d.txt" });

    // A selected file that goes takes its selection with it; the others keep theirs.
    list.item(3)->setSelected(true); // f.txt
    // Two files are selected at this point, d.txt from before and f.txt, and one of them is
    // removed.
    ASSERT_TRUE(QFile::remove(folder + "d.txt"));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return Names(list) == QStringList { "a.txt", "e.txt", "f.txt" };
        },
        quillock::test::EventWaitMs))
        << Names(list).join(QLatin1Char(' ')).toStdString();
    EXPECT_EQ(list.SelectedNames(), QStringList { "f.txt" });
}

TEST(WidgetsFileList, EachWayANameComesOrGoesShowsInTheList)
{
    // The shown folder holds kept.txt, out.txt, gone.txt and old.txt; beside it, elsewhere/in.txt.
    struct Case
    {
        const char* what;
        // Makes the change on disk and returns whether it worked, so that a failed file operation
        // is reported as such and not as a fault of the list.
        std::function<bool(const QString& shown, const QString& elsewhere)> change;
        QStringList names; // the list afterwards
    };
    const Case cases[] = {
        { "created",
          [](const QString& shown, const QString&) { return QFile(shown + "/new.txt").open(QIODevice::WriteOnly); },
          { "gone.txt", "kept.txt", "new.txt", "old.txt", "out.txt" } },
        { "renamed in",
          [](const QString& shown, const QString& elsewhere) {
              return QFile::rename(elsewhere + "/in.txt", shown + "/in.txt");
          },
          { "gone.txt", "in.txt", "kept.txt", "old.txt", "out.txt" } },
        { "renamed out",
          [](const QString& shown, const QString& elsewhere) {
              // The target name is free in the other folder, which it must be: QFile::rename does
              // not overwrite an existing file.
              return QFile::rename(shown + "/out.txt", elsewhere + "/out.txt");
          },
          { "gone.txt", "kept.txt", "old.txt" } },
        { "deleted",
          [](const QString& shown, const QString&) { return QFile::remove(shown + "/gone.txt"); },
          { "kept.txt", "old.txt", "out.txt" } },
        { "renamed within",
          [](const QString& shown, const QString&) { return QFile::rename(shown + "/old.txt", shown + "/new.txt"); },
          { "gone.txt", "kept.txt", "new.txt", "out.txt" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets new folders, since the changes remove and rename the very files the next
        // case starts with.
        quillock::test::TempDir dir;
        const QString shown = QString::fromStdString(dir / "shown");
        const QString elsewhere = QString::fromStdString(dir / "elsewhere");
        ASSERT_TRUE(QDir().mkpath(shown));
        ASSERT_TRUE(QDir().mkpath(elsewhere));
        for (const char* name : { "kept.txt", "out.txt", "gone.txt", "old.txt" })
            Touch(shown + "/" + name);
        Touch(elsewhere + "/in.txt");
        FileListBox list;
        list.SetDirectory(shown);
        // Checked without waiting: SetDirectory has read the folder by the time it returns. Only
        // later changes arrive through the event loop.
        ASSERT_EQ(Names(list), (QStringList { "gone.txt", "kept.txt", "old.txt", "out.txt" }));

        ASSERT_TRUE(c.change(shown, elsewhere));
        EXPECT_TRUE(QTest::qWaitFor([&] { return Names(list) == c.names; }, quillock::test::EventWaitMs))
            << Names(list).join(QLatin1Char(' ')).toStdString();
    }
}

// A folder the system will not watch (the user's watches used up) is still followed, by reading it again now
// and then; once a watch is granted, the list takes it.
TEST(WidgetsFileList, AFolderThatCannotBeWatchedIsStillFollowed)
{
    quillock::test::TempDir dir;
    const QString shown = QString::fromStdString(dir / "shown");
    ASSERT_TRUE(QDir().mkpath(shown));
    Touch(shown + "/kept.txt");
    // Refuses watches for as long as an object of this type lives. The hook is shared by the whole
    // program, so it is taken out in the destructor, which also runs when a check leaves the block
    // early.
    struct NoWatches
    {
        NoWatches()
        {
            platform::SetFaultHook([](platform::FaultPoint point, const std::string&) {
                // A number other than 0 makes the operation fail with that error. ENOSPC is what
                // Linux reports when a user's inotify watches are used up; every other fault point
                // goes on as normal.
                return point == platform::FaultPoint::Watch ? ENOSPC : 0;
            });
        }
        ~NoWatches() { platform::SetFaultHook(nullptr); }
    };
    FileListBox list;
    {
        // It needs a name: a temporary would end with this statement and take the hook away before
        // SetDirectory asks for its watch.
        const NoWatches refused;
        list.SetDirectory(shown);
        EXPECT_TRUE(list.WatchedFolders().isEmpty());
        Touch(shown + "/new.txt");
        EXPECT_TRUE(QTest::qWaitFor([&] { return Names(list) == QStringList { "kept.txt", "new.txt" }; },
                                    quillock::test::EventWaitMs))
            << Names(list).join(QLatin1Char(' ')).toStdString();
        // Still no watch, so the new file was found by reading the folder again and not through a
        // watch granted in the meantime.
        EXPECT_TRUE(list.WatchedFolders().isEmpty());
    }
    // The hook is gone now. Nobody calls SetDirectory again, so the list itself has to try once
    // more for its watch.
    EXPECT_TRUE(QTest::qWaitFor([&] { return list.WatchedFolders() == QStringList { shown }; },
                                quillock::test::EventWaitMs));
    ASSERT_TRUE(QFile::remove(shown + "/new.txt"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return Names(list) == QStringList { "kept.txt" }; }, quillock::test::EventWaitMs));
}

TEST(WidgetsFileList, ABurstOfNewFilesRefreshesOnlyAFewTimesAndKeepsTheScrollPosition)
{
    quillock::test::TempDir dir;
    const QString folder = QString::fromStdString(dir / "");
    // The numbers are filled up with zeros to four digits, so that sorting by name is also sorting
    // by number: m0000.txt to m0199.txt.
    for (int i = 0; i < 200; ++i)
        Touch(folder + QStringLiteral("m%1.txt").arg(i, 4, 10, QLatin1Char('0')));
    FileListBox list;
    // Far too low for 200 rows, so there is something to scroll; the list is shown so that it has
    // a real layout to scroll in.
    list.resize(200, 150);
    list.show();
    list.SetDirectory(QDir::cleanPath(folder));
    ASSERT_EQ(list.count(), 200);
    const QString topName = QStringLiteral("m0100.txt");
    list.scrollToItem(list.findItems(topName, Qt::MatchExactly).first(), QAbstractItemView::PositionAtTop);
    // If the view had not moved, the check at the end would say nothing about keeping its place.
    ASSERT_GT(list.verticalScrollBar()->value(), 0);

    // Set up after the first reading of the folder, so that only refreshes caused by the burst are
    // counted.
    QSignalSpy refreshed(&list, &FileListBox::refreshedFromFolder);
    // Names sorting before the shown ones: without care the view would slide down by a thousand rows.
    for (int i = 0; i < 1000; ++i)
        Touch(folder + QStringLiteral("a%1.txt").arg(i, 4, 10, QLatin1Char('0')));
    ASSERT_TRUE(QTest::qWaitFor([&] { return list.count() == 1200; }, quillock::test::EventWaitMs)) << list.count();
    // At least one refresh must have come, but far fewer than the 1000 files: changes that follow
    // closely are gathered and read together.
    EXPECT_GE(refreshed.count(), 1);
    EXPECT_LE(refreshed.count(), 5) << "the burst was not taken together";
    // itemAt expects viewport coordinates; the one pixel each way steps off the border of the row.
    // The file moves from row 100 to row 1100 and must still be the one at the top.
    QListWidgetItem* top = list.itemAt(list.viewport()->rect().topLeft() + QPoint(1, 1));
    ASSERT_NE(top, nullptr);
    EXPECT_EQ(top->text(), topName);
}

TEST(WidgetsFileList, AfterSwitchingFoldersOnlyTheNewFolderIsWatched)
{
    quillock::test::TempDir dir;
    const QString first = QString::fromStdString(dir / "first");
    const QString second = QString::fromStdString(dir / "second");
    ASSERT_TRUE(QDir().mkpath(first));
    ASSERT_TRUE(QDir().mkpath(second));
    Touch(second + "/kept.txt");
    FileListBox list;
    list.SetDirectory(first);
    EXPECT_EQ(list.WatchedFolders(), QStringList { first });
    list.SetDirectory(second);
    EXPECT_EQ(list.WatchedFolders(), QStringList { second });
    // kept.txt is the one file in the second folder so far, hence row 0.
    list.item(0)->setSelected(true);

    QSignalSpy refreshed(&list, &FileListBox::refreshedFromFolder);
    // A change in the shown folder comes through...
    Touch(second + "/new.txt");
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return Names(list) == QStringList { "kept.txt", "new.txt" };
        },
        quillock::test::EventWaitMs))
        << Names(list).join(QLatin1Char(' ')).toStdString();
    EXPECT_EQ(list.SelectedNames(), QStringList { "kept.txt" });
    // One new file gives exactly one refresh. With the count settled, a further signal below can
    // only come from the old folder.
    ASSERT_EQ(refreshed.count(), 1);
    // ...and one in the old folder, made once the list is quiet, brings no refresh.
    Touch(first + "/elsewhere.txt");
    // wait() returns false when the time passes without a signal, which is the good outcome here.
    // Three times the delay leaves room for a refresh that had been started to come through.
    EXPECT_FALSE(refreshed.wait(3 * FileListBox::RefreshDelayMs)) << "the old folder's change refreshed the list";
    EXPECT_EQ(Names(list), (QStringList { "kept.txt", "new.txt" }));
}

#include "WidgetsTest.moc"
