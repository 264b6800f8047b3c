/*
 * Checks where the tab strip places its tabs and plus button, and what it reports for mouse and
 * wheel input. The geometry is tested as a pure function of size, inset, tab count and offset,
 * from a table. The other tests use a fixture that sends made-up events straight to one strip and
 * logs its callbacks as strings, so that order and absence can be checked as well as content. In
 * those tests show() comes first, as it fills the strip and installs the callbacks; points are
 * then taken from the strip's current frames.
 */
#include "Workspace/TabStripView.h"

#include "Support/Localization.h"

#include <QApplication>
#include <QMouseEvent>
#include <QWheelEvent>

#include <gtest/gtest.h>

namespace wendroft {
namespace {

constexpr QSizeF kStrip(900, 34);

struct FramesCase
{
    const char* name;
    qreal width;
    qreal inset;
    int count;
    qreal requestedOffset;
    // With gaps of 2 between tabs, an equal share is (A - 2 * (count - 1)) / count, held within
    // 104 to 200. Five tabs in 854 get 169.2; two would get 426 and are cut to 200; six in 454
    // would get 74 and are raised to 104.
    qreal tabWidth; // of every tab, when there are tabs
    // Inset + 8 + the smaller of contentWidth and A + 4: the plus follows the last tab until the
    // tabs overflow, then stays put.
    qreal plusX;
    // The tabs and the gaps between them, with no gap after the last: 6 * 104 + 5 * 2 = 634.
    qreal contentWidth;
    // Held between 0 and contentWidth - A, or 0 when the tabs fit: 634 - 454 = 180.
    qreal offset;
};

// Viewport width A = width - inset - 46.
constexpr FramesCase kFramesCases[] = {
    { "NoTabsPutsThePlusRightOfTheMargin", 900, 0, 0, 0, 0, 12, 0, 0 },
    { "NoTabsKeepsClearOfTheInset", 900, 64, 0, 0, 0, 76, 0, 0 },
    { "FewTabsAreCappedAt200", 900, 0, 2, 0, 200, 8 + 402 + 4, 402, 0 },
    { "TabsShareTheViewport", 900, 0, 5, 0, (854 - 8) / 5.0, 8 + 854 + 4, 854, 0 },
    { "CrowdedTabsStayAt104AndPinThePlus", 500, 0, 6, 0, 104, 8 + 454 + 4, 634, 0 },
    { "OffsetIsClampedToTheOverflow", 500, 0, 6, 1000, 104, 8 + 454 + 4, 634, 180 },
    { "NegativeOffsetIsDrawnAsZero", 500, 0, 6, -5, 104, 8 + 454 + 4, 634, 0 },
    { "OffsetIsZeroWhenEverythingFits", 900, 0, 2, 50, 200, 8 + 402 + 4, 402, 0 },
};

TEST(TabStripView, FramesFollowTheWidthClampAndTheOffsetClamp)
{
    for (const FramesCase& c : kFramesCases) {
        SCOPED_TRACE(c.name);
        const TabStripView::Frames f
            = TabStripView::frames(QSizeF(c.width, 34), c.inset, c.count, c.requestedOffset);
        ASSERT_EQ(int(f.tabs.size()), c.count);
        EXPECT_DOUBLE_EQ(f.contentWidth, c.contentWidth);
        EXPECT_DOUBLE_EQ(f.offset, c.offset);
        EXPECT_DOUBLE_EQ(f.plus.x(), c.plusX);
        EXPECT_EQ(f.plus.size(), QSizeF(26, 26));
        // The 46 points outside the viewport are 8 on the left and 38 on the right; the right part
        // takes the gap of 4, the plus of 26 and a margin of 8.
        EXPECT_EQ(f.viewport, QRectF(c.inset + 8, 0, c.width - c.inset - 46, 34));
        for (int i = 0; i < c.count; ++i) {
            EXPECT_DOUBLE_EQ(f.tabs[size_t(i)].width(), c.tabWidth);
            // For the sixth tab at offset 180 this is 8 + 5 * 106 - 180 = 358, so it ends at 462,
            // exactly the viewport's right edge.
            EXPECT_DOUBLE_EQ(f.tabs[size_t(i)].x(), c.inset + 8 + i * (c.tabWidth + 2) - c.offset);
            EXPECT_EQ(f.tabs[size_t(i)].y(), 4);
            EXPECT_EQ(f.tabs[size_t(i)].height(), 30);
        }
    }
}

std::vector<TabStripView::Tab> namedTabs(int count)
{
    std::vector<TabStripView::Tab> tabs;
    for (int i = 0; i < count; ++i)
        tabs.push_back(
            { QStringLiteral("tab %1.md").arg(i), QStringLiteral("/docs/tab %1.md").arg(i) });
    return tabs;
}

class TabStrip : public ::testing::Test
{
protected:
    // Tab 0 starts out selected. A second call in one test reuses the same strip and leaves the
    // logged events in place.
    void show(int count, qreal width = kStrip.width())
    {
        m_strip.resize(int(width), int(kStrip.height()));
        m_strip.setTabs(namedTabs(count), 0);
        m_strip.onSelect = [this](int i) { m_events.push_back("select " + std::to_string(i)); };
        m_strip.onClose = [this](int i) { m_events.push_back("close " + std::to_string(i)); };
        m_strip.onNew = [this] { m_events.push_back("new"); };
        m_strip.onMove = [this](int from, int to) {
            m_events.push_back("move " + std::to_string(from) + " " + std::to_string(to));
        };
    }

