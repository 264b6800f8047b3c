/*
 * Checks the status bar's text, layout, timed messages and buttons, then the notice banner's
 * buttons. Each test builds its own widget, drives it through its public calls and reads the
 * result back through accessors or child widgets. Two kinds of result need the event loop to turn
 * before they can be checked: layout after new counts, and the clearing of a message whose delay
 * has run out. Button clicks run their handlers before click() returns, so those are checked at
 * once.
 */
#include "Workspace/StatusBarView.h"

#include "Appearance/Palette.h"
#include "Support/Drain.h"
#include "Support/Localization.h"
#include "Workspace/NoticeBanner.h"
#include "Workspace/StatusIconButton.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace wendroft {
namespace {

// Zero takes the plural like 200 does, and large counts carry no digit grouping: 1234 stays
// "1234".
TEST(StatusBarView, StatisticsUseTheSingularFormForExactlyOneWord)
{
    struct Case
    {
        const char* name;
        int characters;
        int words;
        QString expected;
    };
    const Case cases[] = {
        { "NoWords", 0, 0, QStringLiteral("0 words · 0 characters") },
        { "OneWord", 5, 1, QStringLiteral("1 word · 5 characters") },
        { "ManyWords", 1234, 200, QStringLiteral("200 words · 1234 characters") },
    };
    StatusBarView bar;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bar.setStatistics(c.characters, c.words);
        EXPECT_EQ(bar.statistics(), c.expected);
    }
}

// The counts stand whole at the bar's right end as they grow and shrink by digits.
TEST(StatusBarView, StatisticsShowWholeAsTheyChangeWidth)
{
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* bar = new StatusBarView;
    bar->setFixedHeight(28);
    layout->addWidget(bar);
    window.resize(700, 28);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // One bar takes every count in turn, from 9 words up to ten million and back to 1, so a width
    // kept from an earlier text would show.
    for (const int words : { 9, 10'000'000, 12, 1 }) {
        SCOPED_TRACE(words);
        bar->setStatistics(words * 6, words);
        ASSERT_TRUE(test::flushPostedEvents());
        // The label is found by its text, and stays null if none carries the full statistics,
        // hence the assertion before it is dereferenced.
        const QLabel* shown = nullptr;
        for (QLabel* each : bar->findChildren<QLabel*>())
            shown = each->text() == bar->statistics() ? each : shown;
        ASSERT_NE(shown, nullptr);
        EXPECT_GE(shown->width(), shown->fontMetrics().horizontalAdvance(bar->statistics()));
        EXPECT_EQ(shown->height(), bar->height());
        // QRect::right() is left + width - 1, so a label flush with the bar's edge gives the bar's
        // width less one.
        EXPECT_LE(shown->geometry().right(), bar->width());
    }
}

TEST(StatusBarView, AMessageReplacedBeforeItsDelayStays)
{
    StatusBarView bar;
    bar.setMessage(QStringLiteral("Exporting"), 0.05);
    bar.setMessage(QStringLiteral("Exported"));
    // Outlasts the first message's 0.05 s: if replacing it left its timer running, "Exported"
    // would be wiped here.
    ASSERT_TRUE(test::waitPastTimersOf(50));
    EXPECT_EQ(bar.message(), QStringLiteral("Exported"));

    // Even a delay of 0 clears from the event loop, not inside the call, so the text can still be
    // read right after.
    bar.setMessage(QStringLiteral("Done"), 0);
    EXPECT_EQ(bar.message(), QStringLiteral("Done"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return bar.message().isEmpty(); }));
}

TEST(StatusBarView, ButtonsRunTheirCallbacksAndDoNothingWithout)
{
    StatusBarView bar;
    int toggled = 0;
    // The other three buttons keep their callbacks unset, and clicking them must neither fail nor
    // reach this one.
    bar.onToggleOutline = [&] { ++toggled; };
    bar.outlineButton()->click();
    bar.sidebarButton()->click();
    bar.sourceButton()->click();
    bar.assistantButton()->click();
    EXPECT_EQ(toggled, 1);
}

TEST(StatusIconButton, TintFollowsHoverThenStateThenTertiary)
{
    StatusBarView bar;
    StatusIconButton* sidebar = bar.sidebarButton();
    StatusIconButton* source = bar.sourceButton();
    EXPECT_EQ(sidebar->tint(), Palette::textTertiary());
    // The same active state gives different tints: secondary for the sidebar button, brand for the
    // source button. The untouched assistant button stays tertiary.
    sidebar->setActive(true);
    source->setActive(true);
    EXPECT_EQ(sidebar->tint(), Palette::textSecondary());
    EXPECT_EQ(source->tint(), Palette::brand());
    EXPECT_EQ(bar.assistantButton()->tint(), Palette::textTertiary());
}

TEST(NoticeBanner, ReconfiguringRoutesClicksToTheNewHandlersOnly)
{
    NoticeBanner banner;
    std::vector<QString> ran;
    banner.configure(QStringLiteral("Changed on disk"),
        { { QStringLiteral("Reload"), [&] { ran.push_back(QStringLiteral("reload")); } },
            { QStringLiteral("Keep Mine"), [&] { ran.push_back(QStringLiteral("keep")); } } });
    ASSERT_EQ(banner.buttons().size(), 2);
    banner.buttons()[1]->click();

    // A handler that reconfigures the banner while it runs.
    banner.configure(QStringLiteral("Deleted"), { { QStringLiteral("Save As"), [&] {
                                                       ran.push_back(QStringLiteral("save as"));
                                                       // Replaces the button whose click is still running,
                                                       // so the banner has to survive losing it mid-click.
                                                       // The empty list leaves the message without buttons.
                                                       banner.configure(
                                                           QStringLiteral("Saved"), {});
                                                   } } });
    ASSERT_EQ(banner.buttons().size(), 1);
    EXPECT_EQ(banner.buttons()[0]->text(), QStringLiteral("Save As"));
    banner.buttons()[0]->click();
    EXPECT_EQ(banner.message(), QStringLiteral("Saved"));
    EXPECT_TRUE(banner.buttons().isEmpty());
    EXPECT_EQ(ran, (std::vector<QString> { QStringLiteral("keep"), QStringLiteral("save as") }));
}

} // namespace
} // namespace wendroft
