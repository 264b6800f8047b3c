/*
 * Checks how formulas are created, opened, changed and removed in the Markdown view. In the text a
 * formula is a single object character, so tests find it by that character and work with its
 * index. Popover requests are collected in a list, and the tests call their callbacks in place of
 * a user. Two tests change the text between a request and its callback, which must then act on the
 * same formula or do nothing.
 */
#include "EditorView/InlineMath.h"
#include "EditorView/MarkdownTextView.h"

#include "BlockModel/AttributeKeys.h"
#include "BlockModel/MathAttachment.h"
#include "Platform/Text/TextAttachment.h"
#include "Platform/Text/TextAttributes.h"
#include "ViewFixture.h"

namespace wendroft {
namespace {

using test::ViewFixture;

// U+FFFC, the object replacement character. The documents loaded here hold at most one formula, so
// its index identifies it.
const QString kObject = QString(QChar(0xFFFC));

class MarkdownTextViewMath : public ViewFixture
{
protected:
    void SetUp() override
    {
        ViewFixture::SetUp();
        view->services.presentMathPopover
            = [this](const MathPopoverRequest& request) { requests.push_back(request); };
    }

    // A list and not just the latest request, so that a second popover for one action would show
    // up in its size.
    std::vector<MathPopoverRequest> requests;
};

TEST_F(MarkdownTextViewMath, BackspaceAndDeleteOpenAFormulaIntoItsSource)
{
    struct Case
    {
        const char* name;
        Qt::Key key;
        int caretOffset; // from the formula
        const char* text;
        int caret; // from the paragraph start
    };
    // "Area " puts the formula at 5. Backspace at 6 opens it and takes off the closing dollar
    // sign, leaving the caret at 9 after "Area $a^2"; Delete at 5 takes off the opening one and
    // the caret stays.
    const Case cases[] = {
        { "BackspaceAfter", Qt::Key_Backspace, 1, "Area $a^2 end\n", 9 },
        { "DeleteBefore", Qt::Key_Delete, 0, "Area a^2$ end\n", 5 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        load(QStringLiteral("Area $a^2$ end\n"));
        view->setSelection(TextSelection::caret(indexOf(kObject) + c.caretOffset));
        QTest::keyClick(view, c.key);
        EXPECT_EQ(text(), QString::fromUtf8(c.text));
        EXPECT_EQ(selection(), TextRange(c.caret, 0));
        // Opening the source and deleting the sign have to count as one undo step.
        EXPECT_EQ(undoCount(), 1);
        QTest::keyClicks(view, QStringLiteral("x"));
        EXPECT_EQ(view->typingStyle().stateAt(view->selectedRange()).style, InlineStyle());
    }
}

TEST_F(MarkdownTextViewMath, BackspaceWithoutAFormulaBeforeTheCaretExpandsNothing)
{
    load(QStringLiteral("$a$ text\n"));
    view->setSelection(TextSelection::caret(0));
    EXPECT_FALSE(view->math().expandBeforeCaret());
    // A selection over the formula and the space is no caret, so neither direction may expand.
    view->setSelectedRange({ 0, 2 });
    EXPECT_FALSE(view->math().expandBeforeCaret());
    EXPECT_FALSE(view->math().expandAfterCaret());
}

TEST_F(MarkdownTextViewMath, InsertOpensThePopoverAndCommitWritesOneFormula)
{
    load(QStringLiteral("Let x  plus y be\n"));
    select(QStringLiteral("x  plus y"));
    view->math().insert();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests.front().initial, MathAttachment::normalized(QStringLiteral("x  plus y")));
    EXPECT_FALSE(requests.front().hasExisting);
    requests.front().onCommit(QStringLiteral("x + y"));
    EXPECT_EQ(text(), QStringLiteral("Let ") + kObject + QStringLiteral(" be\n"));
    EXPECT_EQ(selection(), TextRange(5, 0));
    EXPECT_EQ(markdown(), QStringLiteral("Let $x + y$ be\n"));
}

TEST_F(MarkdownTextViewMath, InsertBeepsWhereNoFormulaCanGo)
{
    struct Case
    {
        const char* name;
        const char* markdown;
        const char* selected;
    };
    const Case cases[] = {
        { "CodeBlock", "```\ncode\n```\n", "code" },
        { "AcrossParagraphs", "one\n\ntwo\n", "one\ntwo" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        load(QString::fromUtf8(c.markdown));
        select(QString::fromUtf8(c.selected));
        view->math().insert();
        EXPECT_TRUE(requests.empty());
    }
}

TEST_F(MarkdownTextViewMath, ReturnOnASelectedFormulaEditsItAndCommitKeepsItsLook)
{
    load(QStringLiteral("# Title $a$ here\n"));
    const int formula = indexOf(kObject);
    // Read before the commit to compare with the new formula, which takes the same index because
    // each formula is one character.
    const AttributeValue font
        = controller->storage().text().attributes(formula).value(kFontAttribute);
    view->setSelectedRange({ formula, 1 });
    QTest::keyClick(view, Qt::Key_Return);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_TRUE(requests.front().hasExisting);
    EXPECT_EQ(requests.front().initial, QStringLiteral("a"));
    requests.front().onCommit(QStringLiteral("b"));
    EXPECT_EQ(markdown(), QStringLiteral("# Title $b$ here\n"));
    EXPECT_EQ(controller->storage().text().attributes(formula).value(kFontAttribute), font);
}

TEST_F(MarkdownTextViewMath, ConfirmingAnEmptyExistingFormulaRemovesIt)
{
    load(QStringLiteral("A $a$ b\n"));
    view->math().edit(indexOf(kObject));
    ASSERT_EQ(requests.size(), 1u);
    requests.front().onRemove();
    // Only the formula's character goes; the spaces on both sides stay, hence two in a row.
    EXPECT_EQ(markdown(), QStringLiteral("A  b\n"));
}

// The popover stays open while other edits happen; its commit must land on its own formula.
TEST_F(MarkdownTextViewMath, CommitFollowsEditsMadeWhileThePopoverIsOpen)
{
    struct Case
    {
        const char* name;
        std::function<void(MarkdownTextView&, const QString&)> edit;
        const char* expected;
    };
    // The formula starts at 4. "New " moves it to 8, text after it leaves it at 4, and in the last
    // case it is replaced by "z", so the commit has nothing to write to.
    const Case cases[] = {
        { "TextInsertedBefore",
            [](MarkdownTextView& view, const QString&) {
                view.setSelection(TextSelection::caret(0));
                view.insertText(QStringLiteral("New "));
            },
            "New One $b$ two\n" },
        { "TextInsertedAfter",
            [](MarkdownTextView& view, const QString& text) {
                view.setSelection(TextSelection::caret(int(text.indexOf(QStringLiteral("two")))));
                view.insertText(QStringLiteral("and "));
            },
            "One $b$ and two\n" },
        { "FormulaDeletedMeanwhile",
            [](MarkdownTextView& view, const QString& text) {
                view.setSelectedRange({ int(text.indexOf(QChar(0xFFFC))), 1 });
                view.insertText(QStringLiteral("z"));
            },
            "One z two\n" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The checks below use the size and the first entry, so requests of the previous case must
        // be gone.
        requests.clear();
        load(QStringLiteral("One $a$ two\n"));
        view->math().edit(indexOf(kObject));
        ASSERT_EQ(requests.size(), 1u);
        c.edit(*view, text());
        requests.front().onCommit(QStringLiteral("b"));
        EXPECT_EQ(markdown(), QString::fromUtf8(c.expected));
    }
}

TEST_F(MarkdownTextViewMath, RemoveAfterTheTextChangedNeverDeletesOtherText)
{
    load(QStringLiteral("One $a$ two\n"));
    view->math().edit(indexOf(kObject));
    ASSERT_EQ(requests.size(), 1u);
    // Replaces the whole document. Index 4, where the formula was, still exists in the new text,
    // so removing by the old index alone would delete a letter.
    controller->markdownApplier().applyMarkdown(QStringLiteral("Completely different text\n"));
    requests.front().onRemove();
    EXPECT_EQ(markdown(), QStringLiteral("Completely different text\n"));
}

} // namespace
} // namespace wendroft