    void mouse(QEvent::Type type, QPointF point, Qt::MouseButton button = Qt::LeftButton)
    {
        // Follows Qt's convention: buttons() no longer holds the button being released, and a move
        // names no button of its own but reports those still held. Without m_held a move after a
        // press would look like plain hovering.
        const Qt::MouseButtons held = type == QEvent::MouseButtonRelease
            ? Qt::NoButton
            : Qt::MouseButtons(type == QEvent::MouseMove ? m_held : button);
        if (type == QEvent::MouseButtonPress)
            m_held = button;
        if (type == QEvent::MouseButtonRelease)
            m_held = Qt::NoButton;
        QMouseEvent event(type, point, m_strip.mapToGlobal(point),
            type == QEvent::MouseMove ? Qt::NoButton : button, held, Qt::NoModifier);
        // Delivered before sendEvent() returns, so m_events is up to date on the next line.
        QApplication::sendEvent(&m_strip, &event);
    }

    void click(QPointF point, Qt::MouseButton button = Qt::LeftButton)
    {
        mouse(QEvent::MouseButtonPress, point, button);
        mouse(QEvent::MouseButtonRelease, point, button);
    }

    // Read anew at each call, so it follows scrolling and resizing. The index must be that of an
    // existing tab.
    QRectF tab(int index) const { return m_strip.frames().tabs[size_t(index)]; }
    // The close button's centre: 26 points from the tab's right edge, 8 from the top, 18 wide.
    QPointF closeCentre(int index) const { return { tab(index).right() - 17, 17 }; }

