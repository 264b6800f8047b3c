/*
 * Checks how the view inserts footnotes, recognises them at a text position, jumps between
 * reference and definition, and chooses the index that typing follows. A test loads Markdown into
 * the fixture's view, places the caret or a selection, calls view->footnotes(), then reads back
 * Markdown, plain text, selection or undo count. Positions count characters of the plain text,
 * where markers such as ** are gone but a token like [^1] keeps all four characters. Table-driven
 * tests reuse one view, so load() has to start each round.
 */
#include "EditorView/Footnotes.h"
#include "EditorView/MarkdownTextView.h"

#include "ViewFixture.h"

namespace wendroft {
namespace {

using test::ViewFixture;

using MarkdownTextViewFootnotes = ViewFixture;

// The new label is one more than the largest number found, not the first gap: 1, note and 7 give
// 8, although 2 is free. Words and negative numbers count as nothing, so the result is then 1.
// Tokens inside code do count: [^41] in a code block leads to 42.
TEST_F(MarkdownTextViewFootnotes, NewLabelFollowsTheLargestNumericLabel)
{
    struct Case
    {
        const char* name;
        const char* markdown;
        const char* label;
    };
    const Case cases[] = {
        { "MixedLabels", "A[^1] b[^note] c[^7]\n\n[^1]: one\n\n[^note]: n\n\n[^7]: seven\n", "8" },
        { "NoNumericLabels", "Text[^note]\n\n[^note]: n\n", "1" },
        { "NegativeLabelDoesNotLower", "Text[^-3]\n", "1" },
        { "LabelInCodeStillCounts", "Text\n\n```\n[^41]\n```\n", "42" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        load(QString::fromUtf8(c.markdown));
        view->setSelection(TextSelection::caret(1));
        view->footnotes().insert();
        const QString label = QString::fromUtf8(c.label);
        EXPECT_TRUE(markdown().contains(QStringLiteral("[^%1]: ").arg(label)))
            << markdown().toStdString();
    }
}

TEST_F(MarkdownTextViewFootnotes, InsertPutsReferenceAfterSelectionAndDefinitionAtEnd)
{
    struct Case
    {
        const char* name;
        bool endsWithEmptyParagraph;
    };
    const Case cases[] = {
        { "NewLastParagraph", false },
        { "IntoEmptyLastParagraph", true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        load(QStringLiteral("Some word here\n"));
        // Return after "here" leaves an empty last paragraph, which insert() should fill instead
        // of adding another.
        if (c.endsWithEmptyParagraph) {
            caretAt(QStringLiteral("here"), 4);
            QTest::keyClick(view, Qt::Key_Return);
        }
        // Length and undo count are taken after the Return key, so they measure the insertion
        // alone.
        const int length = controller->storage().length();
        const int steps = undoCount();
        // With "word" selected, the reference goes behind the selection and the word itself stays.
        select(QStringLiteral("word"));
        view->footnotes().insert();
        // The reference, "[^1]: " and a line feed only when no empty paragraph was there.
        EXPECT_EQ(
            controller->storage().length(), length + 4 + 6 + (c.endsWithEmptyParagraph ? 0 : 1));
        EXPECT_EQ(undoCount(), steps + 1);
        // Typing without moving the caret proves that insert() leaves it behind "[^1]: " in the
        // definition.
        QTest::keyClicks(view, QStringLiteral("note"));
        EXPECT_EQ(markdown(), QStringLiteral("Some word[^1] here\n\n[^1]: note\n"));
        // The first undo takes back the typed "note" as a whole, the second takes back reference
        // and definition together.
        view->undo();
        view->undo();
        EXPECT_EQ(controller->storage().length(), length);
        EXPECT_FALSE(text().contains(QStringLiteral("[^")));
    }
}

TEST_F(MarkdownTextViewFootnotes, ReferenceInsideLinkOrCodeIsStillAFootnote)
{
    struct Case
    {
        const char* name;
        const char* markdown;
        const char* after;
        const char* expected;
    };
    const Case cases[] = {
        { "InsideLink", "See [the docs](https://example.org) now\n", "the",
            "See [the](https://example.org)[^1][ docs](https://example.org) now\n\n[^1]: \n" },
        { "InsideCode", "Run `make all` now\n", "make", "Run `make`[^1]` all` now\n\n[^1]: \n" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        load(QString::fromUtf8(c.markdown));
        // The caret lands behind the searched word, so in the middle of the link text or the code
        // span.
        caretAt(QString::fromUtf8(c.after), int(qstrlen(c.after)));
        view->footnotes().insert();
        // The reference stands before the definition, so the first match is the reference; one
        // further on lies inside its token.
        const int reference = indexOf(QStringLiteral("[^1]"));
        const auto hit = view->footnotes().at(reference + 1);
        ASSERT_TRUE(hit.has_value());
        EXPECT_FALSE(hit->isDefinition);
        EXPECT_EQ(hit->label, QStringLiteral("1"));
        EXPECT_TRUE(markdown().contains(QStringLiteral("[^1]")));
        // A backslash before the bracket would mean the token was written out as plain text and
        // would no longer read as a footnote.
        EXPECT_FALSE(markdown().contains(QStringLiteral("\\[^1")));
    }
}

// In a code block insert() must leave both the text and the undo history untouched; an empty undo
// step would show up in the count.
TEST_F(MarkdownTextViewFootnotes, InsertBeepsWhereNoFootnoteCanGo)
{
    load(QStringLiteral("```\ncode\n```\n"));
    caretAt(QStringLiteral("code"));
    view->footnotes().insert();
    EXPECT_EQ(markdown(), QStringLiteral("```\ncode\n```\n"));
    EXPECT_EQ(undoCount(), 0);
}

TEST_F(MarkdownTextViewFootnotes, TokensInCodeLinksAndRawTextAreNoFootnotes)
{
    struct Case
    {
        const char* name;
        const char* markdown;
        bool footnote;
    };
    const Case cases[] = {
        { "PlainReference", "Text [^a] more\n", true },
        { "InlineCode", "Text `[^a]` more\n", false },
        { "InsideLink", "Text [[^a]](https://example.org) more\n", false },
        { "CodeBlock", "```\n[^a]\n```\n", false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        load(QString::fromUtf8(c.markdown));
        const int at = indexOf(QStringLiteral("[^a]"));
        // Without this stop a failed search, -1, would make the lookup below ask about position 1
        // and hide the real cause.
        ASSERT_GE(at, 0);
        // Two characters into the token is the letter a, so the lookup is made from within the
        // token, not at its edge.
        EXPECT_EQ(view->footnotes().at(at + 2).has_value(), c.footnote);
    }
}

TEST_F(MarkdownTextViewFootnotes, JumpsGoToTheDefinitionEndAndBackAfterTheReference)
{
    load(QStringLiteral("First[^n] and again[^n].\n\n[^n]: The note text\n"));
    const auto reference = view->footnotes().at(indexOf(QStringLiteral("[^n]")) + 1);
    ASSERT_TRUE(reference.has_value());
    ASSERT_TRUE(view->footnotes().jump(*reference));
    // The caret goes behind the last letter of the note and before its line feed, ready for more
    // text.
    EXPECT_EQ(selection(), TextRange(indexOf(QStringLiteral("text\n")) + 4, 0));

    // The colon in the search string skips both references, which are followed by a space and a
    // full stop.
    const auto definition = view->footnotes().at(indexOf(QStringLiteral("[^n]:")) + 1);
    ASSERT_TRUE(definition.has_value());
    EXPECT_TRUE(definition->isDefinition);
    ASSERT_TRUE(view->footnotes().jump(*definition));
    // Two references share the label, and the jump back picks the first: "First" is 5 characters
    // and the token 4, so the caret stands at 9.
    EXPECT_EQ(selection(), TextRange(indexOf(QStringLiteral("[^n]")) + 4, 0));

    load(QStringLiteral("Orphan[^x] only\n"));
    // A reference that has no definition is still recognised, but jump() returns false.
    EXPECT_FALSE(view->footnotes().jump(*view->footnotes().at(indexOf(QStringLiteral("[^x]")))));
}

TEST_F(MarkdownTextViewFootnotes, ControlClickOnAReferenceJumpsWithoutPlacingTheCaret)
{
    load(QStringLiteral("Read this[^n] first.\n\n[^n]: Here\n"));
    const QPoint reference = pointAt(QStringLiteral("[^n]"), 2);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::ControlModifier, reference);
    // The caret is at the end of the definition and not at the clicked character, so the click was
    // used up by the jump.
    EXPECT_EQ(selection(), TextRange(indexOf(QStringLiteral("Here")) + 4, 0));
}

TEST_F(MarkdownTextViewFootnotes, TypingAfterAReferenceTakesTheTextBeforeIt)
{
    load(QStringLiteral("**Bold**[^1][^2] plain\n\n[^1]: a\n\n[^2]: b\n"));
    const int after = indexOf(QStringLiteral("[^2]")) + 4;
    const QString& string = text();
    const int paragraphEnd = int(string.indexOf(u'\n'));
    // The plain text starts "Bold[^1][^2]", so the index asked about is 11, the last bracket. Both
    // adjacent references are stepped over, back to 3, the d of "Bold". The range covers the first
    // paragraph including its line feed.
    EXPECT_EQ(view->footnotes().typingSourceIndex(after - 1, { 0, paragraphEnd + 1 }),
        indexOf(QStringLiteral("[^1]")) - 1);
    // An index outside a reference comes back unchanged.
    EXPECT_EQ(view->footnotes().typingSourceIndex(2, { 0, paragraphEnd + 1 }), 2);
}

} // namespace
} // namespace wendroft
