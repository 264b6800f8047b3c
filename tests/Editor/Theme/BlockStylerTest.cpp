/*
 * Checks which display attributes the styler writes for a given model. Most tests build a styled
 * storage from Markdown, look up a word and read the font, colours or paragraph style found there;
 * others set model attributes by hand, restyle a range and see what changed. A restyle takes the
 * range, an optional composition range to leave untouched, and whether neighbouring paragraphs are
 * included. Several tests strip the display attributes first, so that an attribute's presence
 * shows where the styler has been. The write counter tells a restyle that found nothing to do from
 * one that wrote the same values again.
 */
#include "StylerTestSupport.h"

#include "Appearance/Palette.h"
#include "BlockModel/InlineStyle.h"
#include "Editor/Theme/EditorTheme.h"
#include "Platform/Text/LayoutManager.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QTextLayout>

namespace wendroft {
namespace {

using test::StyledText;

// Asked of the system, since the family behind the fixed and general fonts differs from machine to
// machine.
QString fixedFamily()
{
    return QFontDatabase::systemFont(QFontDatabase::FixedFont).family();
}

QString generalFamily()
{
    return QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
}

// Size, weight and pitch each have to be part of the cache key: changing any one of them alone
// must give a different font, while asking twice with the same three gives an equal one.
TEST(BlockStyler, FontCacheGivesOneFontPerSizeWeightAndPitch)
{
    BlockStyler styler;
    const QFont body = styler.font(16, QFont::Normal, BlockStyler::Pitch::Proportional);
    EXPECT_EQ(styler.font(16, QFont::Normal, BlockStyler::Pitch::Proportional), body);
    EXPECT_EQ(body.pixelSize(), 16);
    EXPECT_EQ(body.family(), generalFamily());
    EXPECT_NE(styler.font(17, QFont::Normal, BlockStyler::Pitch::Proportional), body);
    EXPECT_NE(styler.font(16, QFont::Bold, BlockStyler::Pitch::Proportional), body);
    const QFont mono = styler.font(16, QFont::Normal, BlockStyler::Pitch::Fixed);
    EXPECT_NE(mono, body);
    EXPECT_EQ(mono.family(), fixedFamily());
}

// One row per block kind, read at a word without inline styles, so that only the block decides the
// look. The containers matter too: a quote dims its text, but not inside a callout, and not when
// the leaf is code, which keeps the primary colour.
TEST(BlockStyler, EachBlockKindTakesItsBaseLook)
{
    struct Case
    {
        const char* name;
        const char* markdown;
        const char* needle;
        int size;
        QFont::Weight weight;
        bool mono;
        DynamicColorPtr color;
        bool struck;
    };
    const Case cases[] = {
        { "Heading1", "# Title\n", "Title", 28, QFont::Bold, false, Palette::textPrimary(), false },
        { "Heading4", "#### Four\n", "Four", 18, QFont::DemiBold, false, Palette::textPrimary(),
            false },
        { "Heading6", "###### Six\n", "Six", 16, QFont::DemiBold, false, Palette::textSecondary(),
            false },
        { "Paragraph", "Plain text\n", "Plain", 16, QFont::Normal, false, Palette::textPrimary(),
            false },
        { "Quote", "> quoted\n", "quoted", 16, QFont::Normal, false, Palette::textSecondary(),
            false },
        { "QuoteInCallout", "> [!NOTE]\n> > inner\n", "inner", 16, QFont::Normal, false,
            Palette::textPrimary(), false },
        { "CheckedTask", "- [x] done\n", "done", 16, QFont::Normal, false, Palette::textTertiary(),
            true },
        { "CodeLine", "```\nplain code\n```\n", "plain", 14, QFont::Normal, true,
            Palette::textPrimary(), false },
        { "CodeInQuote", "> ```\n> quoted code\n> ```\n", "quoted", 14, QFont::Normal, true,
            Palette::textPrimary(), false },
        { "RawLine", "<div>\nraw\n</div>\n", "raw", 14, QFont::Normal, true,
            Palette::textSecondary(), false },
        { "HeaderCell", "| Head |\n|---|\n| body |\n", "Head", 16, QFont::DemiBold, false,
            Palette::textPrimary(), false },
        { "BodyCell", "| Head |\n|---|\n| body |\n", "body", 16, QFont::Normal, false,
            Palette::textPrimary(), false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const StyledText styled(QString::fromUtf8(c.markdown));
        const Attributes attrs = styled.attributesAt(QString::fromUtf8(c.needle));
        const QFont font = attrs.value(kFontAttribute).toFont();
        EXPECT_EQ(font.pixelSize(), c.size);
        EXPECT_EQ(font.weight(), c.weight);
        // The family is compared by name, as size and weight alone would not show a code line set
        // in the proportional font.
        EXPECT_EQ(font.family(), c.mono ? fixedFamily() : generalFamily());
        EXPECT_EQ(attrs.value(kForegroundColorAttribute), AttributeValue(c.color));
        EXPECT_EQ(attrs.contains(kStrikethroughStyleAttribute), c.struck);
    }
}

// Rows combine styles that compete for the same attribute. A link wins the text colour over inline
// code, yet the code background stays; bold inside a heading changes nothing, as the heading is
// bold already; bold inline code becomes DemiBold, not Bold. Superscript code shrinks to 10, below
// both the 14 of code and the 12 of a subscript, and rises by 0.34 * 16 = 5.44.
TEST(BlockStyler, InlineStylesFollowTheirPrecedence)
{
    struct Case
    {
        const char* name;
        const char* markdown;
        const char* needle;
        int size;
        QFont::Weight weight;
        bool mono;
        Attributes expected; // managed keys besides the font
    };
    const AttributeValue primary = Palette::textPrimary();
    const AttributeValue brand = Palette::brand();
    const Case cases[] = {
        { "BoldInHeadingKeepsHeadingFont", "# Big **bold** title\n", "bold", 28, QFont::Bold, false,
            { { kForegroundColorAttribute, primary } } },
        { "Bold", "Some **bold** text\n", "bold", 16, QFont::Bold, false,
            { { kForegroundColorAttribute, primary } } },
        { "BoldInlineCode", "Some **`code`** here\n", "code", 14, QFont::DemiBold, true,
            { { kForegroundColorAttribute, Palette::codeInlineText() },
                { kBackgroundColorAttribute, Palette::codeInlineBackground() } } },
        { "SuperscriptInlineCode", "x<sup>`c`</sup>\n", "c", 10, QFont::Normal, true,
            { { kForegroundColorAttribute, Palette::codeInlineText() },
                { kBackgroundColorAttribute, Palette::codeInlineBackground() },
                { kBaselineOffsetAttribute, 0.34 * 16 } } },
        { "InlineCodeInLink", "[`code` here](https://example.com)\n", "code", 14, QFont::Normal,
            true,
            { { kForegroundColorAttribute, brand },
                { kBackgroundColorAttribute, Palette::codeInlineBackground() },
                { kUnderlineStyleAttribute, 1 },
                { kUnderlineColorAttribute, Palette::brand()->withAlpha(0.45) } } },
        { "Italic", "an *italic* word\n", "italic", 16, QFont::Normal, false,
            { { kForegroundColorAttribute, primary }, { kObliquenessAttribute, 0.2 } } },
        { "Subscript", "H<sub>2</sub>O\n", "2", 12, QFont::Normal, false,
            { { kForegroundColorAttribute, primary }, { kBaselineOffsetAttribute, -0.14 * 16 } } },
        { "Keyboard", "press <kbd>Ctrl</kbd>\n", "Ctrl", 14, QFont::Medium, true,
            { { kForegroundColorAttribute, primary },
                { kBackgroundColorAttribute, Palette::kbdBackground() } } },
        { "Highlight", "some ==marked== text\n", "marked", 16, QFont::Normal, false,
            { { kForegroundColorAttribute, primary },
                { kBackgroundColorAttribute, Palette::highlightBackground() } } },
        { "Underline", "an <u>under</u> word\n", "under", 16, QFont::Normal, false,
            { { kForegroundColorAttribute, primary }, { kUnderlineStyleAttribute, 1 } } },
        { "StruckInCheckedTask", "- [x] plain and **bold**\n", "bold", 16, QFont::Bold, false,
            { { kForegroundColorAttribute, Palette::textTertiary() },
                { kStrikethroughStyleAttribute, 1 } } },
        { "RawHtml", "a <span class=\"x\">span</span>\n", "<span", 14, QFont::Normal, true,
            { { kForegroundColorAttribute, Palette::textTertiary() } } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const StyledText styled(QString::fromUtf8(c.markdown));
        Attributes managed;
        const Attributes attrs = styled.attributesAt(QString::fromUtf8(c.needle));
        // Gathers every managed key that is present, not just the expected ones, so an attribute
        // too many fails the comparison as surely as a missing one. Keys of the model stay out of
        // it, and the font is checked by its parts below.
        for (const QString& key : BlockStyler::managedKeys()) {
            if (attrs.contains(key) && key != kFontAttribute)
                managed.insert(key, attrs.value(key));
        }
        EXPECT_EQ(managed, c.expected);
        const QFont font = attrs.value(kFontAttribute).toFont();
        EXPECT_EQ(font.pixelSize(), c.size);
        EXPECT_EQ(font.weight(), c.weight);
        EXPECT_EQ(font.family(), c.mono ? fixedFamily() : generalFamily());
    }
}

TEST(BlockStyler, ParagraphStylesSpaceBlocksByTheirLeading)
{
    const StyledText styled(QStringLiteral("# Title\n\nBody text\n\n```\nfirst\nlast\n```\n"));
    const auto heading = styled.styleAt(QStringLiteral("Title"));
    ASSERT_TRUE(heading);
    // The leading of a 28 pixel heading is 0.32 * 28 = 8.96. Half of it, 4.48, goes between lines
    // and the other half into the minimum line height, where the next check finds it again.
    EXPECT_DOUBLE_EQ(heading->lineSpacing, 0.32 * 28 / 2);
    EXPECT_DOUBLE_EQ(heading->minimumLineHeight,
        LayoutManager::defaultLineHeight(styled.fontAt(QStringLiteral("Title"))) + 4.48);

    const auto body = styled.styleAt(QStringLiteral("Body"));
    ASSERT_TRUE(body);
    EXPECT_DOUBLE_EQ(body->lineSpacing, 3.6);
    EXPECT_DOUBLE_EQ(body->minimumLineHeight,
        LayoutManager::defaultLineHeight(styled.fontAt(QStringLiteral("Body"))) + 3.6);
    EXPECT_DOUBLE_EQ(body->paragraphSpacingBefore, 8); // after a heading

    // Code leading is 0.36 * 14 = 5.04. Its half, 2.52, is taken off the block's padding of 12,
    // which leaves 9.48, so that leading and padding together do not exceed the 12 asked for.
    const qreal codeLeading = 0.36 * 14;
    const auto first = styled.styleAt(QStringLiteral("first"));
    const auto last = styled.styleAt(QStringLiteral("last"));
    ASSERT_TRUE(first && last);
    // The first line carries the margin after a paragraph and the top padding: 14 + 9.48 = 23.48.
    // The last line carries only the bottom padding, and the sides where the two lines meet stay
    // 0, or the block would show a gap inside.
    EXPECT_DOUBLE_EQ(first->paragraphSpacingBefore, 14 + (12 - codeLeading / 2));
    EXPECT_DOUBLE_EQ(first->paragraphSpacing, 0);
    EXPECT_DOUBLE_EQ(last->paragraphSpacingBefore, 0);
    EXPECT_DOUBLE_EQ(last->paragraphSpacing, 12 - codeLeading / 2);
    EXPECT_DOUBLE_EQ(first->headIndent, 16);
    EXPECT_DOUBLE_EQ(first->firstLineHeadIndent, 16);
    // Negative, because the tail indent is measured back from the right edge: 16 on both sides.
    EXPECT_DOUBLE_EQ(first->tailIndent, -16);
}

// Paragraphs with hand-made blocks, for chains the Markdown syntax cannot open in one line.
struct ModelParagraph
{
    QString text;
    BlockInfoPtr info;
};

// The block attribute covers the line feed as well as the text, so an empty paragraph still has
// one character to carry its block.
AttributedString modelText(const QList<ModelParagraph>& paragraphs)
{
    AttributedString text;
    for (const ModelParagraph& p : paragraphs)
        text.append(AttributedString(p.text + u'\n', { { kBlockAttribute, p.info } }));
    return text;
}

BlockInfoPtr block(Leaf leaf, QList<Container> chain = {})
{
    return std::make_shared<BlockInfo>(std::move(leaf), std::move(chain));
}

// The id tells callouts apart, so two calls with different ids in one chain give two nested
// callouts and not the same one twice.
Container callout(int id)
{
    return Container { id, Container::Kind::callout(CalloutKind::Note) };
}

TEST(BlockStyler, CalloutOpeningInsideAnotherAtOneParagraphGetsBothPaddings)
{
    TextStorage storage;
    storage.setAttributedString(modelText({ { QStringLiteral("before"), BlockInfo::plain() },
        { QStringLiteral("inside"), block(Leaf::Paragraph {}, { callout(1), callout(2) }) } }));
    BlockStyler styler;
    styler.restyle(
        storage, { 0, storage.length() }, std::nullopt, BlockStyler::Neighbors::Excluded);
    const auto style = storage.text()
                           .attribute(kParagraphStyleAttribute, storage.string().indexOf(u"inside"))
                           ->as<ParagraphStyle>();
    ASSERT_TRUE(style);
    // The margin of 14 counts once, but the padding of 12 counts for each callout opening here: 14
    // + (2 * 12 - 3.6) = 34.4, with 3.6 being half the leading of body text.
    EXPECT_DOUBLE_EQ(style->paragraphSpacingBefore, 14 + (24 - 3.6));
    EXPECT_DOUBLE_EQ(style->headIndent, 84);
}

// Neighbouring cells share a border line: each cell draws its bottom and right edge, and only the
// first row adds a top edge and only the first column a left one. So "br" draws neither, since
// "Hr" above and "bl" beside it already supply those lines. A column without an alignment mark is
// set left.
TEST(BlockStyler, TableCellsGetSharedBordersAndColumnAlignment)
{
    const StyledText styled(
        QStringLiteral("| Hl | Hr | Hn |\n|:---|---:|----|\n| bl | br | bn |\n"));
    struct Case
    {
        const char* needle;
        int row;
        int col;
        qreal top;
        qreal left;
        TextAlignment alignment;
    };
    const Case cases[] = {
        { "Hl", 0, 0, 1, 1, TextAlignment::Left },
        { "Hr", 0, 1, 1, 0, TextAlignment::Right },
        { "Hn", 0, 2, 1, 0, TextAlignment::Left },
        { "bl", 1, 0, 0, 1, TextAlignment::Left },
        { "br", 1, 1, 0, 0, TextAlignment::Right },
        { "bn", 1, 2, 0, 0, TextAlignment::Left },
    };
    // Carried from one cell to the next, so that each cell is compared with those before it: one
    // table object for the whole table, but a separate block for each cell.
    std::shared_ptr<const TextTable> table;
    std::vector<std::pair<const Case*, TextTableBlockPtr>> blocks;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.needle);
        const auto style = styled.styleAt(QString::fromUtf8(c.needle));
        ASSERT_TRUE(style);
        ASSERT_TRUE(style->textBlock);
        const TextTableBlock& cell = *style->textBlock;
        EXPECT_EQ(cell.startingRow(), c.row);
        EXPECT_EQ(cell.startingColumn(), c.col);
        const TextTableCellLook& look = cell.look();
        EXPECT_EQ(look.border, (BoxEdges { c.top, c.left, 1, 1 }));
        EXPECT_EQ(look.padding, (BoxEdges { 7, 12, 7, 12 }));
        // The space above the table sits in the look of the header cells, which is why the
        // paragraph style of a cell has no spacing of its own.
        EXPECT_DOUBLE_EQ(look.margin.top, c.row == 0 ? 14 : 0);
        EXPECT_EQ(look.backgroundColor.isNull(), c.row != 0);
        EXPECT_EQ(look.verticalAlignment, VerticalAlignment::Middle);
        EXPECT_EQ(style->alignment, c.alignment);
        EXPECT_DOUBLE_EQ(style->headIndent, 0);
        EXPECT_DOUBLE_EQ(style->paragraphSpacingBefore, 0);
        // Null for the first cell, which has nothing to be compared with yet.
        if (table) {
            EXPECT_EQ(cell.table(), table);
        }
        table = cell.table();
        EXPECT_EQ(table->numberOfColumns(), 3);
        for (const auto& [other, otherBlock] : blocks) {
            // Every cell keeps its own block, but cells that look alike share one look.
            EXPECT_NE(otherBlock.get(), &cell) << other->needle;
            // A look depends on being in the header row and in the first column, and on nothing
            // else. "Hr" and "Hn" therefore share one although their alignment differs, as that
            // belongs to the paragraph style, while "Hl" has a left border and needs its own.
            const bool alike
                = (other->row == 0) == (c.row == 0) && (other->col == 0) == (c.col == 0);
            EXPECT_EQ(&otherBlock->look() == &look, alike) << other->needle;
        }
        blocks.emplace_back(&c, style->textBlock);
    }
}

TEST(BlockStyler, GrownTableKeepsItsTableAndMovedCellGetsNewBlock)
{
    StyledText styled(QStringLiteral("| A | B |\n|---|---|\n| c | d |\n"));
    // Holding the old block keeps it alive, so its address cannot be reused and the later check
    // for a new block compares two objects that both exist.
    const auto before = styled.styleAt(QStringLiteral("d"))->textBlock;
    // Returns a copy of the cell, since the block in the storage is shared and must not be changed
    // in place. The edited copy goes back inside a new block.
    const auto cellAt = [&](const QString& needle) {
        return *styled.storage.text()
                    .attribute(kBlockAttribute, styled.at(needle))
                    ->as<BlockInfo>()
                    ->leaf()
                    .as<Leaf::Cell>();
    };
    // Every cell learns of a third column; "d" moves into the third column.
    for (const QString& needle :
        { QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("c"), QStringLiteral("d") }) {
        Leaf::Cell cell = cellAt(needle);
        cell.cols = 3;
        if (needle == u"d")
            cell.col = 2;
        // The new block has to cover the whole paragraph, as two blocks within one paragraph would
        // contradict each other.
        const TextRange paragraph = styled.storage.text().paragraphRange({ styled.at(needle), 0 });
        styled.storage.addAttribute(kBlockAttribute, block(cell), paragraph);
    }
    styled.restyleAll();
    const auto after = styled.styleAt(QStringLiteral("d"))->textBlock;
    // The table object survives and takes on the new column count, so cells styled before and
    // after the change still belong together. The cell's position, by contrast, is part of its
    // block, so the moved cell needs a new one.
    EXPECT_EQ(after->table(), before->table());
    EXPECT_EQ(after->table()->numberOfColumns(), 3);
    EXPECT_NE(after, before);
    EXPECT_EQ(after->startingColumn(), 2);
    // Moving from column 1 to column 2 leaves the cell outside the header row and the first
    // column, so the shared look still fits.
    EXPECT_EQ(&after->look(), &before->look());
}

TEST(BlockStyler, NormalisationDropsModelKeysWhereTheyCannotStand)
{
    StyledText styled(QStringLiteral("a **b**\n\n```\ncode\n```\n\nplain\n"));
    TextStorage& storage = styled.storage;
    // The line feed that ends the first paragraph, right after the bold "b".
    const int lineFeed = styled.at(QStringLiteral("b\n")) + 1;
    // Three attributes are put where the model does not allow them: an inline style on a line
    // feed, a link on code, and a token on plain text.
    storage.addAttribute(kInlineAttribute, 1, { lineFeed, 1 });
    storage.addAttribute(
        kLinkAttribute, QStringLiteral("https://x"), { styled.at(QStringLiteral("code")), 4 });
    storage.addAttribute(kTokenAttribute, 4, { styled.at(QStringLiteral("plain")), 5 });
    styled.restyleAll();
    const AttributedString& text = storage.text();
    EXPECT_FALSE(text.attribute(kInlineAttribute, lineFeed));
    EXPECT_FALSE(text.attribute(kLinkAttribute, styled.at(QStringLiteral("code"))));
    EXPECT_FALSE(text.attribute(kTokenAttribute, styled.at(QStringLiteral("plain"))));
    // Only the line feed loses its style; the bold that the import gave to "b" has to survive the
    // clean-up.
    EXPECT_EQ(text.attribute(kInlineAttribute, styled.at(QStringLiteral("b\n")))->toInteger(), 1);
}

// The range reaches past the end of an empty text, where there is no paragraph to restyle. The
// styler must neither write nor read out of bounds.
TEST(BlockStyler, EmptyStorageIsLeftAlone)
{
    TextStorage storage;
    BlockStyler styler;
    styler.restyle(storage, { 0, 5 }, std::nullopt, BlockStyler::Neighbors::Included);
    EXPECT_EQ(storage.length(), 0);
    EXPECT_EQ(styler.attributeWrites(), 0u);
}

TEST(BlockStyler, RangeBeyondTheEndRestylesTheLastParagraph)
{
    StyledText styled(QStringLiteral("first\n\nlast\n"));
    TextStorage& storage = styled.storage;
    // With the display attributes gone, a font can only come from the restyle below, so its
    // presence shows which paragraph was reached.
    const AttributedString plain = test::withoutDisplayAttributes(storage.text());
    storage.setAttributedString(plain);
    // Even the start of the range lies past the end. It is pulled back to the last paragraph, and
    // the first one stays bare.
    styled.styler.restyle(
        storage, { storage.length() + 5, 3 }, std::nullopt, BlockStyler::Neighbors::Excluded);
    EXPECT_TRUE(storage.text().attribute(kFontAttribute, styled.at(QStringLiteral("last"))));
    EXPECT_FALSE(storage.text().attribute(kFontAttribute, styled.at(QStringLiteral("first"))));
}

TEST(BlockStyler, CompositionKeepsItsAttributesWhileTheRestIsRestyled)
{
    StyledText styled(QStringLiteral("Hello world\n"));
    TextStorage& storage = styled.storage;
    const QFont before = styled.fontAt(QStringLiteral("world"));
    // Makes both words bold in the model only. The fonts follow with the next restyle, and that is
    // what the two calls below tell apart.
    storage.addAttribute(kInlineAttribute, int(InlineStyleFlag::Bold), { 0, 11 });
    const TextRange composed { styled.at(QStringLiteral("world")), 5 };
    // The same range is passed as the one to restyle and as the composition. "Hello" lies outside
    // it but in the same paragraph, so it turns bold, while "world" keeps the font it had before.
    styled.styler.restyle(storage, composed, composed, BlockStyler::Neighbors::Included);
    EXPECT_EQ(styled.fontAt(QStringLiteral("Hello")).weight(), QFont::Bold);
    EXPECT_EQ(styled.fontAt(QStringLiteral("world")), before);
    // Once the composition has ended, an ordinary restyle catches up on what was left out.
    styled.styler.restyle(storage, composed, std::nullopt, BlockStyler::Neighbors::Included);
    EXPECT_EQ(styled.fontAt(QStringLiteral("world")).weight(), QFont::Bold);
}

TEST(BlockStyler, SecondRestyleWritesNothing)
{
    StyledText styled(test::readTestText(QStringLiteral("Markdown/feature.md")));
    // Counted from after the first styling on, so it stays 0 unless the second pass edits the
    // storage. Even a batch that changes nothing would otherwise send listeners a needless notice.
    int processed = 0;
    QObject::connect(&styled.storage, &TextStorage::didProcessEditing,
        [&](const TextStorageEdit&) { ++processed; });
    const quint64 writes = styled.styler.attributeWrites();
    styled.restyleAll();
    EXPECT_EQ(styled.styler.attributeWrites(), writes);
    EXPECT_EQ(processed, 0);
}

// A styled run's map keeps its own paragraph's origin and shares the rest with runs of the same
// look and paragraph style elsewhere: paragraphs between paragraphs share, a heading does not.
TEST(BlockStyler, RunsOfOneLookShareTheirMapsAcrossParagraphs)
{
    StyledText styled(QStringLiteral(
        "First *one*.\n\nSecond *two*.\n\nThird *three*.\n\nFourth.\n\n# Fifth *five*\n"));
    // The first paragraph is left out on purpose: nothing stands before it, so it has no space
    // above and thus another paragraph style. The second and third both follow a paragraph.
    const Attributes second = styled.attributesAt(QStringLiteral("Second"));
    const Attributes third = styled.attributesAt(QStringLiteral("Third"));
    const Attributes fifth = styled.attributesAt(QStringLiteral("Fifth"));
    // The origin has to differ, or two paragraphs could not be told apart. It is not part of the
    // map's own identity, which is what allows the rest to be shared.
    EXPECT_FALSE(second.value(kOriginAttribute).isIdenticalTo(third.value(kOriginAttribute)));
    EXPECT_EQ(second.ownIdentity(), third.ownIdentity());
    EXPECT_EQ(styled.attributesAt(QStringLiteral("two")).ownIdentity(),
        styled.attributesAt(QStringLiteral("three")).ownIdentity());
    EXPECT_NE(second.ownIdentity(), fifth.ownIdentity());
    // The emphasis of each paragraph takes its own base font.
    EXPECT_EQ(styled.fontAt(QStringLiteral("three")), third.value(kFontAttribute).toFont());
    EXPECT_EQ(styled.fontAt(QStringLiteral("five")), fifth.value(kFontAttribute).toFont());
    EXPECT_NE(styled.fontAt(QStringLiteral("three")), styled.fontAt(QStringLiteral("five")));
}

// A fresh import carries no display attributes and takes them all at once; a text left with
// stale ones has them replaced. Both end the same.
TEST(BlockStyler, StaleDisplayAttributesEndAsAFreshTextIsStyled)
{
    // Styles a text in a storage and with a styler of its own, so no cached state passes from one
    // run to the next, and returns the runs as strings that can be compared line by line.
    const auto styled = [](const AttributedString& text) {
        TextStorage storage;
        BlockStyler styler;
        storage.setAttributedString(text);
        styler.restyle(
            storage, { 0, storage.length() }, std::nullopt, BlockStyler::Neighbors::Excluded);
        return test::describeRuns(storage.text());
    };
    const QString cases[] = {
        QStringLiteral("Plain, **bold**, *italic*, `code`, ~~struck~~, <sup>up</sup> and a "
                       "[link](https://x.org \"t\").\n"),
        QStringLiteral("# Heading\n\n- [x] done\n- open item\n\n> quoted\n"),
        QStringLiteral("```js\nlet a = 1;\n```\n\n| a | b |\n|---|--:|\n| 1 | 2 |\n"),
        QStringLiteral("A note[^1] and \u4E2D\u6587.\n\n[^1]: The note.\n"),
    };
    for (const QString& markdown : cases) {
        SCOPED_TRACE(markdown.toStdString());
        const AttributedString model = MarkdownImporter().importDocument(markdown).content;
        AttributedString stale = model;
        // Both attributes cover the whole text, including places where a styled text has neither,
        // so it is not enough to overwrite: the styler must also remove them.
        stale.addAttribute(kBackgroundColorAttribute, QColor(Qt::red), { 0, stale.length() });
        stale.addAttribute(kKernAttribute, 3.0, { 0, stale.length() });
        const QStringList fresh = styled(model);
        EXPECT_EQ(styled(stale), fresh);
        // Equality alone would also hold if the red had reached both results, so its absence is
        // checked as well.
        EXPECT_FALSE(fresh.join(u'\n').contains(QColor(Qt::red).name(QColor::HexArgb)));
    }
}

// Gives a block whose code is exactly the requested length, not counting the two fence lines. For
// 65536 that is 5957 lines of 11 units, or 65527, and a rest of 9: eight "y" and a line feed.
QString codeBlockOfLength(int length)
{
    // Lines of "var x = 1;" and a shorter last line, line feeds included.
    QString code;
    while (code.size() + 11 <= length)
        code += QStringLiteral("var x = 1;\n");
    const qsizetype rest = length - code.size();
    // The line feed belongs to the rest, hence one letter fewer. A rest of 1 is just an empty
    // line, and a rest of 0 adds nothing.
    if (rest > 0)
        code += QString(rest - 1, u'y') + u'\n';
    return QStringLiteral("```js\n") + code + QStringLiteral("```\n");
}

bool hasTokens(const AttributedString& text)
{
    bool found = false;
    text.enumerateAttribute(kTokenAttribute, { 0, text.length() },
        [&](const std::optional<AttributeValue>& value, TextRange, bool& stop) {
            // Runs without a token arrive as an empty value. The search stops at the first run
            // that has one, so a later empty run cannot reset the result.
            found = value.has_value();
            stop = found;
        });
    return found;
}

// The limit itself is still highlighted. The length counts UTF-16 units of code with its line
// feeds, so the short last line of the sample is needed to land exactly on it.
TEST(BlockStyler, CodeBlocksAreHighlightedUpTo65536Units)
{
    struct Case
    {
        int length;
        bool highlighted;
    };
    for (const Case c : { Case { 65536, true }, Case { 70000, false } }) {
        SCOPED_TRACE(c.length);
        const StyledText styled(codeBlockOfLength(c.length));
        EXPECT_EQ(hasTokens(styled.storage.text()), c.highlighted);
    }
}

TEST(BlockStyler, LongCodeBlockLosesItsTokensWhenItGrowsPastTheLimit)
{
    // Starts exactly on the limit, so the single letter typed below makes 65537 units and crosses
    // it.
    StyledText styled(codeBlockOfLength(65536));
    ASSERT_TRUE(hasTokens(styled.storage.text()));
    const int at = styled.at(QStringLiteral("var"));
    styled.storage.replaceCharacters({ at, 0 }, QStringLiteral("z"));
    // Only the typed letter is named as the range, yet the tokens must go from the whole block.
    // Otherwise thousands of lines would keep colours that nothing updates any more.
    styled.styler.restyle(
        styled.storage, { at, 1 }, std::nullopt, BlockStyler::Neighbors::Included);
    EXPECT_FALSE(hasTokens(styled.storage.text()));
}

TEST(BlockStyler, OneRestyleOfManyCodeBlocksTokenisesEachAndNothingBetween)
{
    // Blocks of different languages side by side and apart: a block styled with a neighbour's
    // tokens, or text between them taking tokens, shows.
    const StyledText styled(QStringLiteral("Before let\n\n```js\nlet a = 1;\n```\n\nBetween let\n\n"
                                           "```python\ndef f(): pass\n```\n```js\nreturn 2;\n```\n"
                                           "\nAfter return\n"));
    const AttributedString& text = styled.storage.text();
    // Returns 0 where no token is set. The offset leads to a word inside the phrase, as with 7 in
    // "Before let", because "let" alone occurs several times in the text.
    const auto token = [&](const QString& words, int offset) {
        const std::optional<AttributeValue> value
            = text.attribute(kTokenAttribute, styled.at(words) + offset);
        return value ? int(value->toInteger()) : 0;
    };
    EXPECT_EQ(token(QStringLiteral("let a"), 0), int(TokenKind::Keyword));
    EXPECT_EQ(token(QStringLiteral("def f"), 0), int(TokenKind::Keyword));
    EXPECT_EQ(token(QStringLiteral("return 2"), 0), int(TokenKind::Keyword));
    // These words are keywords in the JavaScript blocks, so they would be coloured here if the
    // tokeniser's ranges reached into the prose.
    EXPECT_EQ(token(QStringLiteral("Before let"), 7), 0);
    EXPECT_EQ(token(QStringLiteral("Between let"), 8), 0);
    EXPECT_EQ(token(QStringLiteral("After return"), 6), 0);
}

TEST(BlockStyler, OpenedStringRecoloursLinesOutsideTheRestyledRange)
{
    StyledText styled(
        QStringLiteral("```js\nlet a = 1;\nlet b = 2;\nlet c = 3;\nlet d = 4;\n```\n"));
    TextStorage& storage = styled.storage;
    const int d = styled.at(QStringLiteral("let d"));
    EXPECT_EQ(storage.text().attribute(kTokenAttribute, d)->toInteger(), int(TokenKind::Keyword));
    // A backtick before the 1 opens a template string that nothing closes, so it runs through the
    // remaining lines to the end of the block.
    const int at = styled.at(QStringLiteral("1;"));
    storage.replaceCharacters({ at, 0 }, QStringLiteral("`"));
    // The range covers one character of the first line. The fourth line is recoloured only if the
    // styler follows the change in tokens beyond the range it was given.
    styled.styler.restyle(storage, { at, 1 }, std::nullopt, BlockStyler::Neighbors::Excluded);
    // The inserted backtick shifts the text behind it by one.
    const int movedD = d + 1;
    EXPECT_EQ(
        storage.text().attribute(kTokenAttribute, movedD)->toInteger(), int(TokenKind::String));
    EXPECT_EQ(*storage.text().attribute(kForegroundColorAttribute, movedD),
        AttributeValue(Palette::syntax(TokenKind::String)));
}

TEST(BlockStyler, FootnoteReferencesAndDefinitionLabelsAreStyled)
{
    TextStorage storage;
    // The text is set by hand, brackets and backticks included, so that it reaches the styler as
    // plain characters. The link and code attributes are then added below just where they are
    // wanted.
    storage.setAttributedString(modelText({
        { QStringLiteral("[^a]: label here [^b]"), BlockInfo::plain() },
        { QStringLiteral("[^c] at the start"), BlockInfo::plain() },
        { QStringLiteral("x[^d] [link[^e]](u) `[^f]`"), BlockInfo::plain() },
    }));
    const int e = int(storage.string().indexOf(u"[^e]"));
    const int f = int(storage.string().indexOf(u"[^f]"));
    // Four characters back from the reference takes in the word "link", so the range covers
    // "link[^e]", 8 characters.
    storage.addAttribute(kLinkAttribute, QStringLiteral("u"), { e - 4, 8 });
    storage.addAttribute(kInlineAttribute, int(InlineStyleFlag::Code), { f, 4 });
    BlockStyler styler;
    styler.restyle(
        storage, { 0, storage.length() }, std::nullopt, BlockStyler::Neighbors::Excluded);
    const auto at = [&](const char* needle) {
        return storage.text().attributes(int(storage.string().indexOf(QString::fromUtf8(needle))));
    };
    const AttributeValue brand = Palette::brand();
    struct Case
    {
        const char* needle;
        int size;
        QFont::Weight weight;
        bool raised;
        bool brand;
    };
    // A reference at the start of a paragraph is a definition label only if a colon follows, and
    // the colon is styled with it: "[^a]:" is DemiBold and level with the text, whereas "[^c]" is
    // raised like any other reference. Inside a link or inline code it is ordinary text and keeps
    // the look of its surroundings.
    const Case cases[] = {
        { "[^a]", 16, QFont::DemiBold, false, true },
        { ": label", 16, QFont::DemiBold, false, true },
        { " label", 16, QFont::Normal, false, false },
        { "[^b]", 12, QFont::Normal, true, true },
        { "[^c]", 12, QFont::Normal, true, true },
        { "[^d]", 12, QFont::Normal, true, true },
        { "[^e]", 16, QFont::Normal, false, true }, // the link's colour
        { "[^f]", 14, QFont::Normal, false, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.needle);
        const Attributes attrs = at(c.needle);
        EXPECT_EQ(attrs.value(kFontAttribute).toFont().pixelSize(), c.size);
        EXPECT_EQ(attrs.value(kFontAttribute).toFont().weight(), c.weight);
        EXPECT_EQ(attrs.contains(kBaselineOffsetAttribute), c.raised);
        // The offset can be read only where it is expected, as the other rows must not have the
        // key at all.
        if (c.raised) {
            EXPECT_DOUBLE_EQ(attrs.value(kBaselineOffsetAttribute).toDouble(), 0.34 * 16);
        }
        EXPECT_EQ(attrs.value(kForegroundColorAttribute) == brand, c.brand);
    }
}

TEST(BlockStyler, WideCharactersInCodeAreKernedToTwoColumns)
{
    const StyledText styled(QStringLiteral("```\n\u4E2D\u6587ab\U0001F600\n```\n"));
    const QFont code = styled.fontAt(QStringLiteral("ab"));
    const QFontMetricsF metrics(code);
    // The space that widens a character to two columns. With a digit 8.4 wide and a character 14
    // wide, that is 2 * 8.4 - 14 = 2.8.
    const qreal kern
        = 2 * metrics.horizontalAdvance(u'0') - metrics.horizontalAdvance(QStringLiteral("\u4E2D"));
    // Where the font already draws these characters at double width, there is nothing to add and
    // the checks below would prove nothing, so the test stops here.
    ASSERT_GT(kern, 0.05) << "the fixed font already draws CJK two columns wide";
    const AttributedString& text = styled.storage.text();
    TextRange run;
    const auto wide = text.attribute(kKernAttribute, styled.at(QStringLiteral("\u4E2D")), &run);
    ASSERT_TRUE(wide);
    EXPECT_DOUBLE_EQ(wide->toDouble(), kern);
    // The run ends right after the two wide characters, so neither the letters nor the emoji
    // receive the extra space.
    EXPECT_EQ(run, (TextRange { styled.at(QStringLiteral("\u4E2D")), 2 }));
    EXPECT_FALSE(text.attribute(kKernAttribute, styled.at(QStringLiteral("ab"))));
    EXPECT_FALSE(text.attribute(kKernAttribute, styled.at(QStringLiteral("\U0001F600"))));
    // Columns only matter in code; the same characters in running text keep their natural width.
    const StyledText prose(QStringLiteral("\u4E2D\u6587 in prose\n"));
    EXPECT_FALSE(prose.storage.text().attribute(kKernAttribute, 0));
}

TEST(BlockStyler, FallbackFontOfAMissingCharacterIsKept)
{
    StyledText styled(QStringLiteral("smile \u4E2D\n"));
    TextStorage& storage = styled.storage;
    const QFont body = styled.fontAt(QStringLiteral("smile"));
    const int wide = styled.at(QStringLiteral("\u4E2D"));
    // The family the text system draws the character in.
    QTextLayout layout(QStringLiteral("\u4E2D"), body);
    // Glyph runs exist only after a line has been laid out, even for a single character.
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    ASSERT_FALSE(layout.glyphRuns().isEmpty());
    // The family is taken from the glyphs actually drawn, not from the font asked for, and the
    // size is set to that of the body so that only the family differs.
    QFont fallback(layout.glyphRuns().first().rawFont().familyName());
    fallback.setPixelSize(body.pixelSize());
    // A body font that holds the character needs no fallback, and then there would be nothing for
    // the styler to keep.
    ASSERT_NE(fallback.family(), body.family()) << "the body font draws the character itself";

    storage.addAttribute(kFontAttribute, fallback, { wide, 1 });
    // The same font is also put on "smile", which the body font can draw. A fallback is kept only
    // where the character calls for it, so this one must give way to the body font.
    storage.addAttribute(kFontAttribute, fallback, { 0, 5 });
    styled.restyleAll();
    EXPECT_EQ(storage.text().attribute(kFontAttribute, wide)->toFont(), fallback);
    EXPECT_EQ(styled.fontAt(QStringLiteral("smile")), body);
}

TEST(BlockStyler, EmptyLineTakesTheFontOfItsNewBlock)
{
    TextStorage storage;
    storage.setAttributedString(modelText({ { QStringLiteral("Before"), BlockInfo::plain() },
        { QString(), BlockInfo::plain() }, { QStringLiteral("After"), BlockInfo::plain() } }));
    BlockStyler styler;
    styler.restyle(
        storage, { 0, storage.length() }, std::nullopt, BlockStyler::Neighbors::Excluded);
    // The second of the two line feeds is the whole empty paragraph, the first one ending
    // "Before".
    const int empty = int(storage.string().indexOf(u"\n\n")) + 1;
    ASSERT_EQ(storage.text().attribute(kFontAttribute, empty)->toFont().weight(), QFont::Normal);
    // A level 5 heading is 16 pixels like body text, so the weight is what shows that the font has
    // changed.
    storage.addAttribute(kBlockAttribute, block(Leaf::Heading { 5 }), { empty, 1 });
    styler.restyle(storage, { empty, 1 }, std::nullopt, BlockStyler::Neighbors::Included);
    const QFont font = storage.text().attribute(kFontAttribute, empty)->toFont();
    EXPECT_EQ(font.weight(), QFont::DemiBold);
    EXPECT_EQ(font.pixelSize(), 16);
}

TEST(BlockStyler, EditingOneLineOfADiagramRestylesTheWholeDiagram)
{
    StyledText styled(QStringLiteral("Text\n\n```mermaid\ngraph TD\n  A --> B\n  B --> C\n```\n"));
    TextStorage& storage = styled.storage;
    // Strips the styling, so that the diagram attribute found below must come from the one restyle
    // of the middle line.
    storage.setAttributedString(test::withoutDisplayAttributes(storage.text()));
    const int middle = styled.at(QStringLiteral("A -->"));
    // An empty range inside the second line, as a caret would give. A diagram is one unit, so its
    // first and last lines are restyled too, while the paragraph before it, not being part of the
    // block, stays bare.
    styled.styler.restyle(storage, { middle, 0 }, std::nullopt, BlockStyler::Neighbors::Excluded);
    for (const QString& needle :
        { QStringLiteral("graph"), QStringLiteral("A -->"), QStringLiteral("B -->") }) {
        SCOPED_TRACE(needle.toStdString());
        EXPECT_TRUE(storage.text().attribute(kDiagramAttribute, styled.at(needle)));
    }
    EXPECT_FALSE(storage.text().attribute(kFontAttribute, styled.at(QStringLiteral("Text"))));
}

} // namespace
} // namespace wendroft
