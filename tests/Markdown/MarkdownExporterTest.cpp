/*
 * Checks that Markdown survives a trip through the importer, the model and the exporter: untouched
 * blocks come back as written and edited ones in the exporter's own form. Document holds what an
 * export needs, namely the text, its meta, a baseline captured before any edit and the set of
 * changed origins. Tests edit the text, record or deliberately leave out the change, and compare
 * the export with literal Markdown. Later tests run the baseline capture on a queue and compare an
 * export tree updated after an edit with one built from scratch.
 */
#include "Markdown/MarkdownExporter.h"

#include "ExportTestSupport.h"
#include "Markdown/BaselineCapture.h"
#include "ModelBuilder.h"
#include "Support/Dispatch.h"

#include <gtest/gtest.h>

#include <future>

namespace wendroft {
namespace {

using namespace test;
using Origins = std::unordered_set<const BlockOrigin*>;

// One imported document with its baseline, edited the way the editor edits: text replaced in
// place (the inserted characters take the attributes of the replaced ones), the touched origin
// recorded as changed.
class Document
{
public:
    // The baseline has to be captured here, while the text is still as imported: later exports
    // measure edits against it.
    explicit Document(const QString& markdown)
    {
        MarkdownImporter::Result imported = MarkdownImporter().importDocument(markdown);
        m_text = imported.content;
        m_meta = imported.meta;
        m_baseline = MarkdownExporter().captureBaseline(m_text);
    }

    // Edits made through this reference are not recorded in m_changed. A test that wants the
    // change known has to call touch() itself.
    AttributedString& text() { return m_text; }
    const SourceMeta& meta() const { return m_meta; }
    const Baseline& baseline() const { return m_baseline; }
    Origins& changed() { return m_changed; }

