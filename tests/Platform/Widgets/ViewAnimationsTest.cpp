/*
 * Checks the fade, glide and panel-showing helpers: where a view starts, where it ends, and what
 * is left behind. The running animation is found as a direct child of the view it moves, and a
 * view counts as settled once that child is gone. Start values are read before the event loop runs
 * again, end values after settles(). Reduce Motion is a stored user setting, so it is set before
 * each test and removed afterwards.
 */
#include "Platform/Widgets/ViewAnimations.h"

#include "Support/Accessibility.h"
#include "Support/Drain.h"

#include <QAbstractAnimation>
#include <QGraphicsDropShadowEffect>
#include <QGraphicsOpacityEffect>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

namespace wendroft {
namespace {

// A window carries its opacity itself, while a child widget can only be faded through a graphics
// effect. A child without an opacity effect counts as fully opaque.
qreal shownOpacity(const QWidget& view)
{
    if (view.isWindow())
        return view.windowOpacity();
    const auto* effect = qobject_cast<QGraphicsOpacityEffect*>(view.graphicsEffect());
    return effect ? effect->opacity() : 1.0;
}

bool animating(const QWidget& view)
{
    // Only direct children count, so an animation of a nested widget does not make its parent look
    // busy. A finished animation that has not been deleted still counts.
    return !view.findChildren<QAbstractAnimation*>(Qt::FindDirectChildrenOnly).isEmpty();
}

bool settles(const QWidget& view)
{
    return QTest::qWaitFor([&] { return !animating(view); }, 2000);
}

// A shown window with one child view; Reduce Motion as each test sets it.
class ViewAnimations : public ::testing::Test
{
protected:
    void SetUp() override
    {
        setReduceMotion(false);
        m_window.resize(400, 300);
        m_view = new QWidget(&m_window);
        m_view->setGeometry(10, 10, 50, 20);
        m_window.show();
    }
    // The setting lives in the shared defaults and would otherwise carry over into later tests.
    void TearDown() override { UserDefaults::standard().remove(Settings::kReduceMotion.key); }

    static void setReduceMotion(bool on)
    {
        UserDefaults::standard().setValue(Settings::kReduceMotion.key, on);
    }

