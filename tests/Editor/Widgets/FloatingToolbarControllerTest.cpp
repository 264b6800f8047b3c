/*
 * Drives the floating toolbar through a real editor view: the tests load Markdown, select part of
 * the displayed text, and check whether the toolbar qualifies, when it appears, what its buttons
 * show and where it sits. Selecting by keyboard or mouse exercises the timing, while tests about
 * content call show() directly and so skip the wait. The controller's isVisible() and the panel
 * actually being on screen are checked separately, because scrolling can make them differ. The
 * loading, selecting and key helpers come from WidgetsFixture.
 */
#include "Editor/Widgets/ToolbarButton.h"
#include "Editor/Widgets/ToolbarView.h"
#include "Support/Localization.h"
#include "WidgetsFixture.h"

#include <QScrollBar>

namespace wendroft::test {
namespace {

using FloatingToolbarControllerTest = WidgetsFixture;

TEST_F(FloatingToolbarControllerTest, OnlyInlineBlocksWithFormattableTextQualify)
{
    // Selections are given by their first and last words, so a case can run over several blocks.
    // One unsuitable block is enough to refuse the selection, even in the middle: the divider case
    // starts and ends in plain paragraphs.
    struct Case
    {
        const char* name;
        const char* markdown;
        const char* from;
        const char* to; // the selection runs from the start of from to the end of to
        bool eligible;
    };
    const Case cases[] = {
        { "a plain paragraph", "Hello world\n", "Hello", "world", true },
        { "heading, list item and table cell",
            "# Title\n\n- item\n\n| a | b |\n|---|---|\n| c | d |\n", "Title", "c", true },
        { "quote and callout", "> quoted\n\n> [!NOTE]\n> noted\n", "quoted", "noted", true },
        { "into a code block", "text\n\n```\ncode\n```\n", "text", "code", false },
        { "inside a code block", "```\ncode\n```\n", "code", "code", false },
        { "an HTML block", "<div>\nraw\n</div>\n", "raw", "raw", false },
        { "across a divider", "above\n\n---\n\nbelow\n", "above", "below", false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        load(QString::fromLatin1(c.markdown));
        const int from = int(text().indexOf(QString::fromLatin1(c.from)));
        const QString to = QString::fromLatin1(c.to);
        // The search for the end starts at the selection's start, so equal words, as in the case
        // inside a code block, select just that word. For "Hello world" the range runs from 0 to 6
        // + 5 = 11.
        const int end = int(text().indexOf(to, from)) + int(to.size());
        ASSERT_GE(from, 0);
        view->setSelectedRange({ from, end - from });
        ASSERT_NE(toolbar(), nullptr);
        EXPECT_EQ(toolbar()->isEligible(), c.eligible);
    }
}

TEST_F(FloatingToolbarControllerTest, KeyboardSelectionShowsOnceItSettles)
{
    load(QStringLiteral("Hello world\n"));
    caretAt(QStringLiteral("world"));
    press(Qt::Key_Right, Qt::ShiftModifier);
    press(Qt::Key_Right, Qt::ShiftModifier);
    ASSERT_NE(toolbar(), nullptr);
    // Directly after the key presses the toolbar is only scheduled. Checking both states before
    // any events are processed proves that the panel doesn't flash up during the selection.
    EXPECT_TRUE(toolbar()->isPending());
    EXPECT_FALSE(panelShows(toolbar()));
    // qWaitFor() keeps processing events until the condition holds or its timeout runs out, which
    // lets the pending show happen without a fixed sleep.
    EXPECT_TRUE(QTest::qWaitFor([&] { return panelShows(toolbar()); }));
    EXPECT_TRUE(view->hasFocus());
    press(Qt::Key_Right); // the caret alone hides it
    EXPECT_FALSE(toolbar()->isVisible());
    EXPECT_FALSE(panelShows(toolbar()));
}

TEST_F(FloatingToolbarControllerTest, MouseSelectionShowsOnReleaseAndHidesWhileHeld)
{
    load(QStringLiteral("Hello wonderful world\n"));
    const int start = int(text().indexOf(QStringLiteral("wonderful")));
    QWidget* surface = view->viewport();
    // The empty range at the word's start gives the caret position there, so the drag begins
    // before the first letter.
    QTest::mousePress(surface, Qt::LeftButton, {}, view->viewRect({ start, 0 }).center().toPoint());
    // "wonderful" has nine letters, so start + 8 is its last one. The button is still down here,
    // and the toolbar must be neither shown nor pending until it is released.
    QTest::mouseMove(surface, pointAt(TextRange { start + 8, 1 }));
    ASSERT_FALSE(view->selectedRange().isEmpty());
    ASSERT_NE(toolbar(), nullptr);
    EXPECT_FALSE(toolbar()->isPending());
    EXPECT_FALSE(panelShows(toolbar()));
    QTest::mouseRelease(surface, Qt::LeftButton, {}, pointAt(TextRange { start + 8, 1 }));
    EXPECT_TRUE(panelShows(toolbar())); // no wait
}

TEST_F(FloatingToolbarControllerTest, TogglesShowTheStyleTheWholeSelectionShares)
{
    // The selected text is what the view displays, without Markdown marks, and two paragraphs are
    // joined by one line feed. A style counts only if all of the selection has it: "x y z" is
    // italic throughout but bold only at y. Links follow the same rule, though their targets may
    // differ, as "onetwo" shows.
    struct Case
    {
        const char* name;
        const char* markdown;
        const char* selected;
        InlineStyle style;
        bool linked;
    };
    const Case cases[] = {
        { "bold throughout", "a **bold** z\n", "bold", InlineStyleFlag::Bold, false },
        { "bold on part", "a **bold** z\n", "bold z", InlineStyle(), false },
        { "bold and italic", "a ***both*** z\n", "both",
            InlineStyleFlag::Bold | InlineStyleFlag::Italic, false },
        { "italic across bold", "*x **y** z*\n", "x y z", InlineStyleFlag::Italic, false },
        { "two links", "[one](https://a.example)[two](https://b.example)\n", "onetwo",
            InlineStyle(), true },
        { "one unlinked character", "[one](https://a.example) two\n", "one t", InlineStyle(),
            false },
        { "across paragraphs", "**a** b\n\n**c**\n", "a b\nc", InlineStyle(), false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        load(QString::fromLatin1(c.markdown));
        select(QString::fromLatin1(c.selected));
        ASSERT_NE(toolbar(), nullptr);
        toolbar()->show();
        ASSERT_TRUE(toolbar()->isVisible());
        const ToolbarView& bar = toolbar()->bar();
        EXPECT_EQ(bar.button(ToolbarAction::Bold).isOn(), c.style.testFlag(InlineStyleFlag::Bold));
        EXPECT_EQ(
            bar.button(ToolbarAction::Italic).isOn(), c.style.testFlag(InlineStyleFlag::Italic));
        EXPECT_EQ(bar.button(ToolbarAction::Link).isOn(), c.linked);
    }
}

TEST_F(FloatingToolbarControllerTest, BlockButtonNamesTheBlockAtTheSelection)
{
    // The innermost block decides: a list item inside a callout is named as a bullet, and the
    // callout's name appears only for its own text. A table cell has no name of its own and counts
    // as a paragraph.
    struct Case
    {
        const char* markdown;
        const char* selected;
        QString title;
    };
    // The heading title holds a placeholder for the level, filled in per case with arg().
    const QString heading = L(QStringLiteral("menu.format.heading"));
    const Case cases[] = {
        { "## Two\n", "Two", heading.arg(2) },
        { "- item\n", "item", L(QStringLiteral("menu.format.bullet")) },
        { "1. item\n", "item", L(QStringLiteral("menu.format.ordered")) },
        { "- [x] done\n", "done", L(QStringLiteral("menu.format.task")) },
        { "> [!TIP]\n> - item\n", "item", L(QStringLiteral("menu.format.bullet")) },
        { "> [!TIP]\n> tip\n", "tip", L(QStringLiteral("menu.format.callout")) },
        { "> quoted\n", "quoted", L(QStringLiteral("menu.format.quote")) },
        { "| a | b |\n|---|---|\n| c | d |\n", "c", L(QStringLiteral("menu.format.paragraph")) },
        { "plain\n", "plain", L(QStringLiteral("menu.format.paragraph")) },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.markdown);
        load(QString::fromLatin1(c.markdown));
        select(QString::fromLatin1(c.selected));
        ASSERT_NE(toolbar(), nullptr);
        toolbar()->show();
        EXPECT_EQ(toolbar()->currentBlockTitle(), c.title);
        EXPECT_EQ(toolbar()->bar().blockButton().title(), c.title);
    }
}

TEST_F(FloatingToolbarControllerTest, BlockMenuChecksOnlyTheOfferedCurrentType)
{
    // An empty checked value means that the current block isn't among the choices offered, as for
    // a level 5 heading or a callout.
    struct Case
    {
        const char* markdown;
        const char* selected;
        std::optional<QString> checked;
    };
    const Case cases[] = {
        { "##### Five\n", "Five", std::nullopt },
        { "> [!NOTE]\n> noted\n", "noted", std::nullopt },
        { "- [ ] todo\n", "todo", L(QStringLiteral("menu.format.task")) },
        { "### Three\n", "Three", L(QStringLiteral("menu.format.heading")).arg(3) },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.markdown);
        load(QString::fromLatin1(c.markdown));
        select(QString::fromLatin1(c.selected));
        ASSERT_NE(toolbar(), nullptr);
        std::optional<QString> checked;
        // Finds the checked entry by comparing titles, so the choices and currentBlockTitle() must
        // build their titles in the same way. No match leaves the optional empty.
        for (const auto& choice : FloatingToolbarController::blockChoices()) {
            if (choice.title == toolbar()->currentBlockTitle())
                checked = choice.title;
        }
        EXPECT_EQ(checked, c.checked);
    }
}

TEST_F(FloatingToolbarControllerTest, PressingBoldFormatsTheSelectionAsOneUndoStep)
{
    load(QStringLiteral("Make this strong\n"));
    select(QStringLiteral("this"));
    ASSERT_NE(toolbar(), nullptr);
    toolbar()->show();
    ASSERT_TRUE(panelShows(toolbar()));
    ToolbarButton& bold = toolbar()->bar().button(ToolbarAction::Bold);
    QTest::mouseClick(&bold, Qt::LeftButton);
    EXPECT_EQ(markdown(), QStringLiteral("Make **this** strong\n"));
    EXPECT_TRUE(bold.isOn());
    // The click must leave the focus in the editor, so that typing can go on at once.
    EXPECT_TRUE(view->hasFocus());
    // A single undo has to remove both pairs of asterisks, which would fail if the opening and
    // closing marks were separate steps.
    view->undo();
    EXPECT_EQ(markdown(), QStringLiteral("Make this strong\n"));
}

TEST_F(FloatingToolbarControllerTest, SitsAboveTheSelectionOrBelowItAtTheWindowsTop)
{
    QString lines;
    for (int i = 0; i < 12; ++i)
        lines += QStringLiteral("line %1\n\n").arg(i);
    load(lines);
    for (const int line : { 0, 8 }) {
        SCOPED_TRACE(line);
        select(QStringLiteral("line %1").arg(line));
        ASSERT_NE(toolbar(), nullptr);
        toolbar()->show();
        // viewRect() is relative to the viewport, so its corner is mapped to the window before it
        // is compared with the panel's geometry.
        const QRectF rect = view->viewRect(view->selectedRange());
        const QRect selection(
            view->viewport()->mapTo(window.get(), rect.topLeft().toPoint()), rect.size().toSize());
        const QRect panel = toolbar()->panel().geometry();
        // QRect::bottom() is the last row inside the rectangle, top + height - 1, so the strict
        // comparisons mean that the panel and the selection share no row.
        if (line == 0)
            EXPECT_GT(panel.top(), selection.bottom());
        else
            EXPECT_LT(panel.bottom(), selection.top());
        EXPECT_GE(panel.left(), 8);
    }
}

TEST_F(FloatingToolbarControllerTest, ScrolledAwayTheToolbarWaitsHiddenAndComesBack)
{
    QString lines;
    for (int i = 0; i < 80; ++i)
        lines += QStringLiteral("line %1\n\n").arg(i);
    load(lines);
    select(QStringLiteral("line 5"));
    ASSERT_NE(toolbar(), nullptr);
    toolbar()->show();
    ASSERT_TRUE(panelShows(toolbar()));
    QScrollBar* scroll = view->verticalScrollBar();
    scroll->setValue(scroll->maximum());
    EXPECT_TRUE(toolbar()->isVisible());
    EXPECT_FALSE(panelShows(toolbar()));
    scroll->setValue(0);
    EXPECT_TRUE(panelShows(toolbar()));
}

} // namespace
} // namespace wendroft::test
