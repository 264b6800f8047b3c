/*
 * Lays out content that is more than plain text, namely attachment cells standing in a line and
 * paragraphs that a shared table arranges as a grid, and compares the geometry with sums worked
 * out by hand. The tests put text and attributes into the fixture's storage, then ask the
 * fixture's manager for rects, glyph locations and hit tests. Expected values come from font
 * metrics plus the sizes chosen here. Positions are offsets into the storage's string, where a
 * paragraph's closing line break counts as one. The attachment tests use a cell with a known frame
 * that can record where it was asked to draw.
 */
#include "LayoutFixture.h"

#include "Platform/Text/TextAttachment.h"
#include "Platform/Text/TextTableBlock.h"

#include <QPainter>

namespace wendroft {

namespace {

// A cell of a fixed frame, or as wide as the rest of its line (a divider's way).
class FixedCell : public TextAttachmentCell
{
public:
    // The frame is relative to the baseline with y counted upwards: QRectF(0, -4, 0, 26) reaches 4
    // below the baseline and -4 + 26 = 22 above it.
    explicit FixedCell(QRectF frame, bool fillsLine = false)
        : m_frame(frame)
        , m_fillsLine(fillsLine)
    { }
    QSizeF cellSize() const override { return m_frame.size(); }
    QRectF cellFrame(const TextContainer&, const QRectF& fragment, QPointF position, int) override
    {
        if (!m_fillsLine)
            return m_frame;
        // The frame's own width is ignored here. A fragment of 400 with the cell at x = 30 gives
        // 370, and the floor of 10 keeps a width even when the cell sits at or past the end of its
        // line.
        return QRectF(
            0, m_frame.y(), std::max<qreal>(10, fragment.width() - position.x()), m_frame.height());
    }
    void draw(
        QPainter&, const QRectF& frame, int index, LayoutManager&, const PaintContext&) override
    {
        // Nothing is painted. Keeping one entry per call lets a test check how often the cell was
        // drawn as well as where.
        drawn.emplace_back(index, frame);
    }
    std::vector<std::pair<int, QRectF>> drawn;

private:
    QRectF m_frame;
    bool m_fillsLine;
};

std::shared_ptr<TextAttachment> attachmentWith(std::unique_ptr<TextAttachmentCell> cell)
{
    auto attachment = std::make_shared<TextAttachment>();
    attachment->setCell(std::move(cell));
    return attachment;
}

} // namespace

using LayoutManagerObjectTest = LayoutFixture;

TEST_F(LayoutManagerObjectTest, TallImageSetsItsLineHeight)
{
    const QFont font = testFont(16);
    const QFontMetricsF metrics(font);
    auto cell = std::make_unique<FixedCell>(QRectF(0, 0, 300, 900));
    // Taken before the cell is moved into its attachment, and valid only as long as that
    // attachment lives.
    FixedCell* image = cell.get();
    setText(QStringLiteral("a") + kAttachmentCharacter + QStringLiteral("b\n"), attributes(font));
    storage.addAttribute(
        kAttachmentAttribute, AttributeValue(attachmentWith(std::move(cell))), { 1, 1 });

    const QRectF used = manager.lineFragmentUsedRect(1);
    // With y = 0 the whole 900 stands above the baseline, so the font adds only its descent below.
    // The "b" after the cell shares that baseline and starts 300 further right.
    EXPECT_DOUBLE_EQ(used.height(), 900 + metrics.descent());
    EXPECT_DOUBLE_EQ(manager.locationForGlyph(2).y(), 900);
    EXPECT_DOUBLE_EQ(manager.locationForGlyph(2).x() - manager.locationForGlyph(1).x(), 300);

    QImage canvas(10, 10, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&canvas);
    PaintContext context;
    context.origin = QPointF(5, 7);
    // The rect passed covers the line although the canvas is only 10 by 10, because the recorded
    // frame is compared and no pixel is read.
    manager.draw(painter, QRectF(0, 0, 400, 1000), context);
    ASSERT_EQ(image->drawn.size(), 1u);
    EXPECT_EQ(image->drawn[0].first, 1);
    // The cell gets its frame with the context's origin added: the top is baseline 900 minus
    // height 900, plus 7.
    EXPECT_EQ(image->drawn[0].second, QRectF(5 + manager.locationForGlyph(1).x(), 7, 300, 900));
}

TEST_F(LayoutManagerObjectTest, CellHangingBelowBaselineDeepensTheLine)
{
    const QFont font = testFont(16);
    const QFontMetricsF metrics(font);
    const auto style = makeStyle([](ParagraphStyle& s) { s.firstLineHeadIndent = 30; });
    setText(kAttachmentCharacter + QStringLiteral("\n"), attributes(font, style));
    storage.addAttribute(kAttachmentAttribute,
        AttributeValue(attachmentWith(std::make_unique<FixedCell>(QRectF(0, -4, 0, 26), true))),
        { 0, 1 });

    // The cell needs 22 above the baseline and 4 below it. Each side takes the larger of that and
    // the font's own metric, independently of the other side.
    EXPECT_DOUBLE_EQ(manager.lineFragmentRect(0).height(),
        std::max(metrics.ascent(), qreal(22)) + std::max(metrics.descent(), qreal(4)));
    // The rest of the 400 pt line, from the indent on.
    EXPECT_DOUBLE_EQ(manager.boundingRect({ 0, 1 }).width(), 370);
}

TEST_F(LayoutManagerObjectTest, TableLaysOutCellsAsAGrid)
{
    const QFont font = testFont(16);
    const QFontMetricsF metrics(font);
    const qreal lineHeight = metrics.ascent() + metrics.descent();
    const auto table = std::make_shared<TextTable>(3);
    const QStringList texts = { QStringLiteral("a"), QStringLiteral("bbbb"),
        QStringLiteral("cccccccc"), QStringLiteral("d"), QStringLiteral("e"), QStringLiteral("f") };
    AttributedString text;
    for (int i = 0; i < texts.size(); ++i) {
        const int row = i / 3;
        const int column = i % 3;
        TextTableCellLook look;
        // Only the first row has a top border and only the first column a left one, so
        // neighbouring cells are parted by a single border of 1 instead of two.
        look.border = { row == 0 ? 1.0 : 0.0, column == 0 ? 1.0 : 0.0, 1, 1 };
        look.padding = { 7, 12, 7, 12 };
        look.margin.top = row == 0 ? 14 : 0;
        look.verticalAlignment = VerticalAlignment::Middle;
        look.borderColor = QColor(Qt::gray);
        auto block = std::make_shared<TextTableBlock>(
            table, row, column, std::make_shared<TextTableCellLook>(look));
        const auto style = makeStyle([&](ParagraphStyle& s) { s.textBlock = block; });
        text.append(AttributedString(texts[i] + QStringLiteral("\n"), attributes(font, style)));
    }
    text.append(AttributedString(QStringLiteral("after\n"), attributes(font)));
    storage.setAttributedString(text);

    std::vector<QRectF> cells;
    // Each step skips the cell's text and its line break, so the cells start at 0, 2, 7, 16, 18
    // and 20.
    for (int i = 0, index = 0; i < texts.size(); index += int(texts[i].size()) + 1, ++i)
        cells.push_back(manager.lineFragmentRect(index));
    // Margin, border, padding, one line, padding, border. The second row has neither margin nor
    // top border, so its text starts just the padding of 7 below this.
    const qreal firstRow = 14 + 1 + 7 + lineHeight + 7 + 1;
    for (int column = 0; column < 3; ++column) {
        SCOPED_TRACE(column);
        const QRectF top = cells[std::size_t(column)];
        const QRectF bottom = cells[std::size_t(column + 3)];
        EXPECT_DOUBLE_EQ(top.top(), 14 + 1 + 7);
        EXPECT_DOUBLE_EQ(bottom.top(), firstRow + 7);
        EXPECT_DOUBLE_EQ(top.left(), bottom.left());
        EXPECT_DOUBLE_EQ(top.width(), bottom.width());
    }
    // Natural widths share the spare room in proportion: the wider text gets the wider column.
    EXPECT_DOUBLE_EQ(cells[0].left(), 1 + 12);
    EXPECT_LT(cells[0].width(), cells[1].width());
    EXPECT_LT(cells[1].width(), cells[2].width());
    EXPECT_DOUBLE_EQ(cells[2].right() + 12 + 1, 400);
    const int after = storage.string().indexOf(QStringLiteral("after"));
    EXPECT_DOUBLE_EQ(manager.lineFragmentRect(after).top(), firstRow + 7 + lineHeight + 7 + 1);

    // The first "f" in the string is the last cell's, at 20; the one in "after" comes later.
    const int f = int(storage.string().indexOf(QLatin1Char('f')));
    EXPECT_EQ(manager.glyphIndexForPoint(manager.boundingRect({ f, 1 }).center()), f);
    // The line in a cell is as wide as the cell's content area, so its centre lies right of the
    // single letter, and the insertion point falls between "f" and its line break.
    EXPECT_EQ(manager.insertionIndexForPoint(cells[5].center()), f + 1);
    // The strip runs from 2 to 6 below the row's upper edge, inside the padding of 7, and touches
    // no text. It still yields the whole row: three letters and three breaks, 6 characters from 16
    // on.
    EXPECT_EQ(manager.glyphRangeForBoundingRect(QRectF(0, firstRow + 2, 400, 4)),
        (TextRange { int(storage.string().indexOf(QLatin1Char('d'))), 6 }));
}

TEST_F(LayoutManagerObjectTest, EditInACellLaysOutTheWholeTable)
{
    const QFont font = testFont(16);
    const auto table = std::make_shared<TextTable>(2);
    const auto look = std::make_shared<TextTableCellLook>();
    AttributedString text(QStringLiteral("before\n"), attributes(font));
    for (int i = 0; i < 4; ++i) {
        auto block = std::make_shared<TextTableBlock>(table, i / 2, i % 2, look);
        text.append(AttributedString(QStringLiteral("cell\n"),
            attributes(font, makeStyle([&](ParagraphStyle& s) { s.textBlock = block; }))));
    }
    storage.setAttributedString(text);
    manager.ensureLayout(TextRange { 0, storage.length() });
    // "before" and its break take 0 to 6 and each cell takes 5, so 13 lies in the second cell of
    // the first row, which spans 12 to 16.
    const qreal secondColumn = manager.lineFragmentRect(13).left();
    // Read after layout has been forced, so that the difference checked below comes from the edit
    // alone.
    const quint64 before = manager.layoutCount();

    // The insertion falls inside the first cell and adds 6 * 4 = 24 characters, which moves the
    // watched position from 13 to 37. A wider first column must push the second one right, within
    // a single layout pass.
    storage.replaceCharacters({ 8, 0 }, QString(QStringLiteral("wider ")).repeated(4));
    manager.ensureLayout(TextRange { 0, storage.length() });
    EXPECT_EQ(manager.layoutCount(), before + 1);
    EXPECT_GT(manager.lineFragmentRect(13 + 24).left(), secondColumn);
}

} // namespace wendroft
