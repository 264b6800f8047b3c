#include "LayoutFixture.h"

#include "Platform/Text/TableLayouter.h"
#include "Platform/Text/TextAttachment.h"
#include "Platform/Text/TextTableBlock.h"

#include <QPainter>
#include <QSignalSpy>

#include <limits>
#include <numeric>

namespace wendroft {

namespace {

// A picture of a fixed size that shrinks to the room left on its line, as an image does.
class PictureCell : public TextAttachmentCell
{
public:
    explicit PictureCell(QSizeF size)
        : m_size(size)
    { }
    QSizeF cellSize() const override { return m_size; }
    QRectF cellFrame(const TextContainer&, const QRectF& fragment, QPointF position, int) override
    {
        const qreal width
            = std::min(m_size.width(), std::max<qreal>(40, fragment.width() - position.x()));
        return QRectF(0, 0, width, m_size.height() * width / m_size.width());
    }
    void draw(QPainter&, const QRectF&, int, LayoutManager&, const PaintContext&) override { }

private:
    QSizeF m_size;
};

// One table's cells, row by row, styled as the editor styles them; a cell of "[picture]" holds
// a 600 × 300 picture.
class TableLayoutTest : public LayoutFixture
{
protected:
    void setTable(
        const std::vector<QStringList>& rows, const QString& after = QStringLiteral("after\n"))
    {
        const int columns = int(rows.front().size());
        const auto table = std::make_shared<TextTable>(columns);
        AttributedString text;
        cellStarts.clear();
        for (int row = 0; row < int(rows.size()); ++row) {
            cellStarts.emplace_back();
            for (int column = 0; column < columns; ++column) {
                TextTableCellLook look;
                look.border = { row == 0 ? 1.0 : 0.0, column == 0 ? 1.0 : 0.0, 1, 1 };
                look.padding = { 7, 12, 7, 12 };
                look.margin.top = row == 0 ? 14 : 0;
                look.borderColor = QColor(Qt::gray);
                look.verticalAlignment = VerticalAlignment::Middle;
                auto block = std::make_shared<TextTableBlock>(
                    table, row, column, std::make_shared<TextTableCellLook>(look));
                const QString content = rows[std::size_t(row)][column];
                Attributes cell
                    = attributes(font, makeStyle([&](ParagraphStyle& s) { s.textBlock = block; }));
                cellStarts.back().push_back(text.length());
                if (content == QStringLiteral("[picture]")) {
                    Attributes picture = cell;
                    auto attachment = std::make_shared<TextAttachment>();
                    attachment->setCell(std::make_unique<PictureCell>(QSizeF(600, 300)));
                    picture.insert(kAttachmentAttribute, AttributeValue(attachment));
                    text.append(AttributedString(QString(kAttachmentCharacter), picture));
                    text.append(AttributedString(QStringLiteral("\n"), cell));
                } else {
                    text.append(AttributedString(content + QStringLiteral("\n"), cell));
                }
            }
        }
        text.append(AttributedString(after, attributes(font)));
        storage.setAttributedString(text);
    }

    // The cell's content column: where its lines lie.
    QRectF cell(int row, int column)
    {
        return manager.lineFragmentRect(cellStarts[std::size_t(row)][std::size_t(column)]);
    }
    // How many lines the cell's text takes.
    int lineCount(int row, int column)
    {
        const int start = cellStarts[std::size_t(row)][std::size_t(column)];
        const int end = int(storage.string().indexOf(QLatin1Char('\n'), start));
        int lines = 0;
        manager.enumerateLineFragments({ start, std::max(1, end - start) },
            [&](const LayoutManager::LineFragment&, bool&) { ++lines; });
        return lines;
    }
    qreal wordWidth(const QString& word) const
    {
        return QFontMetricsF(font).horizontalAdvance(word);
    }

