/*
 * Checks what copying, cutting, pasting and dropping do to a document, judged mostly by the
 * Markdown it holds afterwards. A test loads Markdown, places a caret or selection, fills the
 * fixture's clipboard with MIME data when it needs some, and then runs the command. Selections
 * leave the editor as Markdown, with rich text beside it for shorter ones, and come back as
 * blocks, links or literal text depending on the data and the place. Moves within the document
 * also need the drag source set before the drop and cleared after it.
 */
#include "EditorView/Clipboard.h"
#include "EditorView/MarkdownTextView.h"

#include "Platform/Text/Pasteboard.h"
#include "ViewFixture.h"

#include <QClipboard>
#include <QFile>
#include <QMimeData>

namespace wendroft {
namespace {

using test::ViewFixture;

QString featureFixture()
{
    QFile file(qEnvironmentVariable("WENDROFT_TEST_DATA") + QStringLiteral("/Markdown/feature.md"));
    // EXPECT is used because ASSERT cannot return from a function that gives back a value; after a
    // failed open the text is simply empty.
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << file.fileName().toStdString();
    return QString::fromUtf8(file.readAll());
}

QString withoutFinalLineFeeds(QString text)
{
    while (text.endsWith(u'\n'))
        text.chop(1);
    return text;
}

class MarkdownTextViewClipboard : public ViewFixture
{
protected:
    // A second, empty document in its own editor.
    struct Other
    {
        std::unique_ptr<EditorController> controller
            = std::make_unique<EditorController>(&MarkdownTextView::make);
        MarkdownTextView* view = static_cast<MarkdownTextView*>(controller->textView());
        Other() { controller->load(QString()); }
        QString markdown() { return controller->markdownSnapshot()(); }
    };

