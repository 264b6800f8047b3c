/*
 * Checks the editor's document cycle: loading Markdown, editing it through the text view, and
 * getting Markdown back. A load resets the revision and the undo history and gives blocks an
 * origin that ties them to their source; edits mark origins as changed, and a snapshot renders
 * Markdown from the text and those marks. The tests compare snapshots with the loaded source or
 * with a fresh export. Others follow the styling of long documents, which starts during the load
 * and finishes through the event loop, so they must either check before events run or wait for
 * them.
 */
#include "Editor/EditorController.h"

#include "BlockModel/BlockInfo.h"
#include "ControllerTestSupport.h"
#include "Editor/MarkdownSnapshot.h"
#include "Markdown/ExportTestSupport.h"
#include "Platform/Text/TextAttachment.h"
#include "Platform/Text/TextAttributes.h"
#include "Platform/Text/TextView.h"
#include "Support/Dispatch.h"
#include "Support/Localization.h"

#include <QDirIterator>
#include <QSignalSpy>
#include <QStringDecoder>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace wendroft {
namespace {

using namespace Qt::StringLiterals;

using test::changedSet;
using test::find;
using test::originAt;
using test::typeAt;

// Reduces a block's leaf to the distinction the test needs: headings and paragraphs may end the
// text, and whatever yields other may not.
QString leafName(const Leaf& leaf)
{
    if (leaf.is<Leaf::Heading>())
        return QStringLiteral("heading");
    if (leaf.is<Leaf::Paragraph>())
        return QStringLiteral("paragraph");
    return QStringLiteral("other");
}

TEST(EditorController, EmptyMarkdownLoadsOnePlainParagraph)
{
    EditorController controller;
    controller.load(QString());
    // Even an empty document holds one line feed, so the text has a paragraph for the caret.
    EXPECT_EQ(controller.storage().string(), QStringLiteral("\n"));
    EXPECT_EQ(*blockInfo(controller.storage().text(), 0), *BlockInfo::plain());
    EXPECT_EQ(controller.revision(), 0);
    // The first call takes the snapshot and the second renders it. The line feed added to the text
    // must not show up in the Markdown.
    EXPECT_EQ(controller.markdownSnapshot()(), QString());
}

TEST(EditorController, TextEndsInAPlainParagraphOrHeadingAfterLoading)
{
    struct Case
    {
        const char* name;
        const char* markdown;
        bool appended;
    };
    // The last column tells whether the load has to add an empty paragraph. A list item or quote
    // that ends in a paragraph needs none, though the paragraph is nested.
    const Case cases[] = {
        { "FencedCode", "text\n\n```\ncode\n```\n", true },
        { "Table", "| a | b |\n|---|---|\n| 1 | 2 |\n", true },
        { "MathBlock", "$$\nx^2\n$$\n", true },
        { "FrontMatterOnly", "---\ntitle: x\n---\n", true },
        { "Divider", "text\n\n---\n", true },
        { "Heading", "# Title\n", false },
        { "Paragraph", "Some text\n", false },
        { "ParagraphInListItem", "- item\n", false },
        { "ParagraphInQuote", "> quoted\n", false },
        { "HeadingWithoutLineFeed", "# Title", false },
    };
    // One controller serves all cases, so each load must also clear what the case before it left
    // behind.
    EditorController controller;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString markdown = QString::fromUtf8(c.markdown);
        controller.load(markdown);
        const AttributedString& text = controller.storage().text();
        ASSERT_TRUE(text.string().endsWith(u'\n'));
        const BlockInfoPtr last = blockInfo(text, text.length() - 1);
        EXPECT_NE(leafName(last->leaf()), QStringLiteral("other"));
        // An added paragraph is only a line feed after another block's line feed, has plain block
        // info and carries no origin, since no source stands for it. The length check keeps a
        // one-character text from passing.
        const bool endsInEmptyPlain = text.length() >= 2 && text.string().endsWith(u"\n\n")
            && *last == *BlockInfo::plain() && !originAt(controller, text.length() - 1);
        EXPECT_EQ(endsInEmptyPlain, c.appended);
        // Whatever was added, an unedited document saves as it was read.
        EXPECT_EQ(controller.markdownSnapshot()(), markdown);
        EXPECT_EQ(controller.undo().canUndo(), false);
    }
}

