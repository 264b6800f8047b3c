/*
 * Checks how Markdown is inserted at the caret or over a selection, how typed or pasted addresses
 * are judged, and where a followed link leads. The insertion tests build a MarkdownFragments on
 * the fixture's view and compare the plain text, the written Markdown and the number of undo
 * steps. In the plain text a paragraph, a code line and a table cell each end in a line feed,
 * which is what the caret positions count. The two address tests call static functions and need no
 * view.
 */
#include "EditorView/Links.h"
#include "EditorView/MarkdownFragments.h"
#include "EditorView/MarkdownTextView.h"
#include "EditorView/ViewText.h"

#include "ViewFixture.h"

#include <QSignalSpy>
#include <QTemporaryDir>

namespace wendroft {
namespace {

using test::ViewFixture;

class MarkdownTextViewFragments : public ViewFixture
{
};

// The first inserted paragraph joins the text before the caret and the last one joins the text
// after it, so two paragraphs come out, not four. Bold stays on "two" and does not spread to
// "after", and the whole insertion is one undo step.
TEST_F(MarkdownTextViewFragments, MarkdownParagraphsSplitTheCaretsParagraph)
{
    load(QStringLiteral("beforeafter"));
    view->setSelection(TextSelection::caret(6));
    MarkdownFragments(*view).insertMarkdown(QStringLiteral("one\n\n**two**"));
    EXPECT_EQ(text(), QStringLiteral("beforeone\ntwoafter\n"));
    EXPECT_EQ(markdown(), QStringLiteral("beforeone\n\n**two**after"));
    EXPECT_EQ(undoCount(), 1);
}

TEST_F(MarkdownTextViewFragments, MarkdownInACodeBlockGoesInLiterally)
{
    load(QStringLiteral("```\ncode\n```"));
    view->setSelection(TextSelection::caret(4));
    MarkdownFragments(*view).insertMarkdown(QStringLiteral("# a\nb"));
    // The number sign stays a character and the line feed starts a new code line. The last line
    // feed is an empty paragraph behind the block, which does not appear in the written Markdown.
    EXPECT_EQ(text(), QStringLiteral("code# a\nb\n\n"));
    EXPECT_EQ(markdown(), QStringLiteral("```\ncode# a\nb\n```"));
}

TEST_F(MarkdownTextViewFragments, SeveralParagraphsIntoATableCellStayInThatCell)
{
    load(QStringLiteral("| a | b |\n|---|---|\n| 1 | 2 |"));
    // The cells read a, b, 1, 2 with a line feed after each, so position 5 is right behind the 1.
    view->setSelection(TextSelection::caret(5));
    MarkdownFragments(*view).insertMarkdown(QStringLiteral("x\n\ny"));
    // A line feed would end the cell's paragraph, so each of the two in "x\n\ny" becomes a line
    // separator, U+2028.
    const QString lineBreak(QChar(0x2028));
    EXPECT_EQ(
        text(), QStringLiteral("a\nb\n1x") + lineBreak + lineBreak + QStringLiteral("y\n2\n\n"));
}

TEST_F(MarkdownTextViewFragments, SelectionIsDeletedAsAStepOfItsOwn)
{
    load(QStringLiteral("one\n\ntwo"));
    // The range takes "e", the line feed and "t", which joins the paragraphs to "onwo" before X
    // goes in at 2.
    view->setSelectedRange({ 2, 3 });
    MarkdownFragments(*view).insertMarkdown(QStringLiteral("X"));
    EXPECT_EQ(text(), QStringLiteral("onXwo\n"));
    EXPECT_EQ(undoCount(), 2);
    // One undo removes X but does not bring the selected text back; that takes the second step.
    view->undo();
    EXPECT_EQ(text(), QStringLiteral("onwo\n"));
}

TEST_F(MarkdownTextViewFragments, DividerBecomesTheParagraphThePiecesGoInto)
{
    load(QStringLiteral("a\n\n---\n\nb"));
    // Position 2 follows "a" and its line feed, so the caret is on the divider. The new text
    // replaces it instead of opening a paragraph beside it.
    view->setSelection(TextSelection::caret(2));
    MarkdownFragments(*view).insertMarkdown(QStringLiteral("x"));
    EXPECT_EQ(text(), QStringLiteral("a\nx\nb\n"));
    EXPECT_EQ(undoCount(), 2);
}

TEST_F(MarkdownTextViewFragments, NoPiecesChangeNothingNotEvenTheSelection)
{
    load(QStringLiteral("one two"));
    view->setSelectedRange({ 0, 3 });
    // With no pieces the call must return before it deletes the selection. The fallback text is
    // not inserted either.
    MarkdownFragments(*view).insertPieces({}, QStringLiteral("fallback"));
    EXPECT_EQ(text(), QStringLiteral("one two\n"));
    EXPECT_EQ(selection(), (TextRange { 0, 3 }));
}

// Blanks and line feeds around the address are dropped, but one inside rejects the whole text. The
// prefix is matched without regard to case and returned as typed; a prefix with nothing behind it
// does not count.
TEST(MarkdownTextViewSingleLineURL, OnlyOneWholeAddressCounts)
{
    struct Case
    {
        const char* name;
        QString text;
        std::optional<QString> expected;
    };
    const Case cases[] = {
        { "BlanksAround", QStringLiteral("  https://a.example/x \n"),
            QStringLiteral("https://a.example/x") },
        { "CapitalPrefixKept", QStringLiteral("HTTPS://A.example"),
            QStringLiteral("HTTPS://A.example") },
        { "Mail", QStringLiteral("mailto:a@b.example"), QStringLiteral("mailto:a@b.example") },
        { "BlankInside", QStringLiteral("https://a.example b"), std::nullopt },
        { "BarePrefix", QStringLiteral("https://"), std::nullopt },
        { "OtherScheme", QStringLiteral("gopher://a.example"), std::nullopt },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ViewText::singleLineURL(c.text), c.expected);
    }
}

TEST(MarkdownTextViewNormalizedURL, TypedTargetsAreCleaned)
{
    struct Case
    {
        const char* name;
        QString typed;
        QString expected;
    };
    const Case cases[] = {
        { "HostGetsHttps", QStringLiteral("  example.org "),
            QStringLiteral("https://example.org") },
        { "MailGetsMailto", QStringLiteral("a@b.example"), QStringLiteral("mailto:a@b.example") },
        { "DotAndSpaceStay", QStringLiteral("a. b"), QStringLiteral("a. b") },
        { "RelativeStays", QStringLiteral("./notes.md"), QStringLiteral("./notes.md") },
        { "FragmentStays", QStringLiteral("#intro"), QStringLiteral("#intro") },
        { "BlanksOnly", QStringLiteral("   "), QString() },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Links::normalizedURL(c.typed), c.expected);
    }
}