    QFont font = testFont(16);
    std::vector<std::vector<int>> cellStarts;
};

} // namespace

TEST_F(TableLayoutTest, ColumnWidthsShareTheRoomByContent)
{
    using Column = TableLayouter::Column;
    const struct
    {
        const char* name;
        std::vector<Column> columns;
        qreal width;
        bool mayOverflow;
        std::vector<qreal> expected;
    } cases[] = {
        { "natural widths fit: the rest in proportion to them",
            { { 100, 60, 25 }, { 300, 80, 25 } }, 800, false, { 200, 600 } },
        { "minimums fit: the rest in proportion to what each lacks",
            { { 100, 100, 25 }, { 900, 100, 25 } }, 600, false, { 100, 500 } },
        { "an empty column keeps room for a letter", { { 25, 25, 25 }, { 1000, 100, 25 } }, 500,
            false, { 41, 459 } },
        { "minimums too wide: kept past the width when the view scrolls sideways",
            { { 200, 150, 25 }, { 200, 150, 25 }, { 200, 150, 25 } }, 300, true,
            { 150, 150, 150 } },
        { "minimums too wide: each column takes its longest line, up to half the width",
            { { 120, 100, 25 }, { 400, 100, 25 }, { 250, 150, 25 } }, 300, true,
            { 120, 150, 150 } },
        { "minimums too wide on a page: squeezed above their floors",
            { { 200, 141, 25 }, { 200, 41, 25 }, { 200, 241, 25 } }, 323, false,
            { 41 + 100 * 2.0 / 3, 41, 41 + 200 * 2.0 / 3 } },
        { "floors too wide on a page: each column keeps its floor",
            { { 200, 150, 25 }, { 200, 150, 25 } }, 50, false, { 41, 41 } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<qreal> widths
            = TableLayouter::columnWidths(c.columns, c.width, c.mayOverflow);
        ASSERT_EQ(widths.size(), c.expected.size());
        for (std::size_t i = 0; i < widths.size(); ++i)
            EXPECT_NEAR(widths[i], c.expected[i], 0.01) << i;
    }
}

// Row labels under an empty header cell, beside a column of pictures: the labels keep their
// words whole on one line and the picture shrinks to the room that is left.
TEST_F(TableLayoutTest, WordsStayWholeBesideAnEmptyHeaderCellAndAPicture)
{
    setTable({ { QString(), QStringLiteral("Language"), QStringLiteral("Logo") },
        { QStringLiteral("Configuration"), QStringLiteral("TypeScript"),
            QStringLiteral("[picture]") },
        { QStringLiteral("Reference"), QStringLiteral("JavaScript"),
            QStringLiteral("[picture]") } });

    EXPECT_GE(cell(1, 0).width(), wordWidth(QStringLiteral("Reference")));
    EXPECT_GE(cell(1, 1).width(), wordWidth(QStringLiteral("TypeScript")));
    for (int row = 1; row < 3; ++row) {
        for (int column = 0; column < 2; ++column) {
            SCOPED_TRACE(QStringLiteral("%1,%2").arg(row).arg(column).toStdString());
            EXPECT_EQ(lineCount(row, column), 1);
            EXPECT_DOUBLE_EQ(cell(row, column).left(), cell(0, column).left());
            EXPECT_DOUBLE_EQ(cell(row, column).width(), cell(0, column).width());
        }
    }
    // The picture column takes what the words leave, and the table fits the column.
    EXPECT_GT(cell(1, 2).width(), cell(1, 1).width());
    EXPECT_LE(cell(1, 2).right() + 12 + 1, 400.01);
    EXPECT_DOUBLE_EQ(manager.usedWidth(), 400);
}

// Short columns that do not fit 400 pt: in a view that scrolls sideways they keep their words
// whole and reach past the column; on a page they are squeezed into it. Cells never overlap.
TEST_F(TableLayoutTest, TooManyColumnsReachPastTheColumnOrAreSqueezedOntoAPage)
{
    for (const bool mayOverflow : { true, false }) {
        SCOPED_TRACE(mayOverflow ? "view" : "page");
        const int columns = mayOverflow ? 20 : 8;
        std::vector<QStringList> rows(3);
        for (int column = 0; column < columns; ++column) {
            rows[0].push_back(QStringLiteral("H%1").arg(column));
            rows[1].push_back(QStringLiteral("Value%1").arg(column));
            rows[2].push_back(QString());
        }
        container.setTablesMayOverflow(mayOverflow);
        setTable(rows);
        qreal right = 0;
        for (int column = 0; column < columns; ++column) {
            SCOPED_TRACE(column);
            const QRectF content = cell(1, column);
            EXPECT_GE(content.left() - 12, right - 0.01);
            right = content.right() + 12;
            EXPECT_DOUBLE_EQ(cell(0, column).left(), content.left());
            EXPECT_DOUBLE_EQ(cell(2, column).left(), content.left());
            if (mayOverflow)
                EXPECT_EQ(lineCount(1, column), 1);
            else
                EXPECT_GE(content.width(), 16);
        }
        if (mayOverflow) {
            EXPECT_GT(right, 400);
            EXPECT_DOUBLE_EQ(manager.usedWidth(), right + 1);
        } else {
            EXPECT_NEAR(right + 1, 400, 0.01);
            EXPECT_DOUBLE_EQ(manager.usedWidth(), 400);
        }
    }
}

// A table of 2,000 columns is laid out once; drawing a part of it shapes only the cells in
// sight, and drawing another part later lays nothing out again.
TEST_F(TableLayoutTest, WideTableIsLaidOutOnceAndDrawnByTheCellsInSight)
{
    container.setTablesMayOverflow(true);
    std::vector<QStringList> rows(3);
    for (int column = 0; column < 2000; ++column) {
        rows[0].push_back(QStringLiteral("Column %1").arg(column));
        for (int row = 1; row < 3; ++row)
            rows[std::size_t(row)].push_back(QStringLiteral("r%1c%2").arg(row).arg(column));
    }
    setTable(rows);
    QImage canvas(400, 300, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&canvas);
    manager.draw(painter, QRectF(0, 0, 400, 300), PaintContext());
    const quint64 layouts = manager.layoutCount();
    const qreal far = cell(0, 1500).left();
    EXPECT_GT(manager.usedWidth(), 2000 * 40);
    PaintContext scrolled;
    scrolled.origin = QPointF(-far, 0);
    manager.draw(painter, QRectF(0, 0, 400, 300), scrolled);
    manager.draw(painter, QRectF(0, 0, 400, 300), PaintContext());
    EXPECT_EQ(manager.layoutCount(), layouts);
    for (int column = 1; column < 2000; ++column)
        ASSERT_GT(cell(2, column).left(), cell(2, column - 1).right()) << column;
    const int hit = manager.glyphIndexForPoint(cell(2, 1500).center());
    EXPECT_GE(hit, cellStarts[2][1500]);
    EXPECT_LT(hit, cellStarts[2][1501]);
    EXPECT_EQ(
        manager.insertionIndexForPoint(QPointF(cell(2, 1500).left(), cell(2, 1500).center().y())),
        cellStarts[2][1500]);
}

// A table far wider than the view, scrolled as the wheel or the caret would scroll it: every
// column from its left edge to past the view is as wide as its widest word shaped (kerning drawn
// in), however the view got there, and every cell's line sits where its row's shaped lines sit.
// A long note far to the right makes its row tall before it comes in sight.
TEST_F(TableLayoutTest, ColumnsInSightAreSizedByTheirShapedTextWhereverTheTableIsScrolled)
{
    container.setTablesMayOverflow(true);
    constexpr int kColumns = 600;
    constexpr int kNote = 500;
    // Letter pairs that kerning draws closer than the letters alone; an empty row.
    std::vector<QStringList> rows(4);
    for (int column = 0; column < kColumns; ++column) {
        rows[0].push_back(QStringLiteral("AV%1").arg(column));
        rows[1].push_back(QStringLiteral("WAVY%1").arg(column * 7));
        rows[2].push_back(column == kNote ? QStringLiteral("a note to read ").repeated(40)
                                          : QStringLiteral("Ty"));
        rows[3].push_back(QString());
    }
    setTable(rows);
    const int anyCell = cellStarts[1][0];
    const int after = int(storage.string().indexOf(QStringLiteral("after")));
    manager.ensureLayout(TextRange { 0, storage.length() });
    const qreal tableBottom = manager.lineFragmentRect(after).top();
    const auto fragment = [&](int row, int column) {
        LayoutManager::LineFragment first;
        manager.enumerateLineFragments({ cellStarts[std::size_t(row)][std::size_t(column)], 1 },
            [&](const LayoutManager::LineFragment& line, bool& stop) {
                first = line;
                stop = true;
            });
        return first;
    };

    const struct
    {
        const char* name;
        qreal offset;
    } places[] = { { "as opened", 0 }, { "a little to the right", 700 },
        { "far to the right in one step", 30000 }, { "at the note", -1 }, { "back at the left", 0 },
        { "at the right end", 1e9 } };
    for (const auto& place : places) {
        SCOPED_TRACE(place.name);
        const qreal target = place.offset >= 0
            ? place.offset
            : manager.tableScroller().tableScroll(anyCell)->offset + cell(2, kNote).left() - 100;
        manager.tableScroller().scrollTable(
            anyCell, target - manager.tableScroller().tableScroll(anyCell)->offset);
        int inSight = 0;
        for (int column = 0; column < kColumns && cell(1, column).left() < 400; ++column) {
            if (column == kNote)
                continue;
            SCOPED_TRACE(column);
            qreal widest = 0;
            for (int row = 0; row < 3; ++row)
                widest = std::max(widest, wordWidth(rows[std::size_t(row)][column]));
            // A word as wide as its line keeps a point to spare.
            ASSERT_NEAR(cell(1, column).width(), widest + 1, 0.05);
            inSight += cell(1, column).right() > 0;
        }
        EXPECT_GT(inSight, 2);
        EXPECT_DOUBLE_EQ(manager.lineFragmentRect(after).top(), tableBottom);
        EXPECT_GT(lineCount(2, kNote), 3);
        // Near the view and far from it, a row's lines have the same height and baseline.
        for (int row = 0; row < 4; ++row) {
            SCOPED_TRACE(row);
            const LayoutManager::LineFragment near = fragment(row, 1);
            for (const int column : { 0, 300, kColumns - 1 }) {
                const LayoutManager::LineFragment other = fragment(row, column);
                EXPECT_DOUBLE_EQ(other.rect.top(), near.rect.top()) << column;
                EXPECT_DOUBLE_EQ(other.rect.height(), near.rect.height()) << column;
                EXPECT_DOUBLE_EQ(other.baselineOffset, near.baselineOffset) << column;
                EXPECT_DOUBLE_EQ(other.usedRect.top(), near.usedRect.top()) << column;
                EXPECT_DOUBLE_EQ(other.usedRect.height(), near.usedRect.height()) << column;
            }
        }
    }
}

// Cells far to the right of a wide table, some asked about before a column near the view
// widens as it is typed into and some only after: each column's cells keep their left and
// right edges in every row, and the columns stay in order.
TEST_F(TableLayoutTest, FarColumnsStayInLineWhenANearColumnWidens)
{
    container.setTablesMayOverflow(true);
    std::vector<QStringList> rows(3);
    for (int column = 0; column < 2000; ++column) {
        rows[0].push_back(QStringLiteral("Col %1").arg(column));
        for (int row = 1; row < 3; ++row)
            rows[std::size_t(row)].push_back(QStringLiteral("r%1c%2").arg(row).arg(column));
    }
    setTable(rows);
    manager.ensureLayout(TextRange { 0, 200 });
    const qreal before = cell(0, 1500).left();
    for (const QString& typed : { QStringLiteral("a"), QStringLiteral(" much longer text") }) {
        SCOPED_TRACE(typed.toStdString());
        storage.replaceCharacters({ cellStarts[1][2] + 4, 0 }, typed);
        // The cells after the one typed into start later.
        for (std::size_t row = 1; row < cellStarts.size(); ++row) {
            for (std::size_t column = row == 1 ? 3 : 0; column < 2000; ++column)
                cellStarts[row][column] += int(typed.size());
        }
        for (const int column : { 3, 1500, 1501, 1999 }) {
            SCOPED_TRACE(column);
            EXPECT_DOUBLE_EQ(cell(2, column).left(), cell(0, column).left());
            EXPECT_DOUBLE_EQ(cell(2, column).right(), cell(0, column).right());
            EXPECT_DOUBLE_EQ(cell(1, column).left(), cell(0, column).left());
            EXPECT_GT(cell(1, column).left(), cell(1, column - 1).right());
        }
    }
    EXPECT_GT(cell(0, 1500).left(), before);
}

// A table scrolled sideways: in a cell left of the view as in one in sight, the caret stands
// at its letters, and a point on a letter hits that letter.
TEST_F(TableLayoutTest, CaretsInCellsScrolledOutToTheLeftStandAtTheirLetters)
{
    container.setTablesMayOverflow(true);
    std::vector<QStringList> rows(2);
    for (int column = 0; column < 40; ++column) {
        rows[0].push_back(QStringLiteral("Heading %1").arg(column));
        rows[1].push_back(QStringLiteral("word %1").arg(column));
    }
    setTable(rows);
    const int anyCell = cellStarts[1][0];
    manager.ensureLayout(TextRange { 0, storage.length() });
    manager.tableScroller().scrollTable(anyCell, 1500);
    ASSERT_LT(cell(1, 3).right(), 0);
    ASSERT_GT(cell(1, 30).left(), 0);
    for (const int column : { 0, 3, 30 }) {
        SCOPED_TRACE(column);
        const int start = cellStarts[1][std::size_t(column)];
        const QRectF used = manager.lineFragmentUsedRect(start);
        EXPECT_NEAR(manager.insertionRect(start).left(), used.left(), 0.01);
        EXPECT_NEAR(manager.insertionRect(start + 2).left(),
            used.left() + wordWidth(QStringLiteral("wo")), 0.5);
        const QPointF onR(used.left() + wordWidth(QStringLiteral("wo")) + 1, used.center().y());
        EXPECT_EQ(manager.glyphIndexForPoint(onR), start + 2);
    }
}

// Typing in a header cell may share the columns out anew: once laid out, the whole table is
// redrawn, not only the cell's paragraph, which has no height of its own.
TEST_F(TableLayoutTest, EditInACellRedrawsTheWholeTable)
{
    setTable({ { QString(), QString(), QString() }, { QString(), QString(), QString() } });
    manager.ensureLayout(TextRange { 0, storage.length() });
    const qreal tableBottom
        = manager.lineFragmentRect(int(storage.string().indexOf(QStringLiteral("after")))).top();
    QSignalSpy redrawn(&manager, &LayoutManager::displayInvalidated);

    storage.replaceCharacters({ cellStarts[0][0], 0 }, QStringLiteral("Name"));
    manager.ensureLayout(TextRange { 0, storage.length() });
    QRectF damage;
    for (const QList<QVariant>& signal : redrawn)
        damage = damage.united(signal.at(0).toRectF());
    EXPECT_LE(damage.top(), 0);
    EXPECT_GE(damage.bottom(), tableBottom);
    EXPECT_GE(damage.width(), 400);

    redrawn.clear();
    storage.addAttribute(kForegroundColorAttribute, QColor(Qt::red), { cellStarts[1][0], 1 });
    damage = {};
    for (const QList<QVariant>& signal : redrawn)
        damage = damage.united(signal.at(0).toRectF());
    manager.ensureLayout(TextRange { 0, storage.length() });
    const QRectF body = cell(1, 0);
    EXPECT_LE(damage.top(), body.top());
    EXPECT_GE(damage.bottom(), body.bottom());
}

// Cells kept through edits lie where a fresh layout of the same text puts them: a letter that
// leaves its column as it was, a column that widens and pushes the ones after it, a row that
// grows and moves its middle-aligned cells down, a cell that empties and gives the room back,
// and edits in two cells before the table is asked about again.
TEST_F(TableLayoutTest, CellsKeptThroughEditsLieWhereAFreshLayoutPutsThem)
{
    struct Edit
    {
        int row;
        int column;
        int at; // from the cell's start
        int removed;
        QString typed;
    };
    struct Case
    {
        const char* name;
        bool overflows;
        std::vector<Edit> edits; // from the text's end backwards, so that cell starts hold
    };
    const std::vector<Case> cases = {
        { "a letter at the end of a cell narrower than its column", false,
            { { 2, 1, 1, 0, QStringLiteral("y") } } },
        { "a letter in a wide table's cell narrower than its column", true,
            { { 2, 5, 1, 0, QStringLiteral("y") } } },
        { "a letter widens a wide table's column", true, { { 0, 7, 8, 0, QStringLiteral("m") } } },
        { "a wide table's column widens by words", true,
            { { 2, 0, 1, 0, QStringLiteral(" and more words") } } },
        { "the widest cell of a wide table's column narrows", true, { { 0, 3, 7, 1, {} } } },
        { "a column widens and a row grows", false,
            { { 1, 1, 0, 0,
                QStringLiteral("a few more words that wrap onto lines of their own ") } } },
        { "a cell empties", false, { { 0, 2, 0, 6, {} } } },
        { "a wide table's cell empties", true, { { 1, 3, 0, 4, {} } } },
        { "letters in two cells before the table is laid out again", true,
            { { 2, 9, 1, 0, QStringLiteral("mm") }, { 1, 2, 6, 0, QStringLiteral("w") } } },
    };
    // The paragraphs whose cells start left of right: a wide table's columns two views and more
    // past its left edge are sized by an estimate, which differs with the columns before them
    // until the view comes near.
    const auto startsBefore = [&](qreal right) {
        std::vector<int> starts;
        const QString text = storage.string();
        for (int start = 0; start < text.size();
             start = int(text.indexOf(QLatin1Char('\n'), start)) + 1) {
            if (manager.lineFragmentRect(start).left() < right)
                starts.push_back(start);
        }
        return starts;
    };
    // Where each paragraph's first line and its cell lie.
    const auto placements = [&](const std::vector<int>& starts) {
        QList<QRectF> rects;
        for (const int start : starts) {
            rects.push_back(manager.lineFragmentRect(start));
            rects.push_back(manager.lineFragmentUsedRect(start));
            rects.push_back(QRectF(manager.locationForGlyph(start), QSizeF()));
            rects.push_back(manager.tableScroller().cellClipRect(start).value_or(QRectF()));
        }
        return rects;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        container.setTablesMayOverflow(c.overflows);
        std::vector<QStringList> rows(3);
        for (int column = 0; column < (c.overflows ? 40 : 4); ++column) {
            rows[0].push_back(QStringLiteral("Header %1").arg(column));
            rows[1].push_back(QStringLiteral("cell %1").arg(column));
            rows[2].push_back(QStringLiteral("x"));
        }
        setTable(rows);
        manager.ensureLayout(TextRange { 0, storage.length() });
        const qreal widthBefore = manager.usedWidth();

        for (const Edit& edit : c.edits) {
            storage.replaceCharacters(
                { cellStarts[std::size_t(edit.row)][std::size_t(edit.column)] + edit.at,
                    edit.removed },
                edit.typed);
        }
        manager.ensureLayout(TextRange { 0, storage.length() });
        const std::vector<int> starts = startsBefore(
            c.overflows ? 2 * container.size().width() : std::numeric_limits<qreal>::infinity());
        const QList<QRectF> edited = placements(starts);
        const qreal widthEdited = manager.usedWidth();
        manager.invalidateLayout({ 0, storage.length() });
        manager.ensureLayout(TextRange { 0, storage.length() });
        EXPECT_EQ(edited, placements(starts));
        if (c.overflows) {
            EXPECT_GT(widthBefore, container.size().width());
        } else {
            EXPECT_EQ(widthEdited, manager.usedWidth());
        }
    }
}

} // namespace wendroft