    TabStripView m_strip;
    std::vector<std::string> m_events;
    Qt::MouseButtons m_held = Qt::NoButton;
};

TEST_F(TabStrip, EnsureVisibleScrollsJustEnoughAndResetsWhenEverythingFits)
{
    show(6, 500); // 634 points of tabs in a 454-point viewport
    m_strip.ensureVisible(5);
    // Tab 5 ends at 634 in the content, and 634 - 454 = 180 brings just that edge into view.
    EXPECT_DOUBLE_EQ(m_strip.scrollOffset(), 180);
    // Tab 3 covers 318 to 422 of the content, within the visible 180 to 634.
    m_strip.ensureVisible(3); // already inside
    EXPECT_DOUBLE_EQ(m_strip.scrollOffset(), 180);
    m_strip.ensureVisible(0);
    EXPECT_DOUBLE_EQ(m_strip.scrollOffset(), 0);
    m_strip.ensureVisible(5);
    // An index past the last tab scrolls back to the start instead of keeping the 180.
    m_strip.ensureVisible(17);
    EXPECT_DOUBLE_EQ(m_strip.scrollOffset(), 0);

    show(2, 900);
    m_strip.ensureVisible(1);
    EXPECT_DOUBLE_EQ(m_strip.scrollOffset(), 0);
}

TEST_F(TabStrip, PressSelectsOnlyAnotherTab)
{
    show(3);
    // Tab 0 is already selected, so this click reports nothing.
    click(tab(0).center());
    click(tab(2).center());
    EXPECT_EQ(m_events, std::vector<std::string> { "select 2" });
}

TEST_F(TabStrip, DragStartsBeyondThreePointsAndReportsSlotsUpToTheEnds)
{
    show(3);
    // Near the left edge, well away from the close button at the right.
    const QPointF start(tab(0).left() + 20, 17);
    mouse(QEvent::MouseButtonPress, start);
    mouse(QEvent::MouseMove, start + QPointF(3, 0));
    EXPECT_FALSE(m_strip.isDragging());
    // The threshold is strict: exactly 3 points is still a click, 3.5 is a drag.
    mouse(QEvent::MouseMove, start + QPointF(3.5, 0));
    EXPECT_TRUE(m_strip.isDragging());
    EXPECT_TRUE(m_events.empty());

    // Far past the end means the last slot, giving "move 0 2"; going further stays in that slot
    // and adds nothing. The way back starts from the slot reached, not the original one, giving
    // "move 2 0", and the release adds no event.
    mouse(QEvent::MouseMove, start + QPointF(2000, 0));
    mouse(QEvent::MouseMove, start + QPointF(3000, 0));
    mouse(QEvent::MouseMove, start + QPointF(-2000, 0));
    mouse(QEvent::MouseButtonRelease, start + QPointF(-2000, 0));
    EXPECT_EQ(m_events, (std::vector<std::string> { "move 0 2", "move 2 0" }));
    EXPECT_FALSE(m_strip.isDragging());
}

TEST_F(TabStrip, CloseNeedsPressAndReleaseOnTheSameButton)
{
    show(3);
    click(closeCentre(0)); // the selected tab shows its button
    EXPECT_EQ(m_events, std::vector<std::string> { "close 0" });

    m_events.clear();
    mouse(QEvent::MouseButtonPress, closeCentre(0));
    mouse(QEvent::MouseMove, tab(0).center());
    mouse(QEvent::MouseButtonRelease, tab(0).center());
    EXPECT_TRUE(m_events.empty());

    // A press updates the hover first: the close area of a tab not hovered before still counts.
    mouse(QEvent::MouseButtonPress, closeCentre(1));
    // This travels a tab's pitch of 202 points, far beyond the drag threshold, yet a press that
    // began on a close button reports no move, no selection and no close.
    mouse(QEvent::MouseMove, closeCentre(2));
    mouse(QEvent::MouseButtonRelease, closeCentre(2));
    EXPECT_TRUE(m_events.empty());

    click(closeCentre(1));
    EXPECT_EQ(m_events, std::vector<std::string> { "close 1" });
}

TEST_F(TabStrip, MiddleClickClosesATabAndNothingElse)
{
    show(3);
    click(tab(1).center(), Qt::MiddleButton);
    // Empty space: the tabs end at 612 and the plus at 642, while this lands at 712.
    click(QPointF(tab(2).right() + 100, 17), Qt::MiddleButton);
    click(m_strip.frames().plus.center(), Qt::MiddleButton);
    EXPECT_EQ(m_events, std::vector<std::string> { "close 1" });
}

TEST_F(TabStrip, PlusMakesANewTabOnlyWhenReleasedOnIt)
{
    show(2);
    const QPointF plus = m_strip.frames().plus.center();
    click(plus);
    mouse(QEvent::MouseButtonPress, plus);
    // Letting go over a tab cancels the press and doesn't select that tab either.
    mouse(QEvent::MouseButtonRelease, tab(1).center());
    EXPECT_EQ(m_events, std::vector<std::string> { "new" });
}

TEST_F(TabStrip, ToolTipsShowPathsTitlesAndTheNewTabText)
{
    show(2);
    std::vector<TabStripView::Tab> tabs = namedTabs(2);
    // Without a path the tooltip falls back to the title.
    tabs[1].path.reset();
    m_strip.setTabs(tabs, 0);
    EXPECT_EQ(m_strip.toolTipAt(tab(0).center()), QStringLiteral("/docs/tab 0.md"));
    EXPECT_EQ(m_strip.toolTipAt(tab(1).center()), QStringLiteral("tab 1.md"));
    EXPECT_EQ(m_strip.toolTipAt(m_strip.frames().plus.center()), L(QStringLiteral("tab.new")));
    // Right of the plus, which ends at 440 here, there is nothing to describe.
    EXPECT_EQ(m_strip.toolTipAt(QPointF(880, 17)), QString());
}

TEST_F(TabStrip, WheelScrollsOnlyAnOverflowingStrip)
{
    const auto wheel = [this](int delta) {
        // Only the angle delta is set, as from a notched mouse wheel; a negative value scrolls
        // towards the later tabs.
        QWheelEvent event(QPointF(100, 17), m_strip.mapToGlobal(QPointF(100, 17)), QPoint(),
            QPoint(0, delta), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(&m_strip, &event);
        return event.isAccepted();
    };
    show(2);
    // Two tabs fit, so the event is left unaccepted.
    EXPECT_FALSE(wheel(-120));
    EXPECT_EQ(m_strip.scrollOffset(), 0);

    show(6, 500);
    EXPECT_TRUE(wheel(-120));
    EXPECT_GT(m_strip.scrollOffset(), 0);
    // More notches than the overflow needs, so the offset has to stop at 634 - 454 = 180.
    for (int i = 0; i < 20; ++i)
        wheel(-120);
    EXPECT_DOUBLE_EQ(m_strip.scrollOffset(), 180);
}

} // namespace
} // namespace wendroft