TEST_F(MarkdownTextViewFragments, FollowedLinksGoWhereTheirKindAllows)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    QFile other(folder.filePath(QStringLiteral("Other.md")));
    ASSERT_TRUE(other.open(QIODevice::WriteOnly));
    other.close();
    QFile script(folder.filePath(QStringLiteral("run.desktop")));
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.close();
    // The document needs an address in the folder, since the relative links below are resolved
    // against it.
    controller->load(QStringLiteral("# Intro\n\ntext\n\n# Second Part\n\nmore"),
        QUrl::fromLocalFile(folder.filePath(QStringLiteral("doc.md"))));
    QList<QUrl> opened;
    QStringList revealed;
    // Both hooks are replaced so that no browser or file manager starts and the targets can be
    // compared.
    view->links().opener.openExternal = [&](const QUrl& url) { opened.append(url); };
    view->links().opener.revealFile = [&](const QString& path) { revealed.append(path); };
    // A spy records only what is emitted after it is made, so it has to come before the links are
    // opened.
    QSignalSpy documents(view, &MarkdownTextView::openDocumentRequested);

    view->links().open(QStringLiteral("https://example.org"));
    view->links().open(QStringLiteral("javascript://alert"));
    view->links().open(QStringLiteral("Other.md#Part"));
    view->links().open(QStringLiteral("run.desktop"));
    view->links().open(QStringLiteral("#SECOND-part"));

    // Comparing whole lists also shows what did not happen: the javascript link reached neither
    // hook, and the .desktop file was shown in its folder rather than opened.
    EXPECT_EQ(opened, QList<QUrl> { QUrl(QStringLiteral("https://example.org")) });
    EXPECT_EQ(revealed, QStringList { folder.filePath(QStringLiteral("run.desktop")) });
    // The .md link asks for a document once, with the path and the fragment as separate arguments.
    // The size is asserted first because the next lines index into the list.
    ASSERT_EQ(documents.size(), 1);
    EXPECT_EQ(documents[0][0].toString(), folder.filePath(QStringLiteral("Other.md")));
    EXPECT_EQ(documents[0][1].toString(), QStringLiteral("Part"));
    // "#SECOND-part" finds the heading "Second Part": case is ignored and the hyphen stands for
    // the space.
    EXPECT_EQ(selection().location, int(text().indexOf(QStringLiteral("Second Part"))));
}

} // namespace
} // namespace wendroft