// Every example and real file of the export tests, opened and saved without an edit, and again
// after a character typed and deleted (which makes the save render the touched block).
TEST(EditorController, UneditedDocumentsSaveByteForByte)
{
    std::vector<test::Example> examples = test::gfmExamples();
    const std::vector<test::Example> commonMark = test::commonMarkExamples();
    examples.insert(examples.end(), commonMark.begin(), commonMark.end());
    // Guards against a test that passes because the example lists came back nearly empty.
    ASSERT_GT(examples.size(), 1000u);
    const QString webModules
        = qEnvironmentVariable("WENDROFT_TEST_DATA") + QStringLiteral("/../../web/node_modules");
    QDirIterator files(webModules, { QStringLiteral("*.md"), QStringLiteral("*.markdown") },
        QDir::Files, QDirIterator::Subdirectories);
    int realFiles = 0;
    while (files.hasNext()) {
        const QString path = files.next();
        QStringDecoder decoder(QStringDecoder::Utf8);
        const QString text = decoder(test::readFileBytes(path));
        // The error state is known only once the bytes have been converted to a string. Files that
        // are not valid UTF-8 are skipped, because the comparison works on decoded text.
        if (decoder.hasError())
            continue;
        examples.push_back({ path, text });
        ++realFiles;
    }
    EXPECT_GE(realFiles, 200) << "run tools/setup: web/node_modules holds the real-world files";

    EditorController controller;
    for (const test::Example& example : examples) {
        SCOPED_TRACE(example.name.toStdString());
        controller.load(example.markdown);
        EXPECT_EQ(controller.markdownSnapshot()(), example.markdown);
        typeAt(controller, 0, QStringLiteral("x"));
        controller.textView()->deleteBackward();
        // The typed and the deleted character count as two changes from the 0 that a load sets. A
        // text that looks the same again is still an edited one, so the save below cannot simply
        // return the loaded Markdown by revision.
        ASSERT_EQ(controller.revision(), 2);
        const QString saved = controller.markdownSnapshot()();
        // Compares as a boolean so that a failure prints an offset and not two whole documents.
        // The search for the first difference is given both ends, so a text that is cut short
        // reports its own length.
        EXPECT_TRUE(saved == example.markdown)
            << "first difference at "
            << std::mismatch(
                   saved.begin(), saved.end(), example.markdown.begin(), example.markdown.end())
                    .first
                - saved.begin();
    }
}

TEST(EditorController, SnapshotOfAHeadingWithoutLineFeedIsTheLoadedText)
{
    EditorController controller;
    controller.load(QStringLiteral("# Title"));
    // The text gains the line feed that the source lacks, and the save leaves it out again.
    EXPECT_EQ(controller.storage().string(), QStringLiteral("Title\n"));
    EXPECT_EQ(controller.markdownSnapshot()(), QStringLiteral("# Title"));
}

TEST(EditorController, TypingAndDeletingCountsTwoChangesAndReExports)
{
    EditorController controller;
    // The spy is in place before the load, so a count of 0 shows that loading does not report a
    // text change.
    QSignalSpy changes(&controller, &EditorController::textChanged);
    controller.load(QStringLiteral("Alpha  beta\n\nGamma\n"));
    EXPECT_EQ(changes.count(), 0);
    typeAt(controller, 2, QStringLiteral("x"));
    controller.textView()->deleteBackward();
    EXPECT_EQ(controller.revision(), 2);
    EXPECT_EQ(changes.count(), 2);
    // Re-exported, yet the untouched rendering keeps the block's own source (two spaces).
    EXPECT_EQ(controller.markdownSnapshot()(), QStringLiteral("Alpha  beta\n\nGamma\n"));
}