    QWidget m_window;
    QWidget* m_view = nullptr;
};

TEST_F(ViewAnimations, ReduceMotionShowsEverythingAtOnce)
{
    setReduceMotion(true);
    fadeIn(*m_view);
    EXPECT_EQ(shownOpacity(*m_view), 1.0);

    glide(*m_view, QRect(100, 80, 60, 30));
    EXPECT_EQ(m_view->geometry(), QRect(100, 80, 60, 30));

    QWidget panel;
    // Starts well below 1, so the check that follows proves the opacity was set and not merely
    // left alone.
    panel.setWindowOpacity(0.3);
    showAsChildOf(panel, m_window);
    EXPECT_TRUE(panel.isVisible());
    EXPECT_EQ(panel.windowOpacity(), 1.0);

    EXPECT_FALSE(animating(*m_view));
    EXPECT_FALSE(animating(panel));
}

TEST_F(ViewAnimations, FadeInStartsTransparentAndEndsWithoutAnEffect)
{
    fadeIn(*m_view);
    EXPECT_LT(shownOpacity(*m_view), 0.1);
    ASSERT_TRUE(settles(*m_view));
    // The opacity effect is needed only during the fade and must be gone afterwards.
    EXPECT_EQ(m_view->graphicsEffect(), nullptr);

    // A widget holds one graphics effect at a time, and setting another deletes the first, so a
    // fade would destroy the shadow.
    auto* shadow = new QGraphicsDropShadowEffect;
    m_view->setGraphicsEffect(shadow);
    fadeIn(*m_view); // cannot fade without dropping the shadow: left alone
    EXPECT_EQ(m_view->graphicsEffect(), shadow);
    EXPECT_FALSE(animating(*m_view));
}

TEST_F(ViewAnimations, GlideSetsTheSizeAtOnceAndSlidesToThePosition)
{
    glide(*m_view, QRect(200, 150, 80, 40));
    EXPECT_EQ(m_view->size(), QSize(80, 40));
    // Only the position is animated: right after the call the view has its new size at its old
    // place.
    EXPECT_EQ(m_view->pos(), QPoint(10, 10));
    ASSERT_TRUE(settles(*m_view));
    EXPECT_EQ(m_view->geometry(), QRect(200, 150, 80, 40));
}

TEST_F(ViewAnimations, GlideDuringAGlideStartsWhereTheViewIsShown)
{
    // Only x changes, from 10 to 310, so the position partway can be checked on that axis alone.
    glide(*m_view, QRect(310, 10, 50, 20));
    auto* running = m_view->findChild<QAbstractAnimation*>();
    ASSERT_NE(running, nullptr);
    running->pause(); // hold it half way, whatever the machine's speed
    running->setCurrentTime(60);
    const QPoint midway = m_view->pos();
    ASSERT_GT(midway.x(), 10);
    ASSERT_LT(midway.x(), 310);

    glide(*m_view, QRect(10, 210, 50, 20));
    // The second glide takes over from the shown position, neither jumping on to x = 310 nor back
    // to the start.
    EXPECT_EQ(m_view->pos(), midway);
    ASSERT_TRUE(settles(*m_view));
    EXPECT_EQ(m_view->pos(), QPoint(10, 210));
}

TEST_F(ViewAnimations, HiddenPanelBecomesAWindowOfTheParentAndFadesIn)
{
    // Gets m_window as its parent below. As a local it is destroyed before the fixture's window,
    // so it leaves the parent's child list before the window deletes its children.
    QWidget panel;
    panel.resize(100, 50);
    showAsChildOf(panel, m_window);
    EXPECT_EQ(panel.parentWidget(), &m_window);
    EXPECT_TRUE(panel.isWindow());
    EXPECT_TRUE(panel.isVisible());
    EXPECT_LT(panel.windowOpacity(), 0.1);
    ASSERT_TRUE(settles(panel));
    EXPECT_EQ(panel.windowOpacity(), 1.0);
}

TEST_F(ViewAnimations, PanelWithAParentKeepsItAndAVisiblePanelKeepsItsOpacity)
{
    QWidget other;
    other.show();
    auto* overlay = new QWidget(&other);
    overlay->show();
    // Qt::Tool makes this a window of its own although it has a parent, so its opacity is the
    // window's.
    auto* dimmed = new QWidget(&m_window, Qt::Tool);
    dimmed->setWindowOpacity(0.5);
    dimmed->show();
    // Read back instead of assuming 0.5, since the stored value may be rounded.
    const qreal dimmedOpacity = dimmed->windowOpacity();

    showAsChildOf(*overlay, m_window);
    showAsChildOf(*dimmed, m_window);
    EXPECT_EQ(overlay->parentWidget(), &other);
    EXPECT_FALSE(animating(*overlay));
    EXPECT_FALSE(animating(*dimmed));
    ASSERT_TRUE(test::waitPastTimersOf(400)); // a fade's repair would come after 400 ms
    EXPECT_EQ(shownOpacity(*overlay), 1.0);
    EXPECT_EQ(dimmed->windowOpacity(), dimmedOpacity);
}

TEST_F(ViewAnimations, InterruptedFadeEndsAtFullOpacity)
{
    // Already a child of the window and not a window itself, so its fade uses a graphics effect.
    auto* overlay = new QWidget(&m_window);
    overlay->hide();
    showAsChildOf(*overlay, m_window);
    auto* fade = overlay->findChild<QAbstractAnimation*>();
    ASSERT_NE(fade, nullptr);
    // Stopping early leaves the view where the fade had got to, almost transparent. Full opacity
    // then has to come from a step that does not depend on the animation reaching its end.
    fade->stop();
    EXPECT_LT(shownOpacity(*overlay), 0.1);
    EXPECT_TRUE(QTest::qWaitFor([&] { return shownOpacity(*overlay) == 1.0; }, 1000));
    // The repair removes the effect as well, as a completed fade does.
    EXPECT_EQ(overlay->graphicsEffect(), nullptr);
}

} // namespace
} // namespace wendroft
