/*
 * Types into a real editor and checks when the slash menu opens, filters, moves its selection,
 * performs a command or closes. The slash and the query are typed into the document itself, and
 * the query follows the caret there. A confirmed command removes them, while closing the menu
 * leaves them as text. The menu answers keys while the view keeps the focus, so the tests look at
 * the menu's state as well as at the text or Markdown.
 */
#include "EditorView/Widgets/SlashCanvas.h"
#include "EditorView/Widgets/SlashListView.h"
#include "WidgetsFixture.h"

#include <QScrollArea>
#include <QScrollBar>

namespace wendroft::test {
namespace {

using SlashMenuControllerTest = WidgetsFixture;

// An application-wide filter installed before any menu opens, as the main menu's shortcut router
// is: it takes every Control-N.
class ShortcutThief : public QObject
{
public:
    // Qt runs the most recently installed filter first. The thief has to exist before the menu
    // opens, so that a filter added on opening comes ahead of it.
    ShortcutThief() { qApp->installEventFilter(this); }
    ~ShortcutThief() override { qApp->removeEventFilter(this); }
    int taken = 0;

protected:
    // Only a press of N with exactly Control is swallowed; Control-Shift-N and key releases go on
    // to their receiver.
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress)
            return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() != Qt::Key_N || key->modifiers() != Qt::ControlModifier)
            return false;
        ++taken;
        return true;
    }
};