TEST(EditorController, EditsMarkTheirBlockAndAtAnEdgeItsNeighbour)
{
    struct Case
    {
        const char* name;
        const char* at; // text the edit goes before
        int offset; // into it
        std::vector<int> changed; // block indexes
    };
    // With second in the middle, offset 3 falls inside it and offset 6 just before its line feed,
    // so both touch one block. Offset 0 lies directly after the line feed of first, so the
    // neighbour is marked as well. The reverse does not hold: at offset 6 the block's own line
    // feed still separates the edit from third.
    const Case cases[] = {
        { "InsideSecondBlock", "second", 3, { 1 } },
        { "StartOfSecondBlock", "second", 0, { 0, 1 } },
        { "EndOfSecondBlock", "second", 6, { 1 } },
        { "InsideLastBlock", "third", 2, { 2 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EditorController controller;
        controller.load(QStringLiteral("first\n\nsecond\n\nthird\n"));
        // Taken before the edit, since origins are compared by address and the expected set is
        // built from these pointers.
        const std::vector<const BlockOrigin*> origins = test::originsInOrder(controller);
        ASSERT_EQ(origins.size(), 3u);
        typeAt(controller, find(controller, QString::fromUtf8(c.at)) + c.offset, u"x"_s);
        std::set<const BlockOrigin*> expected;
        for (const int index : c.changed)
            expected.insert(origins[size_t(index)]);
        EXPECT_EQ(changedSet(controller), expected);
    }
}

TEST(EditorController, AttributeOnlyEditMarksTheBlockChanged)
{
    EditorController controller;
    controller.load(QStringLiteral("first\n\nsecond word\n\nthird\n"));
    const std::vector<const BlockOrigin*> origins = test::originsInOrder(controller);
    TextView& view = *controller.textView();
    const TextRange word { find(controller, u"word"_s), 4 };
    // An edit made directly in the storage has to be framed by this call and didChangeText. The
    // missing replacement string says that only attributes change, yet the range must still mark
    // its block.
    ASSERT_TRUE(view.shouldChangeText(word, std::nullopt));
    controller.storage().addAttribute(kInlineAttribute, AttributeValue(1), word);
    view.didChangeText();
    EXPECT_EQ(changedSet(controller), std::set { origins[1] });
    // The inline value 1 exports as bold, so the source of the middle block changes although its
    // characters do not.
    EXPECT_EQ(
        controller.markdownSnapshot()(), QStringLiteral("first\n\nsecond **word**\n\nthird\n"));
}

TEST(EditorController, ThemeReloadAndAppearanceChangeEditNoBlock)
{
    EditorController controller;
    controller.load(QStringLiteral("# Title\n\ntext with `code`\n\n```js\nlet x;\n```\n"));
    // These calls restyle the text or lay it out again without a user edit. If they marked blocks
    // as changed, switching the theme would be enough to make an unedited document count as
    // edited.
    controller.reloadTheme();
    controller.darkOverride = true;
    controller.appearanceDidChange();
    controller.rendering().relayoutDiagrams();
    EXPECT_TRUE(controller.documentMarkdown().changedOrigins().empty());
    EXPECT_EQ(controller.revision(), 0);
}

TEST(EditorController, SnapshotKeepsTheRevisionItWasTakenAt)
{
    EditorController controller;
    controller.load(QStringLiteral("one\n\ntwo\n"));
    typeAt(controller, 3, QStringLiteral("!"));
    // Neither snapshot is rendered until after the next edit. Each must have fixed its content
    // when it was taken, not when it is called.
    const auto first = controller.markdownSnapshot();
    const auto second = controller.markdownSnapshot();
    typeAt(controller, 0, QStringLiteral("more "));
    EXPECT_EQ(first(), QStringLiteral("one!\n\ntwo\n"));
    EXPECT_EQ(second(), QStringLiteral("one!\n\ntwo\n"));
    EXPECT_EQ(controller.markdownSnapshot()(), QStringLiteral("more one!\n\ntwo\n"));
}

// A long document's Markdown is not kept beside its text once its readers have it; readers of
// one revision meanwhile share one rendering.
TEST(EditorController, ARenderedSnapshotIsSharedByItsReadersAndLetGoAfterThem)
{
    EditorController controller;
    controller.load(QStringLiteral("one\n\ntwo\n"));
    typeAt(controller, 3, QStringLiteral("!"));
    auto first = controller.markdownSnapshot();
    auto second = controller.markdownSnapshot();
    // Equal data pointers show that both readers got the same buffer, not two equal renderings.
    EXPECT_EQ(first().constData(), second().constData());
    const QString read = controller.markdownSnapshot()();
    EXPECT_EQ(read, QStringLiteral("one!\n\ntwo\n"));
    // A QString is detached when nobody else shares its buffer. Here the two snapshots still hold
    // it, so this must be false.
    EXPECT_FALSE(read.isDetached());
    // The last reader gone, the text read is the only copy left.
    first = nullptr;
    // Both callables have to go before the check, as each keeps the shared rendering alive. If the
    // controller kept a copy of its own, the string would still be shared afterwards.
    second = nullptr;
    EXPECT_TRUE(read.isDetached());
}

TEST(EditorController, SnapshotsAfterEditsEqualAFreshWholeExport)
{
    // Each snapshot starts from the one before it and renders only the blocks around the edits
    // since; every one must read exactly as an export of the whole text.
    QString markdown = QStringLiteral("# Notes\n\n");
    for (int i = 0; i < 40; ++i) {
        markdown += QStringLiteral("Paragraph %1 with **bold** text.\n\n- item %1\n- next %1\n\n"
                                   "> quote %1\n\n```\ncode %1\n```\n\n")
                        .arg(i);
    }
    markdown += QStringLiteral("| a | b |\n|---|---|\n| 1 | 2 |\n\nThe end.\n");
    EditorController controller;
    controller.load(markdown);
    // Makes sure the baseline exists before the first edit; the comparison below uses the same
    // one.
    controller.documentMarkdown().baseline();
    TextView& view = *controller.textView();
    // The steps run in order on one document and build on each other. Typing again, deleting back
    // and the new paragraph use the caret left by the step before, so reordering them changes what
    // they test.
    const struct
    {
        const char* name;
        std::function<void()> edit;
    } edits[] = {
        { "typing in a paragraph",
            [&] { typeAt(controller, find(controller, "Paragraph 20") + 3, "x"); } },
        { "typing again there", [&] { view.insertText(QStringLiteral("yz")); } },
        { "deleting back", [&] { view.deleteBackward(); } },
        { "a new paragraph", [&] { view.insertNewline(); } },
        { "typing in a list item",
            [&] { typeAt(controller, find(controller, "item 5"), "list "); } },
        { "typing in code", [&] { typeAt(controller, find(controller, "code 30"), "more "); } },
        { "joining a quote to the paragraph before",
            [&] {
                view.setSelection(TextSelection::caret(find(controller, "quote 7")));
                view.deleteBackward();
            } },
        { "two edits far apart",
            [&] {
                // The trailing space keeps the search from stopping at Paragraph 10 or a later
                // one. Both edits happen before the next snapshot, which then has two separate
                // places to render again.
                typeAt(controller, find(controller, "Paragraph 1 "), "A");
                typeAt(controller, find(controller, "Paragraph 39"), "B");
            } },
        { "a cell", [&] { typeAt(controller, find(controller, "1\n2\n"), "9"); } },
        { "the last paragraph", [&] { typeAt(controller, find(controller, "The end."), "!"); } },
        { "undo", [&] { controller.undo().undo(); } },
        { "undo again", [&] { controller.undo().undo(); } },
    };
    for (const auto& e : edits) {
        SCOPED_TRACE(e.name);
        e.edit();
        const QString snapshot = controller.markdownSnapshot()();
        const auto& changed = controller.documentMarkdown().changedOrigins();
        // The reference export gets the same text, front data, baseline and changed origins as the
        // snapshot, so a difference can only come from rendering in steps.
        EXPECT_EQ(snapshot,
            MarkdownExporter().exportMarkdown(controller.storage().text(),
                controller.documentMarkdown().meta(), controller.documentMarkdown().baseline(),
                std::unordered_set(changed.begin(), changed.end())));
    }
}

TEST(EditorController, LongDocumentsShowTheirStartStyledAndStyleTheRestSoon)
{
    QString markdown;
    for (int i = 0; i < 2000; ++i)
        markdown += QStringLiteral("## Heading %1\n\nText %1.\n\n").arg(i);
    EditorController controller;
    controller.load(markdown);
    const AttributedString& text = controller.storage().text();
    // A font attribute is the sign that a place has been styled; imported text has none until
    // then.
    const auto fontAt = [&](int at) { return text.attribute(kFontAttribute, at); };
    // Read straight after the load, before any event runs, so this styling was done by the load
    // itself. The line feed in the search keeps Heading 10 from matching.
    EXPECT_TRUE(fontAt(find(controller, "Heading 1\n")).has_value());
    const int last = find(controller, "Heading 1999");
    // If the last heading lay within the first step, finding it styled would prove nothing about
    // the later ones.
    ASSERT_GT(last, EditorStyling::kFirstScreenStep);
    // Waiting runs the event loop, which the remaining styling needs in order to proceed.
    EXPECT_TRUE(QTest::qWaitFor([&] { return fontAt(last).has_value(); }, 10000));
    // Once styled, the text is as a whole restyle makes it.
    const AttributedString styled = controller.storage().text();
    controller.reloadTheme();
    EXPECT_EQ(controller.storage().text(), styled);
}

TEST(EditorController, ATableAcrossTheStyledStartIsStyledWholeAndTheNextTableIsNot)
{
    // The first step ends inside the first table: the start takes all its cells, whatever its
    // length, but not the table after the next paragraph.
    const auto table = [](const QString& name, int rows) {
        QString markdown = QStringLiteral("| %1 | b | c |\n|---|---|---|\n").arg(name);
        for (int row = 0; row < rows; ++row)
            markdown += QStringLiteral("| %1 r%2 | x | y |\n").arg(name).arg(row);
        return markdown;
    };
    QString markdown = QStringLiteral("Intro.\n\n") + table(QStringLiteral("first"), 700)
        + QStringLiteral("\nBetween.\n\n") + table(QStringLiteral("second"), 700);
    EditorController controller;
    controller.load(markdown);
    const AttributedString& text = controller.storage().text();
    const auto styled = [&](const QString& needle) {
        return text.attribute(kFontAttribute, find(controller, needle)).has_value();
    };
    ASSERT_GT(find(controller, "first r0\n"), 0);
    // The table has to begin inside the first step, while its 700 rows are meant to carry it past
    // the end of that step.
    ASSERT_LT(find(controller, "first r0\n"), EditorStyling::kFirstScreenStep);
    // Samples the first two rows, the middle and the last row. The closing line feed makes r1
    // differ from r10 and r100.
    for (const char* cell : { "first r0\n", "first r1\n", "first r350\n", "first r699\n" }) {
        SCOPED_TRACE(cell);
        EXPECT_TRUE(styled(cell));
    }
    // No event has run since the load, so a styled cell here could only mean that the first step
    // went too far.
    EXPECT_FALSE(styled("second r0\n"));
}

TEST(EditorController, ALoadThatFollowsAnotherStylesItsOwnRestWithAnEditMeanwhile)
{
    // The rest waits for the load's baseline capture: an older load's word must neither start
    // nor stop it, and an edit in the styled start moves where the rest begins.
    const auto document = [](const QString& heading) {
        QString markdown;
        for (int i = 0; i < 2000; ++i)
            markdown += QStringLiteral("## %1 %2\n\nText %2.\n\n").arg(heading).arg(i);
        return markdown;
    };
    EditorController controller;
    controller.load(document(QStringLiteral("Heading")));
    // Follows the first load with no event loop turn between them, so work left over from that
    // load can still arrive while this one is being finished.
    controller.load(document(QStringLiteral("Section")));
    // Adds 6 characters before the unstyled part, which moves its start by 6. A stored offset that
    // was not adjusted would leave the wrong stretch unstyled.
    typeAt(controller, find(controller, "Section 1\n"), QStringLiteral("First "));
    const AttributedString& text = controller.storage().text();
    // Searched for after the edit, because the insertion has shifted the heading.
    const int last = find(controller, "Section 1999");
    ASSERT_GT(last, EditorStyling::kFirstScreenStep);
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return text.attribute(kFontAttribute, last).has_value(); }, 10000));
    // Reaching the last heading is not enough: the comparison with a whole restyle also finds gaps
    // and wrong styling in between.
    const AttributedString styled = controller.storage().text();
    controller.reloadTheme();
    EXPECT_EQ(controller.storage().text(), styled);
}