    // The range from the start of first (found from start on) through the end of last.
    TextRange span(const QString& first, const QString& last, int start = 0) const
    {
        // The search for last begins at the start of first, so the two may overlap. In first(),
        // second(), third() on three lines, st() is found at 3 and second() at 8; with its 8
        // characters the end is 16 and the length 13.
        const int from = int(text().indexOf(first, start));
        const int to = int(text().indexOf(last, from)) + int(last.size());
        EXPECT_GE(from, 0) << first.toStdString();
        EXPECT_GT(to, from) << last.toStdString();
        return { from, to - from };
    }
};

TEST_F(MarkdownTextViewClipboard, CopiedSelectionPastesIntoAnEmptyDocumentAsItsOwnMarkdown)
{
    struct Case
    {
        const char* name;
        const char* first;
        const char* last;
    };
    const Case cases[] = {
        { "InlineRunWithStyles", "bold", "struck" },
        { "LinkAndImage", "A paragraph with", "hard break" },
        { "HeadingIntoParagraphs", "Feature tour\n", "继续这一行。" },
        { "PartOfTwoParagraphs", "break, then", "中文" },
        { "ListWithNestedQuote", "Tight item one", "Tight item three" },
        { "TasksAndTable", "Done task", "only one" },
        { "FootnoteAndCode", "Here is a footnote", "A --> B" },
    };
    load(featureFixture());
    // The searches start at tags, so that words which also occur before it are passed over.
    const int afterFrontMatter = indexOf(QStringLiteral("tags"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TextRange range
            = span(QString::fromUtf8(c.first), QString::fromUtf8(c.last), afterFrontMatter);
        view->setSelectedRange(range);
        const QString own = view->clipboard().markdown(range);
        ASSERT_FALSE(own.isEmpty());
        QTest::keyClick(view, Qt::Key_C, Qt::ControlModifier);
        EXPECT_EQ(clipboard->text(), own);
        Other other;
        useOwnClipboard(*other.view);
        other.view->paste();
        // The document may end in a line feed that the copied piece lacks, so final ones do not
        // count.
        EXPECT_EQ(withoutFinalLineFeeds(other.markdown()), withoutFinalLineFeeds(own));
    }
}

TEST_F(MarkdownTextViewClipboard, SelectionMarkdownFollowsWhatTheSelectionHolds)
{
    struct Case
    {
        const char* name;
        const char* markdown;
        const char* first;
        const char* last;
        const char* expected;
    };
    // A selection inside one paragraph or one code block gives neither block marker nor fence. One
    // that crosses paragraphs keeps the markers, and cut-off styles are closed again: from here to
    // Body te gives a heading of one word and te in emphasis.
    const Case cases[] = {
        { "BoldInsideOneParagraph", "Some **bold** words here\n", "me", "wor", "me **bold** wor" },
        { "PartOfACodeLine", "```\nlet value = 1\n```\n", "value", "= 1", "value = 1" },
        { "LinesOfOneCodeBlock", "```js\nfirst()\nsecond()\nthird()\n```\n", "st()", "second()",
            "st()\nsecond()" },
        { "AcrossTwoParagraphs", "# Title here\n\nBody *text* goes on\n", "here", "Body te",
            "# here\n\nBody *te*" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        load(QString::fromUtf8(c.markdown));
        EXPECT_EQ(
            view->clipboard().markdown(span(QString::fromUtf8(c.first), QString::fromUtf8(c.last))),
            QString::fromUtf8(c.expected));
    }
}

TEST_F(MarkdownTextViewClipboard, RichTextCarriesStylesFormulasAndSchemedLinksOnly)
{
    // The second link is relative and so has no scheme: its address must not reach the rich text,
    // where it would have no document to be relative to.
    load(QStringLiteral("**Strong** `mono` $x^2$ [web](https://example.org) [rel](docs/a.md)\n"));
    const QString rtf = QString::fromLatin1(
        view->clipboard().richText({ 0, controller->storage().length() - 1 }));
    EXPECT_TRUE(rtf.contains(QStringLiteral("\\b"))) << rtf.toStdString();
    EXPECT_TRUE(rtf.contains(QStringLiteral("$x^2$")));
    EXPECT_TRUE(rtf.contains(QStringLiteral("HYPERLINK \"https://example.org\"")));
    EXPECT_FALSE(rtf.contains(QStringLiteral("docs/a.md")));

    view->setSelectedRange({ 0, 6 });
    QTest::keyClick(view, Qt::Key_C, Qt::ControlModifier);
    EXPECT_TRUE(clipboard.get()->hasFormat(Pasteboard::kRtf));
}

TEST_F(MarkdownTextViewClipboard, LongSelectionsAreCopiedWithoutRichText)
{
    // A selection of exactly kRichTextLimit characters already counts as long, while its plain
    // text still arrives whole.
    load(QString(Clipboard::kRichTextLimit, u'a') + u'\n');
    view->setSelectedRange({ 0, Clipboard::kRichTextLimit });
    view->copy();
    const QMimeData* data = clipboard.get();
    EXPECT_FALSE(data->hasFormat(Pasteboard::kRtf));
    EXPECT_EQ(data->text().size(), Clipboard::kRichTextLimit);
}

TEST_F(MarkdownTextViewClipboard, CutRemovesTheSelectionAfterCopyingIt)
{
    load(QStringLiteral("Keep **this** part\n"));
    select(QStringLiteral("this"));
    view->cut();
    // The bold markers go to the clipboard with the word, while the spaces on both sides of it
    // stay in the text and now stand together.
    EXPECT_EQ(clipboard->text(), QStringLiteral("**this**"));
    EXPECT_EQ(markdown(), QStringLiteral("Keep  part\n"));
}

TEST_F(MarkdownTextViewClipboard, PasteChoosesLinkLiteralOrMarkdownByPlace)
{
    struct Case
    {
        const char* name;
        const char* markdown;
        const char* selected; // selected text, or the caret before it when caretOnly
        bool caretOnly;
        const char* pasted;
        bool plain;
        const char* expected;
    };
    // An address with its scheme links the selected word; example.org without one is plain text
    // and replaces the word. In code and in a plain paste the Markdown signs stay characters,
    // which is why the saved text escapes the asterisks outside code. A carriage return with its
    // line feed is one break and a lone one is another, so one, two and three become three
    // paragraphs.
    const Case cases[] = {
        { "AddressOverAWordLinksIt", "A word here\n", "word", false, "https://example.org/x", false,
            "A [word](https://example.org/x) here\n" },
        { "AddressWithoutPrefixReplaces", "A word here\n", "word", false, "example.org", false,
            "A example.org here\n" },
        { "MarkdownBecomesBlocks", "Start\n", "Start", false, "# Head\n\n- item\n", false,
            "# Head\n\n- item\n" },
        { "MarkdownInCodeStaysLiteral", "```\ncode\n```\n", "code", true, "# not a heading", false,
            "```\n# not a headingcode\n```\n" },
        { "PlainPasteStaysLiteral", "Text\n", "Text", true, "**bold**", true,
            "\\*\\*bold\\*\\*Text\n" },
        { "CarriageReturnsBecomeLines", "Text\n", "Text", true, "one\r\ntwo\rthree ", true,
            "one\n\ntwo\n\nthree Text\n" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        load(QString::fromUtf8(c.markdown));
        if (c.caretOnly)
            caretAt(QString::fromUtf8(c.selected));
        else
            select(QString::fromUtf8(c.selected));
        clipboard.reset(Pasteboard::makeTextMimeData(QString::fromUtf8(c.pasted), {}));
        if (c.plain)
            view->clipboard().pasteAsPlainText();
        else
            view->paste();
        EXPECT_EQ(markdown(), QString::fromUtf8(c.expected));
    }
}

// Other programs offer a plain text beside their HTML: the plain text is what arrives.
TEST_F(MarkdownTextViewClipboard, PlainTextBesideHtmlIsWhatArrives)
{
    load(QStringLiteral("Start\n"));
    caretAt(QStringLiteral("Start"), 5);
    auto* data = new QMimeData;
    data->setHtml(QStringLiteral("<p>A <b>bold</b> <span style=\"color:red\">word</span></p>"));
    data->setText(QStringLiteral("A *plain* word"));
    clipboard.reset(data);
    view->paste();
    // The caret stood at 5, behind Start. The asterisks come back without backslashes, so the
    // plain text was read as Markdown and not as literal characters.
    EXPECT_EQ(markdown(), QStringLiteral("StartA *plain* word\n"));
}

// HTML alone, as some programs copy it, is read as Markdown.
TEST_F(MarkdownTextViewClipboard, HtmlFromOtherProgramsArrivesAsMarkdownWithoutActiveParts)
{
    load(QStringLiteral("Start\n"));
    view->setSelectedRange({ 0, 5 });
    auto* data = new QMimeData;
    data->setHtml(QStringLiteral(
        "<html><head><script>alert('x')</script><style>p{color:red}</style></head><body>"
        "<h2>Title</h2><p>Some <b>bold</b> and <a href=\"https://example.org\">a link</a>"
        "<img src=\"https://tracker.example/pixel.png\"></p>"
        "<iframe src=\"https://example.org/frame\">frame text</iframe>"
        "<ul><li>one</li><li>two</li></ul></body></html>"));
    clipboard.reset(data);
    view->paste();
    const QString result = markdown();
    EXPECT_TRUE(result.contains(QStringLiteral("## Title"))) << result.toStdString();
    EXPECT_TRUE(result.contains(QStringLiteral("**bold**")));
    EXPECT_TRUE(result.contains(QStringLiteral("[a link](https://example.org)")));
    EXPECT_TRUE(result.contains(QStringLiteral("- one")));
    // The words come from the parts that must be dropped: the script, the style sheet, the remote
    // image and the iframe, whose address and inner text both hold frame. The last entry shows
    // that no raw tag is left.
    for (const char* absent : { "alert", "color", "pixel", "frame", "<" }) {
        SCOPED_TRACE(absent);
        EXPECT_FALSE(result.contains(QString::fromLatin1(absent)));
    }
}

TEST_F(MarkdownTextViewClipboard, PastingFiveMegabytesOfTextKeepsEveryCharacter)
{
    load(QStringLiteral("Start\n"));
    caretAt(QStringLiteral("Start"));
    QString big;
    const QString line = QStringLiteral("Line of pasted text number %1 with some words.\n");
    // Size counts UTF-16 units, so the loop stops with the first whole line at or past 5,242,880.
    for (int i = 0; big.size() < 5 * 1024 * 1024; ++i)
        big += line.arg(i);
    clipboard.reset(Pasteboard::makeTextMimeData(big, {}));
    view->clipboard().pasteAsPlainText();
    // The sizes add up because a pasted line feed becomes a paragraph break of one character, and
    // the final one keeps Start a paragraph of its own.
    EXPECT_EQ(text().size(), big.size() + QStringLiteral("Start\n").size());
    EXPECT_TRUE(text().startsWith(big.left(200)));
    EXPECT_TRUE(text().endsWith(QStringLiteral("Start\n")));
}

TEST_F(MarkdownTextViewClipboard, PasteWithNothingReadableChangesNothing)
{
    load(QStringLiteral("Text\n"));
    clipboard.reset(new QMimeData);
    view->paste();
    EXPECT_EQ(markdown(), QStringLiteral("Text\n"));
    // Not even an empty undo step may be left behind.
    EXPECT_EQ(undoCount(), 0);
}

// Drops -----------------------------------------------------------------------------------------

TEST_F(MarkdownTextViewClipboard, MovingDropIsOneUndoStepInEitherDirection)
{
    struct Case
    {
        const char* name;
        const char* moved;
        const char* target; // the drop goes before this text
        const char* expected; // the text afterwards
    };
    // The drop position counts in the text as it is before the move. beta covers 6 to 10 and delta
    // starts at 17, so taking beta out moves the insertion point to 13. In the other direction the
    // insertion at 6 lies before the source and pushes it along.
    const Case cases[] = {
        { "DropAfterTheSource", "beta", "delta", "alpha--gamma-betadelta\n" },
        { "DropBeforeTheSource", "delta", "beta", "alpha-deltabeta-gamma-\n" },
    };
    const QString original = QStringLiteral("alpha-**beta**-gamma-delta\n");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        load(original);
        const QString moved = QString::fromUtf8(c.moved);
        select(moved);
        const TextRange source = selection();
        const QString dragged = view->clipboard().markdown(source);
        view->textDrag().setSource(source);
        ASSERT_TRUE(view->clipboard().dropText(
            dragged, indexOf(QString::fromUtf8(c.target)), Qt::MoveAction));
        view->textDrag().setSource(std::nullopt);
        EXPECT_EQ(text(), QString::fromUtf8(c.expected));
        EXPECT_EQ(text().mid(selection().location, selection().length), moved);
        // Bold must stay on beta alone: the dropped word neither takes the style from its
        // neighbour nor gives it away.
        EXPECT_TRUE(markdown().contains(QStringLiteral("**beta**")));
        // Removal and insertion have to be undone together, or a single undo would leave the word
        // twice or not at all.
        EXPECT_EQ(undoCount(), 1);
        view->undo();
        EXPECT_EQ(markdown(), original);
    }
}

TEST_F(MarkdownTextViewClipboard, DropOnItselfOrIntoAnEmptyTextIsRefused)
{
    load(QStringLiteral("one two three\n"));
    select(QStringLiteral("two"));
    const TextRange source = selection();
    view->textDrag().setSource(source);
    // Start, inside and end of the source, here 4, 5 and 7: dropping there would leave the text as
    // it is, so the drop is turned down and adds no undo step.
    for (const int at : { source.location, source.location + 1, source.end() }) {
        SCOPED_TRACE(at);
        EXPECT_FALSE(view->clipboard().dropText(QStringLiteral("two"), at, Qt::MoveAction));
    }
    view->textDrag().setSource(std::nullopt);
    EXPECT_EQ(markdown(), QStringLiteral("one two three\n"));
    EXPECT_EQ(undoCount(), 0);
}

TEST_F(MarkdownTextViewClipboard, MovingPartOfATableIsRefusedAndNeverDuplicatesText)
{
    const QString table = QStringLiteral("| a | b |\n|---|---|\n| c | d |\n\nAfter text\n");
    load(table);
    const TextRange source { indexOf(QStringLiteral("b")),
        indexOf(QStringLiteral("c")) + 1 - indexOf(QStringLiteral("b")) };
    const QString dragged = view->clipboard().markdown(source);
    view->textDrag().setSource(source);
    // The move is refused as a whole; an insertion without the removal would leave the cells' text
    // in two places.
    EXPECT_FALSE(
        view->clipboard().dropText(dragged, indexOf(QStringLiteral("text")), Qt::MoveAction));
    view->textDrag().setSource(std::nullopt);
    EXPECT_EQ(markdown(), table);
    EXPECT_EQ(undoCount(), 0);
}

TEST_F(MarkdownTextViewClipboard, DroppingTextFromElsewhereCopiesItAsMarkdown)
{
    load(QStringLiteral("First line\n"));
    QMimeData data;
    data.setText(QStringLiteral("*new*"));
    // No drag source is set, so nothing is removed. The position is 6 + 4 = 10, the end of the
    // line.
    EXPECT_TRUE(view->dropMimeData(data, indexOf(QStringLiteral("line")) + 4, false));
    EXPECT_EQ(markdown(), QStringLiteral("First line*new*\n"));
}

} // namespace
} // namespace wendroft