TEST_F(SlashMenuControllerTest, SlashOpensTheMenuOnlyWhereAnInlineBlockAllowsIt)
{
    struct Case
    {
        const char* name;
        const char* markdown;
        const char* before; // the "/" follows the first occurrence of this text
        bool opens;
    };
    const Case cases[] = {
        { "after a letter", "a/b\n", "a", false },
        { "after a space", "a /b\n", "a ", true },
        { "after a tab", "a\t/b\n", "a\t", true },
        { "at the paragraph's start", "/b\n", "", true },
        { "after an emoji", "x\xF0\x9F\x98\x80/b\n", "\xF0\x9F\x98\x80", false },
        { "in a heading", "# Title /b\n", "Title ", true },
        { "in a list item", "- item /b\n", "item ", true },
        { "in a quote", "> quoted /b\n", "quoted ", true },
        { "in a callout", "> [!NOTE]\n> noted /b\n", "noted ", true },
        { "in a code block", "```\nx /b\n```\n", "x ", false },
        { "in a table cell", "| a | b |\n|---|---|\n| c /d | e |\n", "c ", false },
        { "in an HTML block", "<div>\nx /b\n</div>\n", "x ", false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        load(QString::fromUtf8(c.markdown));
        const QString before = QString::fromUtf8(c.before);
        // The offset is in UTF-16 units of the editor's text, not in bytes of the Markdown. In the
        // emoji case the match is at 1 and is 2 units long, so the slash is at 3; an empty text
        // means offset 0.
        const int slash = before.isEmpty() ? 0 : int(text().indexOf(before)) + int(before.size());
        // Guards the offset: on another character the check below would prove nothing.
        ASSERT_EQ(text().at(slash), u'/');
        EXPECT_EQ(SlashMenuController::shouldTrigger(*view, slash), c.opens);
    }
}

TEST_F(SlashMenuControllerTest, SlashAfterAHardLineBreakOrOnADividerFollowsItsBlock)
{
    load(QStringLiteral("line\n\n---\n"));
    // Offset 4 is the end of "line". The slash then comes first on a new line inside the same
    // paragraph, where it opens the menu as at a paragraph's start.
    caretAt(QStringLiteral("line"), 4);
    view->insertLineBreak();
    type(QStringLiteral("/"));
    EXPECT_TRUE(slashMenuIsOpen());
    // Takes the first newline after "line" as the paragraph's end and the next index as the
    // divider, which holds only while the hard break is stored as some other character.
    const int divider = int(text().indexOf(u'\n', text().indexOf(QStringLiteral("line")))) + 1;
    EXPECT_FALSE(SlashMenuController::shouldTrigger(*view, divider));
    // One past the last character: no slash is there, so the answer must be false rather than a
    // read out of range.
    EXPECT_FALSE(SlashMenuController::shouldTrigger(*view, int(text().size())));
}

TEST_F(SlashMenuControllerTest, TypingFiltersAndReturnPerformsTheCommand)
{
    load(QStringLiteral("Hello\n"));
    caretAtEnd();
    type(QStringLiteral(" /"));
    ASSERT_TRUE(slashMenuIsOpen());
    EXPECT_EQ(slashMenu()->items().size(), 25u);
    EXPECT_TRUE(slashMenu()->panel().isVisible());
    type(QStringLiteral("h2"));
    ASSERT_TRUE(slashMenuIsOpen());
    EXPECT_EQ(slashMenu()->query(), QStringLiteral("h2"));
    EXPECT_EQ(slashMenu()->items().front().id, QStringLiteral("h2"));
    press(Qt::Key_Return);
    EXPECT_FALSE(slashMenuIsOpen());
    EXPECT_FALSE(slashMenu()->panel().isVisible());
    // The slash, the query and the space typed before them are gone, and the paragraph has become
    // a heading.
    EXPECT_EQ(markdown(), QStringLiteral("## Hello\n"));
    EXPECT_TRUE(view->hasFocus());
}

TEST_F(SlashMenuControllerTest, OneUndoRestoresTheSlashAndQuery)
{
    load(QStringLiteral("Hello\n"));
    caretAtEnd();
    type(QStringLiteral(" /quote"));
    press(Qt::Key_Return);
    ASSERT_EQ(markdown(), QStringLiteral("> Hello\n"));
    // Removing the query and changing the block form one undo step, so a single undo brings back
    // both.
    view->undo();
    EXPECT_EQ(markdown(), QStringLiteral("Hello /quote\n"));
    EXPECT_EQ(text(), QStringLiteral("Hello /quote\n"));
}

TEST_F(SlashMenuControllerTest, ASpaceBeforeTheSlashGoesOnlyAtTheParagraphsEnd)
{
    struct Case
    {
        const char* name;
        const char* caretAfter;
        const char* expected;
    };
    // The first case types " /quote" at the end, and the typed space goes with the query. The
    // second types "/quote" after "Hello ", where the space still parts two words and has to stay.
    const Case cases[] = {
        { "at the end", "Hello world", "> Hello world\n" },
        { "in the middle", "Hello ", "> Hello world\n" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        load(QStringLiteral("Hello world\n"));
        const QString after = QString::fromLatin1(c.caretAfter);
        caretAt(after, int(after.size()));
        type(QString::fromLatin1(after.endsWith(u' ') ? "/quote" : " /quote"));
        ASSERT_TRUE(slashMenuIsOpen());
        press(Qt::Key_Return);
        EXPECT_EQ(markdown(), QString::fromLatin1(c.expected));
    }
}

TEST_F(SlashMenuControllerTest, KeysMoveConfirmCloseOrPassThrough)
{
    struct Case
    {
        const char* name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        bool open;
        int selected; // while open
        const char* text;
    };
    // The menu opens on row 0 of 25, so Down gives 1 and Up wraps to 24. Confirming row 0, the
    // text command, leaves a plain paragraph without the slash; a key that only closes leaves
    // "Hello /".
    const Case cases[] = {
        { "Down", Qt::Key_Down, Qt::NoModifier, true, 1, "Hello /\n" },
        { "Up wraps to the last row", Qt::Key_Up, Qt::NoModifier, true, 24, "Hello /\n" },
        { "Control-N", Qt::Key_N, Qt::ControlModifier, true, 1, "Hello /\n" },
        { "Control-P", Qt::Key_P, Qt::ControlModifier, true, 24, "Hello /\n" },
        { "Escape", Qt::Key_Escape, Qt::NoModifier, false, 0, "Hello /\n" },
        { "Return", Qt::Key_Return, Qt::NoModifier, false, 0, "Hello\n" },
        { "keypad Enter", Qt::Key_Enter, Qt::KeypadModifier, false, 0, "Hello\n" },
        { "Tab", Qt::Key_Tab, Qt::NoModifier, false, 0, "Hello\n" },
        { "Shift-Return confirms", Qt::Key_Return, Qt::ShiftModifier, false, 0, "Hello\n" },
        { "Shift-Up is the text's", Qt::Key_Up, Qt::ShiftModifier, false, 0, "Hello /\n" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Loaded again for each case, because several of the keys close the menu or change the
        // text.
        load(QStringLiteral("Hello\n"));
        caretAtEnd();
        type(QStringLiteral(" /"));
        ASSERT_TRUE(slashMenuIsOpen());
        press(c.key, c.modifiers);
        EXPECT_EQ(slashMenuIsOpen(), c.open);
        if (c.open) {
            EXPECT_EQ(slashMenu()->selectedIndex(), c.selected);
        }
        EXPECT_EQ(text(), QString::fromLatin1(c.text));
    }
}

TEST_F(SlashMenuControllerTest, ReturnWithControlOrAltClosesAndGoesToTheText)
{
    for (const Qt::KeyboardModifier modifier : { Qt::ControlModifier, Qt::AltModifier }) {
        SCOPED_TRACE(int(modifier));
        load(QStringLiteral("Hello\n"));
        caretAtEnd();
        type(QStringLiteral(" /"));
        ASSERT_TRUE(slashMenuIsOpen());
        press(Qt::Key_Return, modifier);
        EXPECT_FALSE(slashMenuIsOpen());
        // Only the start is compared; what the key adds after the slash is not fixed here.
        EXPECT_TRUE(text().startsWith(QStringLiteral("Hello /")));
    }
}

TEST_F(SlashMenuControllerTest, MenuKeysComeBeforeTheApplicationsShortcuts)
{
    ShortcutThief thief;
    load(QStringLiteral("Hello\n"));
    caretAtEnd();
    type(QStringLiteral(" /"));
    ASSERT_TRUE(slashMenuIsOpen());
    press(Qt::Key_N, Qt::ControlModifier);
    EXPECT_EQ(slashMenu()->selectedIndex(), 1);
    EXPECT_EQ(thief.taken, 0);
    // Once Escape has closed the menu, the same key reaches the application's filter again.
    press(Qt::Key_Escape);
    press(Qt::Key_N, Qt::ControlModifier);
    EXPECT_EQ(thief.taken, 1);
}

TEST_F(SlashMenuControllerTest, GivesUpOnTheThirdCharacterPastTheLastMatch)
{
    load(QStringLiteral("Hello\n"));
    caretAtEnd();
    // q still matches a row, so the misses count from there: qz and qzz keep an empty menu open,
    // and qzzz closes it.
    type(QStringLiteral(" /q"));
    ASSERT_FALSE(slashMenu()->items().empty());
    type(QStringLiteral("zz"));
    EXPECT_TRUE(slashMenuIsOpen());
    EXPECT_TRUE(slashMenu()->items().empty());
    press(Qt::Key_Return); // nothing to choose: closes and lets the key through
    EXPECT_FALSE(slashMenuIsOpen());

    load(QStringLiteral("Hello\n"));
    caretAtEnd();
    type(QStringLiteral(" /qzz"));
    ASSERT_TRUE(slashMenuIsOpen());
    type(QStringLiteral("z"));
    EXPECT_FALSE(slashMenuIsOpen());
    EXPECT_EQ(text(), QStringLiteral("Hello /qzzz\n"));
}

TEST_F(SlashMenuControllerTest, CaretAndSelectionChangesShortenTheQueryOrClose)
{
    enum class Act { Left, BackspaceOverSlash, ShiftLeft, ClickBeforeSlash };
    struct Case
    {
        const char* name;
        Act act;
        bool open;
        const char* query;
    };
    const Case cases[] = {
        { "Left", Act::Left, true, "q" },
        { "Backspace over the slash", Act::BackspaceOverSlash, false, "" },
        { "Shift-Left selects", Act::ShiftLeft, false, "" },
        { "a click before the slash", Act::ClickBeforeSlash, false, "" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        load(QStringLiteral("Hello\n"));
        caretAtEnd();
        type(QStringLiteral(" /qu"));
        ASSERT_TRUE(slashMenuIsOpen());
        switch (c.act) {
        case Act::Left:
            // The query ends at the caret: stepping back over u leaves q, though the text keeps
            // "/qu".
            press(Qt::Key_Left);
            break;
        case Act::BackspaceOverSlash:
            // Three presses take u, q and then the slash itself.
            for (int i = 0; i < 3; ++i)
                press(Qt::Key_Backspace);
            break;
        case Act::ShiftLeft:
            press(Qt::Key_Left, Qt::ShiftModifier);
            break;
        case Act::ClickBeforeSlash:
            QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, pointAt(TextRange { 0, 1 }));
            break;
        }
        EXPECT_EQ(slashMenuIsOpen(), c.open);
        if (c.open) {
            EXPECT_EQ(slashMenu()->query(), QString::fromLatin1(c.query));
        }
    }
}

TEST_F(SlashMenuControllerTest, ClickingARowPerformsItAndKeepsTheFocusInTheText)
{
    load(QStringLiteral("Hello\n"));
    caretAtEnd();
    type(QStringLiteral(" /"));
    ASSERT_TRUE(slashMenuIsOpen());
    SlashCanvas& canvas = slashMenu()->list().canvas();
    // Row 1 is h1 in catalog order. The rectangle is in the canvas's own coordinates, so it serves
    // for the mouse events without mapping.
    const QPoint h1 = SlashListView::rowRect(1, canvas.width()).center();
    QTest::mouseMove(&canvas, h1);
    QTest::mouseClick(&canvas, Qt::LeftButton, {}, h1);
    EXPECT_EQ(markdown(), QStringLiteral("# Hello\n"));
    EXPECT_TRUE(view->hasFocus());
}

TEST_F(SlashMenuControllerTest, MoreThanNineMatchesScrollTheSelectedRowIntoView)
{
    load(QStringLiteral("Hello\n"));
    caretAtEnd();
    type(QStringLiteral(" /"));
    ASSERT_TRUE(slashMenuIsOpen());
    // The sum is 318 pixels. With 25 rows the panel stops at this height and the rest scrolls.
    EXPECT_EQ(slashMenu()->panel().height(), 9 * 34 + 12);
    QScrollArea& scroll = slashMenu()->list().scrollArea();
    EXPECT_EQ(scroll.verticalScrollBar()->value(), 0);
    press(Qt::Key_Up);
    // The row's rectangle and the scroll value are both measured from the canvas's top, so the row
    // is in view when it lies between top and top plus the viewport's height.
    const QRect last = SlashListView::rowRect(24, slashMenu()->list().canvas().width());
    const int top = scroll.verticalScrollBar()->value();
    EXPECT_GT(top, 0);
    EXPECT_GE(last.top(), top);
    EXPECT_LE(last.bottom(), top + scroll.viewport()->height());
}

TEST_F(SlashMenuControllerTest, PanelHangsBelowTheSlashOrAboveItNearTheBottom)
{
    QString lines;
    // Long enough to outgrow the view, which the panel above the slash and the scrolling at the
    // end both need.
    for (int i = 0; i < 80; ++i)
        lines += QStringLiteral("line %1\n\n").arg(i);
    load(lines);
    QWidget* host = view->window();
    // Computed anew at each call, since the slash moves with scrolling. It is mapped into the
    // window's coordinates to compare with the panel's geometry.
    const auto slashRect = [&] {
        const QRectF rect = view->textGeometry().viewRect({ slashMenu()->triggerLocation(), 1 });
        return QRect(view->viewport()->mapTo(host, rect.topLeft().toPoint()), rect.size().toSize());
    };

    caretAt(QStringLiteral("line 0"), 6);
    type(QStringLiteral(" /"));
    ASSERT_TRUE(slashMenuIsOpen());
    EXPECT_GT(slashMenu()->panel().geometry().top(), slashRect().bottom());
    press(Qt::Key_Escape);

    // The last line wholly in view, near the window's bottom.
    int near = -1;
    for (int i = 0; i < 80; ++i) {
        const int at = int(text().indexOf(QStringLiteral("line %1\n").arg(i)));
        const QRectF rect = view->textGeometry().viewRect({ at, 1 });
        if (rect.bottom() < view->viewport()->height())
            near = i;
    }
    ASSERT_GT(near, 0);
    const QString needle = QStringLiteral("line %1\n").arg(near);
    caretAt(needle, int(needle.size()) - 1);
    type(QStringLiteral(" /"));
    ASSERT_TRUE(slashMenuIsOpen());
    EXPECT_LT(slashMenu()->panel().geometry().bottom(), slashRect().top());
    EXPECT_GE(slashMenu()->panel().geometry().left(), 8);

    // Scrolling carries the panel with the slash.
    const int before = slashMenu()->panel().geometry().top();
    // Raising the scroll value by 20 moves the text up by 20 pixels, and the panel has to follow
    // by the same amount.
    view->verticalScrollBar()->setValue(view->verticalScrollBar()->value() + 20);
    EXPECT_EQ(slashMenu()->panel().geometry().top(), before - 20);
}

TEST_F(SlashMenuControllerTest, AnotherWindowTakingActivationClosesTheMenu)
{
    load(QStringLiteral("Hello\n"));
    caretAtEnd();
    type(QStringLiteral(" /"));
    ASSERT_TRUE(slashMenuIsOpen());
    QWidget other;
    other.resize(200, 100);
    other.show();
    // Fatal, because without a real change of activation the checks below would say nothing.
    ASSERT_TRUE(takeActivation(&other));
    EXPECT_FALSE(slashMenuIsOpen());
    EXPECT_FALSE(slashMenu()->panel().isVisible());
}

} // namespace
} // namespace wendroft::test