// Notes, at the first paint of a view, what the text looked like then.
class FirstPaint : public QObject
{
public:
    explicit FirstPaint(std::function<void()> onPaint)
        : m_onPaint(std::move(onPaint))
    { }
    bool painted = false;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // A filter sees the event before the view does, so the callback observes the text as it is
        // about to be painted. The flag is set first, so a paint caused by the callback cannot
        // call it again.
        if (event->type() == QEvent::Paint && !painted) {
            painted = true;
            m_onPaint();
        }
        // Passing the event on lets the view paint as usual.
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> m_onPaint;
};

TEST(EditorController, LongDocumentsArePaintedBeforeTheRestIsStyled)
{
    QString markdown;
    for (int i = 0; i < 2000; ++i)
        markdown += QStringLiteral("## Heading %1\n\nText %1.\n\n").arg(i);
    EditorController controller;
    TextView& view = *controller.textView();
    view.resize(800, 600);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    // Delivers what showing the window has posted, so that those events are over before the load
    // and the paint noted below belongs to the loaded text.
    QCoreApplication::sendPostedEvents();

    controller.load(markdown);
    const AttributedString& text = controller.storage().text();
    // Walks to the first place without a font, which is where the load stopped styling.
    int unstyled = 0;
    while (unstyled < text.length() && text.attribute(kFontAttribute, unstyled).has_value())
        ++unstyled;
    ASSERT_LT(unstyled, text.length());
    // Stays empty if no paint happens, so a missing paint is not taken for an unstyled text.
    std::optional<bool> styledAtPaint;
    FirstPaint watch([&] { styledAtPaint = text.attribute(kFontAttribute, unstyled).has_value(); });
    view.viewport()->installEventFilter(&watch);
    ASSERT_TRUE(QTest::qWaitFor([&] { return watch.painted; }, 10000));
    // The place was still unstyled when the paint began. Had the rest been styled first, the user
    // would have waited for all of it before seeing anything.
    EXPECT_EQ(styledAtPaint, false);
    const int last = find(controller, "Heading 1999");
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return text.attribute(kFontAttribute, last).has_value(); }, 10000));
}