    // Replaces the first occurrence of from and records the block it stands in as changed.
    void replace(const QString& from, const QString& to)
    {
        // The search runs over the model's text, where Markdown markers such as "# " are gone, and
        // takes the first match. A failed assertion leaves only this method, not the calling test.
        const qsizetype at = m_text.string().indexOf(from);
        ASSERT_GE(at, 0) << from.toStdString();
        // The origin is looked up before the text changes. When a whole block is deleted, the same
        // position afterwards belongs to the block that follows, and the wrong origin would be
        // recorded.
        touch(int(at));
        m_text.replaceCharacters({ int(at), int(from.size()) }, to);
    }
    void touch(int at)
    {
        // A position without an origin, as in a line added by hand, records nothing.
        if (const auto origin = m_text.attribute(kOriginAttribute, at))
            m_changed.insert(origin->as<BlockOrigin>().get());
    }
    QString exported() const
    {
        return MarkdownExporter().exportMarkdown(m_text, m_meta, m_baseline, m_changed);
    }
    // Passes nullopt instead of a set: the exporter is not told what changed and has to find out
    // from the text and the baseline. An empty set would instead say that nothing changed.
    QString exportedKnowingNothing() const
    {
        return MarkdownExporter().exportMarkdown(m_text, m_meta, m_baseline, std::nullopt);
    }

private:
    AttributedString m_text;
    SourceMeta m_meta;
    Baseline m_baseline;
    Origins m_changed;
};

TEST(MarkdownExporter, UntouchedDocumentsExportAsImported)
{
    // The cases vary what a rendering would normalise: leading and trailing line feeds, a missing
    // final one, wide gaps, mixed list markers and Setext underlines.
    const char* cases[] = {
        "",
        "\n\n",
        "# Title\n\nText\n",
        "# Title\n\nText",
        "\n\n# Title\ntext\n",
        "a\n\n\n\nb\n\n\n",
        "---\ntitle: x\n---\n# Heading\n",
        "- a\n- b\n\n  c\n* d\n",
        "> [!NOTE]\n> body\n\n| a | b |\n|--|:-:|\n| 1 | 2 |\n",
        "```js\nx\n```\n$$\nx^2\n$$\n[^1]: note\n\n[a]: /url\n",
        "Setext\n===\n    indented\n<div>\nraw\n</div>\n",
    };
    for (const char* markdown : cases) {
        SCOPED_TRACE(markdown);
        const Document doc(QString::fromUtf8(markdown));
        EXPECT_EQ(doc.exported(), QString::fromUtf8(markdown));
        EXPECT_EQ(doc.exportedKnowingNothing(), QString::fromUtf8(markdown));
    }
}

TEST(MarkdownExporter, NewDocumentsEndWithOneLineFeed)
{
    // With a default meta and an empty baseline there is no source to copy, so the blocks are
    // rendered and the final line feed is the exporter's own.
    const MarkdownExporter exporter;
    const SourceMeta fresh;
    ModelBuilder heading;
    heading.para(QStringLiteral("Title"), block(Leaf::Heading { 1 }));
    const Baseline none;
    EXPECT_EQ(exporter.exportMarkdown(heading.text(), fresh, none, std::nullopt),
        QStringLiteral("# Title\n"));
    EXPECT_EQ(exporter.exportMarkdown(AttributedString(), fresh, none, std::nullopt), QString());
    // White space alone counts as no content, so not even the final line feed is written.
    ModelBuilder blank;
    blank.para(QStringLiteral("  "));
    EXPECT_EQ(exporter.exportMarkdown(blank.text(), fresh, none, std::nullopt), QString());
}

TEST(MarkdownExporter, EditedBlocksAreRenderedAndTheRestKeptAsWritten)
{
    Document doc(QStringLiteral("# Title\n\nSome  *text*\n\n\n- a\n-   b\n"));
    doc.replace(QStringLiteral("Title"), QStringLiteral("New"));
    // Only the heading is rendered. The two spaces in the paragraph and the wide gap after it come
    // from the source.
    EXPECT_EQ(doc.exported(), QStringLiteral("# New\n\nSome  *text*\n\n\n- a\n-   b\n"));
    EXPECT_EQ(doc.exportedKnowingNothing(), doc.exported());

    doc.replace(QStringLiteral("a\n"), QStringLiteral("x\n"));
    // The second item was not edited, yet "-   b" becomes "- b": touching one item renders the
    // list around it too.
    EXPECT_EQ(doc.exported(), QStringLiteral("# New\n\nSome  *text*\n\n\n- x\n- b\n"));
    EXPECT_EQ(doc.exportedKnowingNothing(), doc.exported());
}

TEST(MarkdownExporter, BlockEditedBackToItsTextIsWrittenAsItsSource)
{
    Document doc(QStringLiteral("Some   __text__ here\n"));
    doc.replace(QStringLiteral("here"), QStringLiteral("there"));
    // Rendering the block turns "__" into "**", which shows that its source is no longer used.
    EXPECT_EQ(doc.exported(), QStringLiteral("Some   **text** there\n"));
    doc.replace(QStringLiteral("there"), QStringLiteral("here"));
    // The origin is still in the changed set at this point. Being recorded therefore leads to a
    // comparison with the baseline, and a block equal to it gets its source back.
    EXPECT_EQ(doc.exported(), QStringLiteral("Some   __text__ here\n"));
}

TEST(MarkdownExporter, DeletingTheFirstBlockTakesItsLeadingTextAlong)
{
    Document doc(QStringLiteral("\n\n# Gone\n\ntext\n"));
    // The end is one past the line feed, so the whole paragraph goes. The removal is not recorded
    // through touch(), and both the leading line feeds and the gap after the heading must still
    // vanish.
    const qsizetype end = doc.text().string().indexOf(u'\n') + 1;
    doc.text().deleteCharacters({ 0, int(end) });
    EXPECT_EQ(doc.exported(), QStringLiteral("text\n"));
}

TEST(MarkdownExporter, SingleLineFeedGapsStayOnlyWhereTheBlocksStaySeparate)
{
    // A heading and a paragraph stay two blocks one line feed apart.
    Document heading(QStringLiteral("# Title\ntext\n"));
    heading.replace(QStringLiteral("Title"), QStringLiteral("Other"));
    EXPECT_EQ(heading.exported(), QStringLiteral("# Other\ntext\n"));

    // An ordered list from 2 would continue the paragraph, so it moves one line down.
    Document list(QStringLiteral("text\n- a\n"));
    // Turns the bullet item into an ordered one starting at 2 by swapping its container and
    // keeping its leaf. In CommonMark only an ordered list starting at 1 can interrupt a
    // paragraph, so "text\n2. a" would read as one block.
    const int at = int(list.text().string().indexOf(u'a'));
    list.touch(at);
    const auto info = blockInfo(list.text(), at);
    Container item = info->chain().front();
    item.kind = Container::Kind::item(ItemKind::ordered());
    item.marker = u'.';
    item.start = 2;
    // The length 2 covers "a" and its line feed, so the whole paragraph carries the new block
    // value.
    list.text().addAttribute(kBlockAttribute, block(info->leaf(), { item }), { at, 2 });
    EXPECT_EQ(list.exported(), QStringLiteral("text\n\n2. a\n"));

    // Two untouched neighbours keep their single line feed.
    Document untouched(QStringLiteral("para\n```\ncode\n```\n"));
    EXPECT_EQ(untouched.exported(), QStringLiteral("para\n```\ncode\n```\n"));
}

// Indented lines after a blank line continue a list, so an indented block that comes to stand
// after one is written in the exporter's form.
TEST(MarkdownExporter, IndentedSourceAfterAListIsNotTakenIntoIt)
{
    Document doc(QStringLiteral("- a\n\ntext\n\n    code\n\n  indented text\n"));
    const qsizetype at = doc.text().string().indexOf(QStringLiteral("text\n"));
    doc.touch(int(at));
    // Removes "text" and its line feed, which brings the indented code right behind the list. Left
    // indented, it would be read as part of the item, so a fence is expected. The last paragraph
    // now follows the code and keeps its two spaces.
    doc.text().deleteCharacters({ int(at), 5 });
    EXPECT_EQ(doc.exported(), QStringLiteral("- a\n\n```\ncode\n```\n\n  indented text\n"));

    // An indented paragraph likewise starts at the margin; one the list cannot take in stays.
    const auto afterList = [](const QString& markdown) {
        Document doc(markdown);
        const qsizetype at = doc.text().string().indexOf(QStringLiteral("text\n"));
        doc.touch(int(at));
        doc.text().deleteCharacters({ int(at), 5 });
        return doc.exported();
    };
    // The content of "- a" starts at column 2, so a line indented by two spaces would join the
    // item and loses its indent. One space is too little to join, and the next case keeps it.
    EXPECT_EQ(afterList(QStringLiteral("- a\n\ntext\n\n  indented\n")),
        QStringLiteral("- a\n\nindented\n"));
    EXPECT_EQ(afterList(QStringLiteral("- a\n\ntext\n\n indented\n")),
        QStringLiteral("- a\n\n indented\n"));
}

TEST(MarkdownExporter, AnOriginServesOnlyTheFirstBlockThatCarriesIt)
{
    Document doc(QStringLiteral("one\n"));
    // Appending the text to itself gives two blocks with one shared origin. The first takes the
    // source, and the second is rendered after a new gap of one empty line.
    doc.text().append(doc.text());
    EXPECT_EQ(doc.exported(), QStringLiteral("one\n\none\n"));
    EXPECT_EQ(doc.exportedKnowingNothing(), doc.exported());
}

TEST(MarkdownExporter, BlockWithALineWithoutOriginIsRendered)
{
    Document doc(QStringLiteral("text\n```\ncode\n```\n"));
    const int at = int(doc.text().string().indexOf(QStringLiteral("code")));
    // The new line reuses the block value of the code line, so it belongs to the same code block
    // although it has no origin.
    const BlockInfoPtr info = blockInfo(doc.text(), at);
    ModelBuilder line;
    line.para(QStringLiteral("more"), info);
    // The offset 5 steps over "code" and its line feed, placing the new line at the end of the
    // block.
    doc.text().insert(line.text(), at + 5);
    EXPECT_EQ(doc.exported(), QStringLiteral("text\n\n```\ncode\nmore\n```\n"));
}

TEST(MarkdownExporter, BlockWhoseExtentChangedUnrecordedIsComparedNotCopied)
{
    Document doc(QStringLiteral("Some   text\n"));
    const int at = int(doc.text().string().indexOf(QStringLiteral("text")));
    // Edits the text directly, without touch(), so the changed set stays empty. The block grows
    // from 12 to 13 characters, and that difference must keep the exporter from copying the old
    // source.
    doc.text().replaceCharacters({ at, 4 }, QStringLiteral("texts"));
    EXPECT_EQ(doc.exported(), QStringLiteral("Some   texts\n"));
    EXPECT_EQ(doc.exportedKnowingNothing(), doc.exported());
}

TEST(MarkdownExporter, BlockThatRendersToNothingKeepsItsSourceWhileUntouched)
{
    // A line of "&#32;" imports as a space: its own rendering is empty.
    const QString markdown = QStringLiteral("a\n\n&#32;\n\nb\n");
    Document doc(markdown);
    EXPECT_EQ(doc.exported(), markdown);
    EXPECT_EQ(doc.exportedKnowingNothing(), markdown);

    doc.replace(QStringLiteral("a\n"), QStringLiteral("c\n"));
    EXPECT_EQ(doc.exported(), QStringLiteral("c\n\n&#32;\n\nb\n"));

    // Typed over with spaces, the block is empty text and goes.
    Document typed(markdown);
    // The first space followed by a line feed is the imported "&#32;" paragraph. Once it is
    // recorded as changed and differs from the baseline, its empty rendering counts, and the block
    // disappears together with one of the gaps.
    typed.replace(QStringLiteral(" \n"), QStringLiteral("   \n"));
    EXPECT_EQ(typed.exported(), QStringLiteral("a\n\nb\n"));
}

TEST(MarkdownExporter, BlocksConcatenateToTheExportAndMapToTheirRanges)
{
    Document doc(QStringLiteral("\n# A\n\ntext\n- item\n"));
    doc.replace(QStringLiteral("text"), QStringLiteral("body"));
    const MarkdownExporter::Blocks blocks
        = MarkdownExporter().exportBlocks(doc.text(), doc.meta(), doc.baseline(), doc.changed());
    // A gap is the text before its block, and the trailer is what follows the last one, so joining
    // them in this order must give the whole export.
    QString joined;
    for (const MarkdownExporter::ExportedBlock& b : blocks.blocks)
        joined += b.gap + b.body;
    EXPECT_EQ(joined + blocks.trailer, doc.exported());
    ASSERT_EQ(blocks.blocks.size(), 3u);
    // Ranges are in model text, line feed included: "A\n" is 0 to 2, "body\n" 2 to 7 and "item\n"
    // 7 to 12.
    EXPECT_EQ(blocks.blocks[0].range, (TextRange { 0, 2 }));
    EXPECT_EQ(blocks.blocks[1].range, (TextRange { 2, 5 }));
    EXPECT_EQ(blocks.blocks[1].gap, QStringLiteral("\n\n"));
    EXPECT_EQ(blocks.blocks[2].range, (TextRange { 7, 5 }));
    EXPECT_EQ(blocks.blocks[2].gap, QStringLiteral("\n"));
}

TEST(MarkdownExporter, FragmentsAreRenderedBlocksOneEmptyLineApart)
{
    ModelBuilder b;
    b.para(QStringLiteral("Title"), block(Leaf::Heading { 1 }));
    b.para(QStringLiteral("   "));
    b.para(QStringLiteral("text"));
    // The blank paragraph leaves no extra gap, and unlike a whole document a fragment gets no
    // final line feed.
    EXPECT_EQ(MarkdownExporter().exportFragment(b.text()), QStringLiteral("# Title\n\ntext"));
}

TEST(MarkdownExporter, FirstCaptureOfAnOriginWins)
{
    Document doc(QStringLiteral("Some   text\n"));
    const auto origin = doc.text().attribute(kOriginAttribute, 0)->as<BlockOrigin>();
    const Baseline::Block* first = doc.baseline().find(origin.get());
    ASSERT_NE(first, nullptr);
    const Baseline::Rendering canonical = first->canonical;
    doc.text().replaceCharacters({ 0, 4 }, QStringLiteral("Other"));
    // The earlier baseline is handed in along with the edited text. Its entry for the origin must
    // stay, or the edited wording would pass for the source's own.
    const Baseline again = MarkdownExporter().captureBaseline(doc.text(), doc.baseline());
    ASSERT_NE(again.find(origin.get()), nullptr);
    EXPECT_EQ(again.find(origin.get())->canonical, canonical);
    // 12 is the length of "Some   text" with its line feed; the edited paragraph has 13.
    EXPECT_EQ(again.find(origin.get())->rangeLength, 12);
}

TEST(BaselineCapture, ExportsThatWaitSeeEveryOriginCaptured)
{
    QString markdown;
    for (int i = 0; i < 200; ++i)
        markdown += QStringLiteral("Paragraph   %1\n\n").arg(i);
    MarkdownImporter::Result imported = MarkdownImporter().importDocument(markdown);
    SerialQueue queue(QStringLiteral("baseline"));
    const BaselineCapture capture(queue, imported.content);
    // The copy shares the state of the capture: waiting through it for the baseline must leave the
    // original finished as well.
    const BaselineCapture copy = capture;
    const Baseline& baseline = copy.baseline();
    EXPECT_TRUE(capture.isFinished());
    // An empty set claims that nothing changed, so an origin missing from the baseline would show
    // up as a difference from the source.
    EXPECT_EQ(
        MarkdownExporter().exportMarkdown(imported.content, imported.meta, baseline, Origins()),
        markdown);
}

TEST(BaselineCapture, LetsGoOfItsCopyOfTheTextBeforeSayingItIsDone)
{
    // Restyling waits for this word: a copy still held would keep the loaded attributes alive
    // beside the styled ones.
    MarkdownImporter::Result imported
        = MarkdownImporter().importDocument(QStringLiteral("# Title\n\nSome *text*.\n"));
    // Moves the content out of the import result, and further down out of text as well, so that no
    // copy outside the capture keeps the marker alive.
    AttributedString text = std::exchange(imported.content, {});
    auto marker = std::make_shared<const AttributeObject>();
    // The weak pointer expires when the last text holding the marker attribute is gone, which
    // makes the release visible from outside.
    const std::weak_ptr<const AttributeObject> watched = marker;
    text.addAttribute(QStringLiteral("test.marker"), std::move(marker), { 0, text.length() });
    SerialQueue queue(QStringLiteral("baseline"));
    std::promise<bool> released;
    bool thenSawMarker = false;
    const BaselineCapture capture(
        queue, std::exchange(text, {}),
        [&](const AttributedString& captured, const Baseline&) {
            // This callback must still get the full text, so the capture may drop its copy only
            // after the call returns.
            thenSawMarker = captured.attribute(QStringLiteral("test.marker"), 0).has_value();
        },
        [&] { released.set_value(watched.expired()); });
    // Waits for the last callback, which noted whether the marker had already expired when it ran.
    // The wait also orders the write to thenSawMarker before the read below.
    EXPECT_TRUE(released.get_future().get());
    // Read as soon as the promise is fulfilled, so the capture has to count as finished before it
    // makes its last call.
    EXPECT_TRUE(capture.isFinished());
    EXPECT_TRUE(thenSawMarker);
}

// A document with a block of every kind, lists side by side, a definition after a quote and an
// indented block after a list, so that gaps and joins depend on the neighbours.
const QString kTreeDocument = QStringLiteral(
    "# Title\n\nFirst paragraph with *style*.\nSecond line.\n\n- one\n- two\n\n* three\n\n"
    "> quoted\n[ref]: https://example.org\n\n```js\nlet a = 1;\nlet b = 2;\n```\n\n"
    "| A | B |\n|---|---|\n| 1 | 2 |\n\n1. first\n2. second\n\n    indented\n\n"
    "Closing paragraph.\nOn two lines.\n\n\n\nlast\n");

TEST(MarkdownExporterTree, UpdatedTreeEqualsAWholeExportAfterEachEdit)
{
    // Each edit: what it replaces, by what, and whether the tree is updated around it (the
    // others need a whole export and say so).
    const struct
    {
        const char* name;
        const char* from;
        const char* to;
        bool updated;
    } edits[] = {
        { "typing inside a paragraph", "paragraph with", "paragraph xwith", true },
        { "typing in a list item", "two", "twoo", true },
        { "deleting a list item", "twoo\n", "", true },
        { "typing in a quote", "quoted", "quoted!", true },
        { "typing in code", "let b", "let bb", true },
        { "typing in indented code after a list", "indented", "indentedx", true },
        { "splitting a paragraph", "Closing paragraph.", "Closing\nparagraph.", true },
        { "typing in the split paragraph's second half", "paragraph.", "paragraph!", true },
        { "deleting the heading", "Title\n", "", true },
        { "typing at the very end", "last\n", "last!\n", true },
    };
    // The edits build on one another in this one document: "twoo" exists only after the second
    // edit, and "Closing" stands on its own line only after the split. Reordering the table would
    // break the searches.
    Document doc(kTreeDocument);
    const MarkdownExporter exporter;
    MarkdownExporter::Tree tree
        = exporter.exportTree(doc.text(), doc.meta(), doc.baseline(), doc.changed());
    for (const auto& e : edits) {
        SCOPED_TRACE(e.name);
        const QString from = QString::fromUtf8(e.from);
        const QString to = QString::fromUtf8(e.to);
        // Found before the edit with the same search that replace() uses, so both mean the same
        // place.
        const int at = int(doc.text().string().indexOf(from));
        ASSERT_GE(at, 0);
        doc.replace(from, to);
        // The range is in the text after the edit, and the change is the signed growth. Typing
        // "twoo" over "two" gives length 4 and +1; deleting "twoo\n" gives length 0 and -5.
        const TextRange edited { at, int(to.size()) };
        const int change = int(to.size() - from.size());
        const MarkdownExporter::Tree whole
            = exporter.exportTree(doc.text(), doc.meta(), doc.baseline(), doc.changed());
        // Takes the tree from before the edit but the text from after it.
        const std::optional<MarkdownExporter::Tree> updated = exporter.updateTree(
            tree, doc.text(), doc.meta(), doc.baseline(), doc.changed(), edited, change);
        EXPECT_EQ(updated.has_value(), e.updated);
        if (updated) {
            EXPECT_EQ(updated->records, whole.records);
            EXPECT_EQ(updated->trailer, whole.trailer);
            EXPECT_EQ(MarkdownExporter::markdown(*updated), doc.exported());
        }
        // The next edit starts from the updated tree, so a mistake that slipped into it would
        // carry on into the later comparisons.
        tree = updated.value_or(whole);
    }
}

TEST(MarkdownExporterTree, AnOriginAlsoStandingElsewhereNeedsAWholeExport)
{
    // A copy of the second paragraph, its origin with it, goes in near the end: which block
    // uses the origin is decided far from the edit.
    Document doc(QStringLiteral("alpha\n\nbeta\n\ngamma\n\ndelta\n\nepsilon\n\nzeta\n"));
    const MarkdownExporter exporter;
    const MarkdownExporter::Tree tree
        = exporter.exportTree(doc.text(), doc.meta(), doc.baseline(), doc.changed());
    const int beta = int(doc.text().string().indexOf(u"beta"));
    // The substring keeps its attributes, so the copy of "beta\n" carries the same origin as the
    // paragraph it came from.
    const AttributedString moved = doc.text().attributedSubstring({ beta, 5 });
    doc.text().insert(moved, int(doc.text().string().indexOf(u"zeta")));
    // Searching from one past the first "beta" finds the copy at 31, far from the original at 6.
    const int at = int(doc.text().string().indexOf(u"beta", beta + 1));
    // Looking only around position 31 cannot tell that an earlier block already uses the origin,
    // so the update must decline rather than return a tree.
    EXPECT_EQ(exporter.updateTree(
                  tree, doc.text(), doc.meta(), doc.baseline(), doc.changed(), { at, 5 }, 5),
        std::nullopt);
}

} // namespace
} // namespace wendroft
