/*
 * Drives the floating toolbar through the selections, keys, mouse events and scrolling that make
 * it appear, move and hide. Most tests load Markdown, select some visible text and call show()
 * directly, which spares them the wait for the selection to settle. They then read the toolbar's
 * state or press its buttons and check the Markdown, the undo steps or the commands sent. Two
 * notions of showing are kept apart: isVisible() is the toolbar's own state, while panelShows()
 * tells whether its panel is on screen.
 */
#include "EditorView/Widgets/ToolbarButton.h"
#include "EditorView/Widgets/ToolbarView.h"
#include "Support/Localization.h"
#include "WidgetsFixture.h"

#include <QMenu>
#include <QScrollBar>

namespace wendroft::test {
namespace {

using FloatingToolbarControllerTest = WidgetsFixture;

TEST_F(FloatingToolbarControllerTest, OnlyInlineBlocksWithFormattableTextQualify)
{
    struct Case
    {
        const char* name;
        const char* markdown;
        const char* from;
        const char* to; // the selection runs from the start of from to the end of to
        bool eligible;
    };
    // A single block that cannot be formatted rules out the whole selection, wherever it lies: at
    // the end, as in the code block case, or in the middle, as with the divider.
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
        // The search for the end starts at from, so equal words select one occurrence. For "Hello
        // world" from is 0 and end is 6 + 5 = 11; for "code" twice the range is the one word.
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
    // Pending means that the selection qualifies but the panel is held back, so that it does not
    // flicker while further keys extend the selection.
    EXPECT_TRUE(toolbar()->isPending());
    EXPECT_FALSE(panelShows(toolbar()));
    EXPECT_TRUE(QTest::qWaitFor([&] { return panelShows(toolbar()); }));
    // The panel must not take the focus, or the key press below would no longer reach the editor.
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
    // An empty range gives the caret's place before the first letter, so the drag starts exactly
    // at the word.
    QTest::mousePress(surface, Qt::LeftButton, {},
        view->textGeometry().viewRect({ start, 0 }).center().toPoint());
    // "wonderful" has nine letters, so offset 8 is its last one.
    QTest::mouseMove(surface, pointAt(TextRange { start + 8, 1 }));
    ASSERT_FALSE(view->selectedRange().isEmpty());
    ASSERT_NE(toolbar(), nullptr);
    // While the button is held not even the delayed showing is under way; the release alone brings
    // the panel up.
    EXPECT_FALSE(toolbar()->isPending());
    EXPECT_FALSE(panelShows(toolbar()));
    // Released at the point of the last move, so the selection stays as the drag left it.
    QTest::mouseRelease(surface, Qt::LeftButton, {}, pointAt(TextRange { start + 8, 1 }));
    EXPECT_TRUE(panelShows(toolbar())); // no wait
}

TEST_F(FloatingToolbarControllerTest, TogglesShowTheStyleTheWholeSelectionShares)
{
    struct Case
    {
        const char* name;
        const char* markdown;
        const char* selected;
        InlineStyle style;
        bool linked;
    };
    // A toggle is on when each selected character has the style. "bold z" ends in plain text and
    // turns Bold off, and "one t" does the same for Link. Two neighbouring links count as linked
    // although their destinations differ.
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
        // The search runs over the visible text, not the Markdown: "x y z" is found although the
        // source has asterisks between the letters, and a line feed stands between two paragraphs.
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
    struct Case
    {
        const char* markdown;
        const char* selected;
        QString title;
    };
    // The localized title holds a placeholder for the level, so each use fills it in with arg().
    const QString heading = L(QStringLiteral("menu.format.heading"));
    // The innermost block gives the name: a list item inside a callout reads as a bullet. A
    // callout is written as a quote but gets its own title, and a table cell counts as a
    // paragraph.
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
    struct Case
    {
        const char* markdown;
        const char* selected;
        // Empty when the current block has a title that the menu does not offer, such as a level 5
        // heading or a callout.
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
        // Compares the titles of the offered choices with the current one, so the result can be
        // checked without opening the menu.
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
    // The reference is used again after the edit, so formatting has to keep the same button and
    // update its state in place.
    ToolbarButton& bold = toolbar()->bar().button(ToolbarAction::Bold);
    QTest::mouseClick(&bold, Qt::LeftButton);
    EXPECT_EQ(markdown(), QStringLiteral("Make **this** strong\n"));
    EXPECT_TRUE(bold.isOn());
    // Clicking a button leaves the focus in the editor, so typing can go on at once.
    EXPECT_TRUE(view->hasFocus());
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
        // This rectangle is in viewport coordinates and has to be mapped to the window before it
        // can be compared with the panel's geometry.
        const QRectF rect = view->textGeometry().viewRect(view->selectedRange());
        const QRect selection(
            view->viewport()->mapTo(window.get(), rect.topLeft().toPoint()), rect.size().toSize());
        const QRect panel = toolbar()->panel().geometry();
        if (line == 0)
            EXPECT_GT(panel.top(), selection.bottom());
        else
            EXPECT_LT(panel.bottom(), selection.top());
        // The selection starts near the left edge, so a panel placed by it could stick out; a
        // margin of 8 pixels must remain.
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
    // Scrolling away hides just the panel. The toolbar still counts as visible, which is how it
    // knows to return when the selection does.
    EXPECT_TRUE(toolbar()->isVisible());
    EXPECT_FALSE(panelShows(toolbar()));
    scroll->setValue(0);
    EXPECT_TRUE(panelShows(toolbar()));
}

// The menu a toolbar button popped up, once it shows.
QMenu* poppedUpMenu()
{
    QMenu* menu = nullptr;
    // The popup may need a turn of the event loop to appear, hence the wait. The cast yields null
    // both when there is no popup and when the popup is no menu, so either case keeps waiting
    // until the time runs out.
    const bool shown = QTest::qWaitFor([&] {
        menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        return menu != nullptr;
    });
    return shown ? menu : nullptr;
}

QAction* itemTitled(QMenu& menu, const QString& title)
{
    for (QAction* item : menu.actions()) {
        if (item->text() == title)
            return item;
    }
    return nullptr;
}

TEST_F(FloatingToolbarControllerTest, BlockMenuTurnsTheBlockIntoAnotherAsOneUndoStep)
{
    load(QStringLiteral("Plain words\n"));
    select(QStringLiteral("words"));
    ASSERT_NE(toolbar(), nullptr);
    toolbar()->show();
    QTest::mouseClick(&toolbar()->bar().blockButton(), Qt::LeftButton);
    QMenu* menu = poppedUpMenu();
    ASSERT_NE(menu, nullptr);
    QAction* paragraph = itemTitled(*menu, L(QStringLiteral("menu.format.paragraph")));
    ASSERT_NE(paragraph, nullptr);
    EXPECT_TRUE(paragraph->isChecked());
    const QString heading = L(QStringLiteral("menu.format.heading")).arg(2);
    QAction* item = itemTitled(*menu, heading);
    ASSERT_NE(item, nullptr);
    item->trigger();
    // trigger() runs the action but does not dismiss the menu as a click would, so the menu is
    // closed by hand.
    menu->close();
    EXPECT_EQ(markdown(), QStringLiteral("## Plain words\n"));
    // The button has to follow the edit without a new selection, since the block changed under the
    // same words.
    EXPECT_EQ(toolbar()->bar().blockButton().title(), heading);
    view->undo();
    EXPECT_EQ(markdown(), QStringLiteral("Plain words\n"));
}

TEST_F(FloatingToolbarControllerTest, AssistantItemsSendTheirPromptAlongTheCommandChain)
{
    std::vector<Command> sent;
    // Commands are recorded here instead of being carried out; the vector is captured by reference
    // and must outlive the sender.
    EditorWidgets::setCommandSender([&](const Command& command) {
        sent.push_back(command);
        return true;
    });
    // Resets the sender on each way out, including a failed ASSERT, which returns early. Declared
    // after the vector, it is destroyed first, so the sender is gone before what it refers to.
    struct Restore
    {
        ~Restore() { EditorWidgets::setCommandSender(nullptr); }
    } restore;
    load(QStringLiteral("Some words\n"));
    select(QStringLiteral("words"));
    ASSERT_NE(toolbar(), nullptr);
    toolbar()->show();
    QTest::mouseClick(&toolbar()->bar().button(ToolbarAction::Assistant), Qt::LeftButton);
    QMenu* menu = poppedUpMenu();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->actions().size(), 6); // ask, a separator and four prompts
    itemTitled(*menu, L(QStringLiteral("toolbar.ai.ask")))->trigger();
    itemTitled(*menu, L(QStringLiteral("toolbar.ai.shorten")))->trigger();
    menu->close();
    // Choosing an assistant item keeps the toolbar up, unlike the link button below.
    EXPECT_TRUE(toolbar()->isVisible());

    QTest::mouseClick(&toolbar()->bar().button(ToolbarAction::Link), Qt::LeftButton);
    EXPECT_FALSE(toolbar()->isVisible()); // out of the link popover's way

    // Two assistant items and the link button make three commands, kept in the order sent. The
    // count is asserted first because the lines below index the vector.
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[0].action, QByteArray("askAssistant:"));
    EXPECT_EQ(sent[1].action, QByteArray("sendAssistantPrompt:"));
    // The prompt's text travels with the command as its represented object, while the menu shows
    // only the short title.
    EXPECT_EQ(sent[1].representedObject.toString(), L(QStringLiteral("toolbar.ai.shorten.prompt")));
    EXPECT_EQ(sent[2].action, QByteArray("editLink:"));
}

TEST_F(FloatingToolbarControllerTest, ShowsNothingWhileAnotherWindowIsActive)
{
    load(QStringLiteral("Some words\n"));
    select(QStringLiteral("words"));
    QWidget other;
    other.resize(200, 100);
    other.show();
    ASSERT_TRUE(takeActivation(&other));
    ASSERT_NE(toolbar(), nullptr);
    // Even a direct call to show() is refused while the editor's window is not the active one.
    toolbar()->show();
    EXPECT_FALSE(toolbar()->isVisible());
    EXPECT_FALSE(panelShows(toolbar()));
}

} // namespace
} // namespace wendroft::test