TEST(EditorController, TheFirstPaintShowsTheScreenAsTheWholeStyledTextDoes)
{
    // The load styles as far as the screen reaches, however many characters that takes.
    QString headings;
    for (int i = 0; i < 2000; ++i)
        headings += QStringLiteral("## Heading %1\n\nText %1.\n\n").arg(i);
    QString paragraphs;
    for (int i = 0; i < 40; ++i)
        paragraphs += QStringLiteral("Words *in* a long paragraph. ").repeated(20) + u"\n\n"_s;
    QString code = u"```cpp\n"_s;
    for (int i = 0; i < 400; ++i)
        code += QStringLiteral("int value%1 = %1; // a line of code that is not short at all\n")
                    .arg(i);
    code += u"```\n\n"_s;
    // The documents need very different amounts of text to fill the same 1000 pixels: many short
    // lines, paragraphs of 20 sentences each, or a single block of 400 lines that does not fit. A
    // fixed number of characters would not suit them all.
    const struct
    {
        const char* name;
        QString markdown;
    } documents[] = {
        { "short blocks", headings },
        { "long paragraphs", paragraphs },
        { "a code block taller than the screen", code + headings },
    };
    for (const auto& document : documents) {
        SCOPED_TRACE(document.name);
        EditorController controller;
        TextView& view = *controller.textView();
        view.resize(800, 1000);
        view.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
        QCoreApplication::sendPostedEvents();

        controller.load(document.markdown);
        TextRange shown;
        std::optional<AttributedString> painted;
        // Both values are taken at the moment of painting. The copy of the visible part keeps its
        // attributes as they were, while the text itself goes on being styled.
        FirstPaint watch([&] {
            shown = controller.layoutManager().glyphRangeForBoundingRect(
                QRectF(0, 0, controller.container().width(), view.viewport()->height()));
            painted = controller.storage().text().attributedSubstring(shown);
        });
        view.viewport()->installEventFilter(&watch);
        ASSERT_TRUE(QTest::qWaitFor([&] { return watch.painted; }, 10000));
        // An empty range would make the final comparison pass without comparing anything.
        ASSERT_GT(shown.length, 0);
        // Restyles the whole text, so the same range now shows what the first paint should already
        // have had.
        controller.reloadTheme();
        EXPECT_EQ(controller.storage().text().attributedSubstring(shown), painted);
    }
}

TEST(MarkdownSnapshot, RendersOnceForReadersOnManyThreads)
{
    std::atomic<int> renders = 0;
    MarkdownSnapshot snapshot([&renders] {
        ++renders;
        auto tree = std::make_shared<MarkdownSnapshot::Tree>();
        // The trailer alone is enough to make the value read text; no blocks are needed.
        tree->trailer = QStringLiteral("text");
        return std::shared_ptr<const MarkdownSnapshot::Tree>(std::move(tree));
    });
    std::vector<std::jthread> readers;
    std::atomic<int> correct = 0;
    // Adds 1 for a reader that got the right text. The threads share the counter, so it has to be
    // atomic.
    for (int i = 0; i < 8; ++i)
        readers.emplace_back([&] { correct += snapshot.value() == QStringLiteral("text"); });
    // Destroying the threads joins them, so both counters are final when they are read.
    readers.clear();
    EXPECT_EQ(renders.load(), 1);
    EXPECT_EQ(correct.load(), 8);
}

TEST(EditorController, SnapshotsRenderOnAnotherThread)
{
    EditorController controller;
    controller.load(QStringLiteral("# Head\n\nbody\n"));
    typeAt(controller, find(controller, u"body"_s), QStringLiteral("new "));
    // Taken on the thread that owns the controller; only the rendering moves to the other thread.
    const auto snapshot = controller.markdownSnapshot();
    QString rendered;
    // Joining before the check makes the result written by the other thread visible here.
    std::thread([&] { rendered = snapshot(); }).join();
    EXPECT_EQ(rendered, QStringLiteral("# Head\n\nnew body\n"));
}

TEST(EditorController, SelectionChangesWhileLoadingAreNotReported)
{
    EditorController controller;
    controller.load(QStringLiteral("one two three four five\n"));
    // The selection ends at 17, beyond the 6 characters of the text loaded next, so installing
    // that text has to clip it. The spy comes after this line and starts at 0.
    controller.textView()->setSelection(TextSelection::of(TextRange { 5, 12 }));
    QSignalSpy selections(&controller, &EditorController::selectionChanged);
    // Installing the shorter text clips the selection; only the reset to the start is reported.
    controller.load(QStringLiteral("other\n"));
    EXPECT_EQ(selections.count(), 1);
    EXPECT_EQ(controller.textView()->selectedRange(), (TextRange { 0, 0 }));
    controller.textView()->setSelection(TextSelection::caret(3));
    // Reporting works again once the load is over.
    EXPECT_EQ(selections.count(), 2);
}

TEST(EditorController, UndoRestoresTheLoadedSourceOfABlock)
{
    EditorController controller;
    // The star markers and the double space are spellings that must survive, both in the blocks
    // left alone and around the typed word.
    const QString markdown = QStringLiteral("* one\n* two\n\nA  paragraph\n");
    controller.load(markdown);
    typeAt(controller, find(controller, u"paragraph"_s), QStringLiteral("new "));
    EXPECT_EQ(
        controller.markdownSnapshot()(), QStringLiteral("* one\n* two\n\nA  new paragraph\n"));
    controller.textView()->undo();
    // Undo counts as a further change and does not take the revision back to 0, yet the block
    // returns to its loaded source.
    EXPECT_EQ(controller.revision(), 2);
    EXPECT_EQ(controller.markdownSnapshot()(), markdown);
}

TEST(EditorController, ALoadOverAnEditedDocumentKeepsNothingOfIt)
{
    EditorController controller;
    controller.load(QStringLiteral("# Old title\n\nOld paragraph with ![a picture](old.png)\n"));
    typeAt(controller, find(controller, u"paragraph"_s), QStringLiteral("edited "));
    ASSERT_TRUE(controller.markdownSnapshot()().contains(u"edited"_s));
    ASSERT_TRUE(controller.undo().canUndo());
    controller.documentMarkdown().baseline(); // the capture has let go of its copy of the text
    // Its job may still hold the baseline's origins for a moment after handing it over, and the
    // list of runs it shared goes back to the main thread to be let go of.
    SerialQueue::drainAll();
    QCoreApplication::sendPostedEvents();
    // The reference is to the storage's own text, so after the second load it reads the new
    // document.
    const AttributedString& text = controller.storage().text();
    // Weak pointers watch the old objects without keeping them alive, so their expiry shows that
    // nothing else holds them.
    const std::weak_ptr<const AttributeObject> oldOrigin
        = text.attribute(kOriginAttribute, find(controller, u"Old edited paragraph"_s))->toObject();
    const std::weak_ptr<const AttributeObject> oldPicture
        = text.attribute(kAttachmentAttribute, find(controller, QString(kAttachmentCharacter)))
              ->toObject();
    // Both must be alive up to here, or their expiry after the load would say nothing about the
    // load.
    ASSERT_FALSE(oldOrigin.expired());
    ASSERT_FALSE(oldPicture.expired());

    const QString markdown = QStringLiteral("# New title\n\nNew paragraph\n");
    controller.load(markdown);
    EXPECT_TRUE(oldOrigin.expired());
    EXPECT_TRUE(oldPicture.expired());
    // A search without a match gives -1.
    EXPECT_EQ(find(controller, u"Old"_s), -1);
    // A text this short is styled completely within the load, with no wait for events.
    EXPECT_TRUE(text.attribute(kFontAttribute, find(controller, u"New title"_s)).has_value());
    EXPECT_TRUE(text.attribute(kFontAttribute, find(controller, u"New paragraph"_s)).has_value());
    EXPECT_FALSE(controller.undo().canUndo());
    EXPECT_EQ(controller.revision(), 0);
    EXPECT_EQ(controller.markdownSnapshot()(), markdown);
    // The new document must take edits as well: its blocks are exported from their own origins,
    // with nothing left of the old ones.
    typeAt(controller, find(controller, u"paragraph"_s), QStringLiteral("edited "));
    EXPECT_EQ(
        controller.markdownSnapshot()(), QStringLiteral("# New title\n\nNew edited paragraph\n"));
}

TEST(EditorController, DocumentDirectoryOfAFileIsItsFolder)
{
    EditorController controller;
    controller.load(QStringLiteral("text\n"), QUrl::fromLocalFile(QStringLiteral("/docs/a.md")));
    std::vector<QString> folders;
    controller.withDocumentDirectory([&](const QString& folder) { folders.push_back(folder); });
    // The folder keeps its closing slash, and the callback has run exactly once by the time the
    // call returns.
    EXPECT_EQ(folders, std::vector { QStringLiteral("/docs/") });
}

TEST(EditorController, UntitledDocumentAsksForASaveLocation)
{
    EditorController controller;
    controller.load(QStringLiteral("text\n"));
    std::vector<QString> folders;
    const auto collect = [&](const QString& folder) { folders.push_back(folder); };

    controller.withDocumentDirectory(collect);
    EXPECT_TRUE(folders.empty()) << "without a host's save request nothing happens";

    controller.requestSaveLocation = [&](std::function<void(bool)> done) { done(false); };
    controller.withDocumentDirectory(collect);
    EXPECT_TRUE(folders.empty()) << "the user gave no file";

    // The file's URL is set before done is called with true, so the folder is known when the
    // waiting callback runs. The callback then gets the folder of the newly saved file.
    controller.requestSaveLocation = [&](std::function<void(bool)> done) {
        controller.setBaseURL(QUrl::fromLocalFile(QStringLiteral("/saved/doc.md")));
        done(true);
    };
    controller.withDocumentDirectory(collect);
    EXPECT_EQ(folders, std::vector { QStringLiteral("/saved/") });
}

TEST(EditorController, AccessibleNameIsTheEditorsLabel)
{
    EditorController controller;
    // Compared with the localized string and not with fixed words, so the check holds in whichever
    // language is loaded.
    EXPECT_EQ(controller.textView()->accessibleName(), L(QStringLiteral("editor.accessibility")));
}

} // namespace
} // namespace wendroft
