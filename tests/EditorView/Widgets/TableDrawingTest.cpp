#include "BlockModel/ImageAttachment.h"
#include "EditorView/Spelling.h"
#include "Platform/Spelling/SpellChecker.h"
#include "Platform/Text/TextAttributes.h"
#include "Platform/Text/TextMarks.h"
#include "Support/TestOutput.h"
#include "WidgetsFixture.h"

#include <QDir>
#include <QFile>
#include <QScreen>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QWheelEvent>

namespace wendroft::test {
namespace {

using namespace Qt::StringLiterals;

// A table of a header row and one body row, columns wide; %1 in each text is the column's number.
QString oneRowTable(int columns, const QString& heading, const QString& value)
{
    QString header = u"|"_s;
    QString rule = u"|"_s;
    QString body = u"|"_s;
    for (int c = 0; c < columns; ++c) {
        header += u" "_s + heading.arg(c) + u" |"_s;
        rule += u"---|"_s;
        body += u" "_s + value.arg(c) + u" |"_s;
    }
    return header + u"\n"_s + rule + u"\n"_s + body + u"\n"_s;
}

// Tables as a user meets them in the rich editor: pictures saved beside the test's output to be
// looked at, geometry asserted, and what the window shows compared with a fresh drawing of it.
class TableDrawingTest : public WidgetsFixture
{
protected:
    // The starts of the cell paragraphs, row by row, of the first table of columns columns at or
    // after the paragraph holding from.
    std::vector<std::vector<int>> cells(int from, int columns) const
    {
        const QString& string = text();
        std::vector<std::vector<int>> rows;
        // The next paragraph's start; the text's length after the last one.
        const auto next = [&](int start) {
            const qsizetype end = string.indexOf(u'\n', start);
            return end < 0 ? int(string.size()) : int(end) + 1;
        };
        int start = from > 0 ? int(string.lastIndexOf(u'\n', from - 1)) + 1 : 0;
        while (start < string.size() && !isCell(start))
            start = next(start);
        for (; start < string.size() && isCell(start); start = next(start)) {
            if (rows.empty() || int(rows.back().size()) == columns)
                rows.emplace_back();
            rows.back().push_back(start);
        }
        return rows;
    }
    bool isCell(int index) const
    {
        const auto block = controller->storage().text().attribute(kParagraphStyleAttribute, index);
        const auto style = block ? block->as<ParagraphStyle>() : nullptr;
        return style && style->textBlock;
    }

    // A cell's content column, in viewport coordinates.
    QRectF cellRect(int start) const
    {
        return view->textGeometry().viewportRectFromContainer(
            view->layoutManager().lineFragmentRect(start));
    }
    int lineCount(int start) const
    {
        const int end = int(text().indexOf(u'\n', start));
        int lines = 0;
        view->layoutManager().enumerateLineFragments({ start, std::max(1, end - start) },
            [&](const LayoutManager::LineFragment&, bool&) { ++lines; });
        return lines;
    }

    // Header and body cells of each column share their left and right edges.
    void expectColumnsInLine(const std::vector<std::vector<int>>& rows) const
    {
        for (std::size_t row = 1; row < rows.size(); ++row) {
            for (std::size_t column = 0; column < rows[row].size(); ++column) {
                SCOPED_TRACE(QStringLiteral("row %1 column %2").arg(row).arg(column).toStdString());
                const QRectF header = cellRect(rows[0][column]);
                const QRectF body = cellRect(rows[row][column]);
                EXPECT_DOUBLE_EQ(body.left(), header.left());
                EXPECT_DOUBLE_EQ(body.right(), header.right());
                if (column > 0) {
                    EXPECT_GT(body.left(), cellRect(rows[row][column - 1]).right());
                }
            }
        }
    }

    // The window's pixels as the screen holds them: whatever the view left drawn there.
    QImage onScreen(const QRect& rect) const
    {
        const QPoint at = view->viewport()->mapTo(window.get(), rect.topLeft());
        return window->screen()
            ->grabWindow(window->winId(), at.x(), at.y(), rect.width(), rect.height())
            .toImage()
            .convertToFormat(QImage::Format_RGB32);
    }
    QImage drawnAfresh(const QRect& rect) const
    {
        return view->viewport()->grab(rect).toImage().convertToFormat(QImage::Format_RGB32);
    }
    // Pixels of the rect where the screen differs from a fresh drawing, the caret's bar aside.
    int stalePixels(const QRect& rect) const
    {
        const QImage shown = onScreen(rect);
        const QImage fresh = drawnAfresh(rect);
        if (shown.size() != fresh.size())
            return rect.width() * rect.height();
        const QRect caret = view->textGeometry()
                                .caretRect()
                                .toAlignedRect()
                                .adjusted(-4, -2, 4, 2)
                                .translated(-rect.topLeft());
        int stale = 0;
        for (int y = 0; y < shown.height(); ++y) {
            for (int x = 0; x < shown.width(); ++x) {
                if (caret.contains(x, y))
                    continue;
                const QRgb a = shown.pixel(x, y);
                const QRgb b = fresh.pixel(x, y);
                stale += std::abs(qRed(a) - qRed(b)) > 24 || std::abs(qGreen(a) - qGreen(b)) > 24
                    || std::abs(qBlue(a) - qBlue(b)) > 24;
            }
        }
        return stale;
    }
    // Text-coloured pixels the screen shows in the rect.
    int inkPixels(const QRect& rect) const
    {
        const QImage shown = onScreen(rect);
        int ink = 0;
        for (int y = 0; y < shown.height(); ++y) {
            for (int x = 0; x < shown.width(); ++x)
                ink += qGray(shown.pixel(x, y)) < 110;
        }
        return ink;
    }

    TableScroller::Scroll tableScroll(int cell) const
    {
        return view->layoutManager().tableScroller().tableScroll(cell).value_or(
            TableScroller::Scroll());
    }
    bool caretHidden() const { return !view->smoothCaret().isShown(); }
    // Compared without the caret, which may still be gliding to its place.
    bool settledWithoutCaret(const QRect& rect) const
    {
        return caretHidden() && differingPixels(onScreen(rect), drawnAfresh(rect)) == 0;
    }

    // What the window showed once settled, and where it stood: its text, the caret, the page's
    // scroll and the table's.
    struct Shown
    {
        QImage picture;
        QString text;
        int location = 0;
        int top = 0;
        qreal tableOffset = 0;
    };
    // Takes the focus away and waits until the rect shows what a fresh drawing shows.
    void takeSettled(const QRect& rect, Shown& shown)
    {
        view->clearFocus();
        ASSERT_TRUE(QTest::qWaitFor([&] { return settledWithoutCaret(rect); }, 3000));
        shown.picture = onScreen(rect);
        shown.text = text();
        shown.location = selection().location;
        shown.top = view->verticalScrollBar()->value();
        shown.tableOffset = tableScroll(shown.location).offset;
    }
    // Opens markdown afresh, stands where shown was taken and expects the same pixels.
    void expectReopenedAs(const QString& markdown, const QRect& rect, const Shown& shown)
    {
        load(markdown);
        ASSERT_EQ(text(), shown.text);
        view->setSelection(TextSelection::caret(shown.location));
        view->verticalScrollBar()->setValue(shown.top);
        view->layoutManager().tableScroller().scrollTable(
            shown.location, shown.tableOffset - tableScroll(shown.location).offset);
        view->clearFocus();
        ASSERT_TRUE(QTest::qWaitFor([&] { return settledWithoutCaret(rect); }, 3000));
        EXPECT_EQ(differingPixels(shown.picture, onScreen(rect)), 0);
    }
    // Pixels where two pictures of the viewport differ.
    static int differingPixels(const QImage& a, const QImage& b)
    {
        if (a.size() != b.size())
            return a.width() * a.height();
        int differing = 0;
        for (int y = 0; y < a.height(); ++y) {
            for (int x = 0; x < a.width(); ++x) {
                const QRgb p = a.pixel(x, y);
                const QRgb q = b.pixel(x, y);
                differing += std::abs(qRed(p) - qRed(q)) > 24
                    || std::abs(qGreen(p) - qGreen(q)) > 24 || std::abs(qBlue(p) - qBlue(q)) > 24;
            }
        }
        return differing;
    }
    void wheel(QPoint at, QPoint delta, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QWheelEvent event(at, view->viewport()->mapToGlobal(at), QPoint(), delta, Qt::NoButton,
            modifiers, Qt::NoScrollPhase, false);
        QApplication::sendEvent(view->viewport(), &event);
    }

    void saveScreenshot(const QString& name) const
    {
        const QImage shot = onScreen(view->viewport()->rect());
        EXPECT_TRUE(wendroft::test::savePictureToLookAt(shot, u"table-"_s + name + u".png"_s))
            << name.toStdString();
    }

    // The part of the viewport the table takes, with its margins; not the scroll bar beside it.
    QRect tableBand(const std::vector<std::vector<int>>& rows) const
    {
        const QRectF top = cellRect(rows.front().front());
        const QRectF bottom = cellRect(rows.back().back());
        const int left = std::max(0, int(top.left()) - 20);
        return QRect(left, int(top.top()) - 28, int(bottom.right()) + 20 - left,
            int(bottom.bottom() - top.top()) + 48)
            .intersected(view->viewport()->rect().adjusted(0, 0, -20, 0));
    }
};

TEST_F(TableDrawingTest, TypingAndTabThroughANewTableRedrawEveryCellAndKeepTheDividersInLine)
{
    load(u"Intro.\n"_s);
    caretAt(u"Intro."_s, 6);
    press(Qt::Key_Return);
    type(u"/table"_s);
    ASSERT_TRUE(slashMenuIsOpen());
    press(Qt::Key_Return);
    ASSERT_FALSE(slashMenuIsOpen());
    const auto rows = cells(indexOf(u"Intro."_s) + 7, 3);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(selection(), (TextRange { rows[0][0], 0 }));
    saveScreenshot(u"new"_s);

    const struct
    {
        const char* name;
        std::function<void()> act;
        QString cellText;
        int row;
        int column;
    } steps[] = {
        { "name", [&] { type(u"Name"_s); }, u"Name"_s, 0, 0 },
        { "tab", [&] { press(Qt::Key_Tab); }, u"Name"_s, 0, 0 },
        { "value", [&] { type(u"Value"_s); }, u"Value"_s, 0, 1 },
        { "clicked-away",
            [&] {
                QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, pointAt(u"Intro."_s, 2));
            },
            u"Value"_s, 0, 1 },
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        step.act();
        const auto now = cells(indexOf(u"Intro."_s) + 7, 3);
        ASSERT_EQ(now.size(), 3u);
        const int start = now[std::size_t(step.row)][std::size_t(step.column)];
        EXPECT_EQ(text().mid(start, step.cellText.size()), step.cellText);
        expectColumnsInLine(now);
        const QRect band = tableBand(now);
        EXPECT_TRUE(QTest::qWaitFor([&] { return stalePixels(band) == 0; }, 3000))
            << stalePixels(band) << " stale pixels";
        EXPECT_GT(inkPixels(cellRect(start).toAlignedRect()), 20);
        saveScreenshot(QString::fromLatin1(step.name));
    }
    EXPECT_EQ(markdown(),
        u"Intro.\n\n| Name | Value |     |\n| ---- | ----- | --- |\n|      |       |     |\n"
        u"|      |       |     |\n"_s);
}

// Up and Down move a row up or down from a cell, from a caret in it and after Tab selected its
// text, rather than staying in the cell or only collapsing the selection.
TEST_F(TableDrawingTest, UpAndDownMoveARowFromACell)
{
    load(u"| Name | Value | Note |\n| --- | --- | --- |\n| alpha | one | first |\n"
         u"| beta | two | second |\n| gamma | three | third |\n"_s);
    const auto rows = cells(0, 3);
    ASSERT_EQ(rows.size(), 4u);
    // The cell holding index, as (row, column).
    const auto cellOf = [&](int index) {
        for (std::size_t row = rows.size(); row-- > 0;) {
            for (std::size_t column = rows[row].size(); column-- > 0;) {
                if (index >= rows[row][column])
                    return std::pair(int(row), int(column));
            }
        }
        return std::pair(-1, -1);
    };
    const struct
    {
        const char* name;
        Qt::Key key;
        std::pair<int, int> expected;
    } cases[] = {
        { "up", Qt::Key_Up, { 1, 1 } },
        { "down", Qt::Key_Down, { 3, 1 } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, pointAt(u"beta"_s, 2));
        press(Qt::Key_Tab);
        ASSERT_EQ(selection(), (TextRange { rows[2][1], 3 }));
        press(c.key);
        EXPECT_TRUE(selection().isEmpty());
        EXPECT_EQ(cellOf(selection().location), c.expected) << "after Tab";

        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, pointAt(u"two"_s, 1));
        ASSERT_EQ(cellOf(selection().location), std::pair(2, 1));
        press(c.key);
        EXPECT_EQ(cellOf(selection().location), c.expected) << "from a caret";
        EXPECT_TRUE(QTest::qWaitFor([&] { return stalePixels(view->viewport()->rect()) == 0; }));
        saveScreenshot(QString::fromLatin1(c.name));
    }
}

// Row labels under an empty header cell keep their words whole on one line each, beside text
// columns and a column of pictures that takes only what the words leave.
TEST_F(TableDrawingTest, EmptyHeaderCellAndAPictureColumnLeaveEveryWordWhole)
{
    QTemporaryDir folder;
    QImage picture(640, 320, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    ASSERT_TRUE(picture.save(folder.filePath(u"logo.png"_s)));
    controller->load(
        u"|   | Language | Logo |\n|---|---|---|\n"
        u"| Configuration | TypeScript | ![logo](logo.png) |\n"
        u"| Documentation | JavaScript | ![logo](logo.png) |\n"
        u"| Accessibility | Rust | <img src=\"logo.png\" width=\"300\" alt=\"a very long inline picture\"> |\n"_s,
        QUrl::fromLocalFile(folder.filePath(u"doc.md"_s)));
    view->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] {
        bool loaded = true;
        controller->storage().text().enumerateAttribute(kAttachmentAttribute,
            { 0, controller->storage().length() },
            [&](const std::optional<AttributeValue>& value, TextRange, bool&) {
                if (const auto image = value ? value->as<ImageAttachment>() : nullptr)
                    loaded = loaded && image->loading().state == ImageAttachment::LoadState::Loaded;
            });
        return loaded;
    }));
    const auto rows = cells(0, 3);
    ASSERT_EQ(rows.size(), 4u);
    expectColumnsInLine(rows);
    const QFontMetricsF metrics(
        controller->storage().text().attribute(kFontAttribute, rows[1][0])->toFont());
    EXPECT_GE(cellRect(rows[1][0]).width(), metrics.horizontalAdvance(u"Documentation"_s));
    for (std::size_t row = 1; row < rows.size(); ++row) {
        for (std::size_t column = 0; column < 2; ++column) {
            SCOPED_TRACE(QStringLiteral("row %1 column %2").arg(row).arg(column).toStdString());
            EXPECT_EQ(lineCount(rows[row][column]), 1);
        }
    }
    EXPECT_GT(cellRect(rows[1][2]).width(), cellRect(rows[1][1]).width());
    EXPECT_EQ(view->horizontalScrollBar()->maximum(), 0);
    const QRect band = tableBand(rows);
    EXPECT_TRUE(QTest::qWaitFor([&] { return stalePixels(band) == 0; }, 3000))
        << stalePixels(band) << " stale pixels in " << band.width() << "x" << band.height();
    saveScreenshot(u"empty-header-and-pictures"_s);
}

// Twenty short columns do not fit the column: they keep their words whole and the table
// scrolls sideways on its own to the last one; the page has no sideways scroll bar.
TEST_F(TableDrawingTest, TwentyShortColumnsScrollSidewaysWithWordsWhole)
{
    load(oneRowTable(20, u"Head%1"_s, u"Value%1"_s));
    const auto rows = cells(0, 20);
    ASSERT_EQ(rows.size(), 2u);
    expectColumnsInLine(rows);
    for (const int start : rows[1])
        EXPECT_EQ(lineCount(start), 1) << start;
    EXPECT_FALSE(view->horizontalScrollBar()->isVisible());
    EXPECT_GT(tableScroll(rows[0][0]).range, 0);
    saveScreenshot(u"twenty-columns"_s);

    // Tab to the last cell of the header brings it into sight.
    view->setSelection(TextSelection::caret(rows[0][0]));
    for (int c = 0; c < 19; ++c)
        press(Qt::Key_Tab);
    EXPECT_EQ(selection().location, rows[0][19]);
    const QRectF last = cellRect(rows[0][19]);
    EXPECT_GE(last.left(), 0);
    EXPECT_LE(last.right(), view->viewport()->width());
    EXPECT_GT(tableScroll(rows[0][0]).offset, 0);
    const QRect band = tableBand(rows);
    EXPECT_TRUE(QTest::qWaitFor([&] { return stalePixels(band) == 0; }, 3000));
    saveScreenshot(u"twenty-columns-last"_s);
}

// A table of 2,000 columns opens, its cells side by side without overlapping, and scrolling
// it sideways with the wheel shows the cells far to the right.
TEST_F(TableDrawingTest, TwoThousandColumnsOpenAndScrollSideways)
{
    load(oneRowTable(2000, u"Column %1"_s, u"r1c%1"_s) + u"\nAfter.\n"_s);
    // A long document is styled past its start soon after it shows.
    std::vector<std::vector<int>> rows;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        rows = cells(0, 2000);
        return rows.size() == 2u;
    }));
    ASSERT_EQ(rows[1].size(), 2000u);
    for (std::size_t c = 1; c < 2000; ++c) {
        ASSERT_GT(cellRect(rows[1][c]).left(), cellRect(rows[1][c - 1]).right()) << c;
        ASSERT_EQ(lineCount(rows[1][c]), 1) << c;
    }
    EXPECT_GT(tableScroll(rows[1][0]).range, 2000 * 40);
    EXPECT_TRUE(QTest::qWaitFor([&] { return stalePixels(tableBand(rows)) == 0; }, 3000));
    saveScreenshot(u"2000-columns"_s);

    const QPoint inside = cellRect(rows[1][0]).center().toPoint();
    for (int turn = 0; turn < 40; ++turn)
        wheel(inside, QPoint(-1200, 0));
    EXPECT_GT(tableScroll(rows[1][0]).offset, 0);
    const int shown = int(
        view->layoutManager().glyphIndexForPoint(view->textGeometry().containerPointFromViewport(
            QPointF(view->viewport()->width() / 2.0, cellRect(rows[1][0]).center().y()))));
    EXPECT_GT(shown, rows[1][10]);
    const QRect band = tableBand(rows);
    EXPECT_TRUE(QTest::qWaitFor([&] { return stalePixels(band) == 0; }, 3000));
    saveScreenshot(u"2000-columns-scrolled"_s);
}

// A settings table of columns columns and rows body rows, each cell of two short words.
QString settingsTable(int columns, int rows)
{
    QString markdown = u"|"_s;
    for (int c = 0; c < columns; ++c)
        markdown += u" Setting %1 |"_s.arg(c);
    markdown += u"\n|"_s;
    for (int c = 0; c < columns; ++c)
        markdown += u"---|"_s;
    for (int r = 0; r < rows; ++r) {
        markdown += u"\n|"_s;
        for (int c = 0; c < columns; ++c)
            markdown += u" value %1 |"_s.arg(r * columns + c);
    }
    return markdown + u"\n"_s;
}

// A table wider than the view typed into at its left, middle and right: the window shows what
// a fresh open of the saved file shows there, in light and in dark, and the untouched table
// below is saved as it was written.
TEST_F(TableDrawingTest, TypingIntoAWideTableDrawsWhatAFreshOpenOfTheSavedFileDraws)
{
    const QString untouched = u"|a|b|\n|:-|-:|\n|1|2|\n"_s;
    const QString document = u"# Options\n\nEvery setting the tool reads.\n\n"_s
        + settingsTable(14, 3) + u"\nA paragraph between.\n\n"_s + untouched;
    QTemporaryDir folder;
    const QString path = folder.filePath(u"options.md"_s);
    const QRect whole = view->viewport()->rect().adjusted(0, 0, -20, 0);
    const QPalette original = QApplication::palette();
    for (const bool dark : { false, true }) {
        QApplication::setPalette(dark ? darkPalette() : original);
        for (const int column : { 0, 7, 13 }) {
            const QString name = (dark ? u"dark-"_s : u"light-"_s) + QString::number(column);
            SCOPED_TRACE(name.toStdString());
            load(document);
            auto rows = cells(0, 14);
            ASSERT_EQ(rows.size(), 4u);
            QTest::mouseClick(
                view->viewport(), Qt::LeftButton, {}, cellRect(rows[2][0]).center().toPoint());
            for (int c = 0; c < column; ++c)
                press(Qt::Key_Tab);
            press(Qt::Key_End);
            type(u" and then a much longer note"_s);
            ASSERT_TRUE(QTest::qWaitFor([&] { return stalePixels(whole) == 0; }, 3000))
                << stalePixels(whole) << " stale pixels";
            saveScreenshot(u"typed-"_s + name);
            Shown typed;
            ASSERT_NO_FATAL_FAILURE(takeSettled(whole, typed));
            if (column > 0) {
                EXPECT_GT(typed.tableOffset, 0);
            }

            QFile saved(path);
            ASSERT_TRUE(saved.open(QIODevice::WriteOnly | QIODevice::Truncate));
            saved.write(markdown().toUtf8());
            saved.close();
            ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
            const QString reopenedMarkdown = QString::fromUtf8(saved.readAll());
            EXPECT_TRUE(reopenedMarkdown.endsWith(untouched)) << reopenedMarkdown.toStdString();
            ASSERT_NO_FATAL_FAILURE(expectReopenedAs(reopenedMarkdown, whole, typed));
            view->setFocus();
        }
    }
    QApplication::setPalette(original);
}

// Keys in a cell of a table wider than the view that make its column's widest word wider,
// split it, join it and take it away again, then wrap the cell onto another line and back: each
// key shows at once every column and row it moved, and each step leaves the window as a fresh
// open of the saved file draws it, in light and in dark.
TEST_F(TableDrawingTest, KeysThatResizeAColumnOrARowOfAWideTableDrawAsAFreshOpen)
{
    const QString document = u"# Options\n\n"_s + settingsTable(14, 3) + u"\nAfter the table.\n"_s;
    const QRect whole = view->viewport()->rect().adjusted(0, 0, -20, 0);
    const QPalette original = QApplication::palette();
    // Keys typed after moving left, then backspaces after moving to the cell's end, if asked.
    const struct
    {
        const char* name;
        int lefts;
        QString keys;
        bool toEnd;
        int backspaces;
        int lines; // of the cell after the step
    } steps[] = {
        { "widest", 0, u" interoperability"_s, false, 0, 1 },
        { "split", 8, u" "_s, false, 0, 1 },
        { "joined", 0, {}, false, 1, 1 },
        { "shortened", 0, {}, true, 8, 1 },
        { "wrapped", 0, u" and a note long enough to wrap onto another line in its column"_s, false,
            0, 2 },
        { "unwrapped", 0, {}, false, 63, 1 },
    };
    for (const bool dark : { false, true }) {
        QApplication::setPalette(dark ? darkPalette() : original);
        load(document);
        const auto rows = cells(0, 14);
        ASSERT_EQ(rows.size(), 4u);
        QTest::mouseClick(
            view->viewport(), Qt::LeftButton, {}, cellRect(rows[2][2]).center().toPoint());
        press(Qt::Key_End);
        for (const auto& step : steps) {
            const QString name = (dark ? u"dark-"_s : u"light-"_s) + QString::fromLatin1(step.name);
            SCOPED_TRACE(name.toStdString());
            // The first key left stale ends the test: each later key would wait its full time.
            const auto check = [&] {
                ASSERT_TRUE(QTest::qWaitFor([&] { return stalePixels(whole) == 0; }, 3000))
                    << stalePixels(whole) << " stale pixels";
            };
            for (int n = 0; n < step.lefts; ++n)
                press(Qt::Key_Left);
            for (const QChar key : step.keys) {
                type(key);
                ASSERT_NO_FATAL_FAILURE(check());
            }
            if (step.toEnd)
                press(Qt::Key_End);
            for (int n = 0; n < step.backspaces; ++n) {
                press(Qt::Key_Backspace);
                ASSERT_NO_FATAL_FAILURE(check());
            }
            expectColumnsInLine(cells(0, 14));
            EXPECT_EQ(lineCount(rows[2][2]), step.lines);

            Shown typed;
            ASSERT_NO_FATAL_FAILURE(takeSettled(whole, typed));
            saveScreenshot(u"widest-word-typed-"_s + name);
            ASSERT_NO_FATAL_FAILURE(expectReopenedAs(markdown(), whole, typed));
            saveScreenshot(u"widest-word-reopened-"_s + name);
            view->setFocus();
        }
        EXPECT_TRUE(text().contains(u"value 16 interope\n"_s)) << text().toStdString();
    }
    QApplication::setPalette(original);
}

// A small table whose second column the key tests widen, wrap, unwrap and narrow.
QString keysTable()
{
    return u"| Key | Kind | Default | Note |\n|---|---|---|---|\n"
           u"| port | number | 80 | where it listens |\n"
           u"| host | text | any | who may call |\n\nAfter the table.\n"_s;
}

// Each key in a cell shows at once everything it moved, in light and in dark: a column that
// widens or narrows moves the cells right of it, a cell that wraps onto another line moves the
// rows and the paragraph below, and a row that shrinks back lets them return.
TEST_F(TableDrawingTest, EveryKeyInACellShowsEverythingItMoved)
{
    const QString document = keysTable();
    const QRect whole = view->viewport()->rect().adjusted(0, 0, -20, 0);
    const QPalette original = QApplication::palette();
    for (const bool dark : { false, true }) {
        QApplication::setPalette(dark ? darkPalette() : original);
        load(document);
        const auto rows = cells(0, 4);
        ASSERT_EQ(rows.size(), 3u);
        QTest::mouseClick(
            view->viewport(), Qt::LeftButton, {}, cellRect(rows[1][1]).center().toPoint());
        press(Qt::Key_End);
        const qreal paragraphTop
            = view->layoutManager().lineFragmentRect(indexOf(u"After"_s)).top();
        const struct
        {
            const char* name;
            QString keys;
            int backspaces;
        } steps[] = {
            { "widened", u" or a name"_s, 0 },
            { "wrapped", u" of a service that the resolver looks up at each start"_s, 0 },
            { "unwrapped", {}, 54 },
            { "narrowed", {}, 11 },
        };
        for (const auto& step : steps) {
            const QString name = (dark ? u"dark-"_s : u"light-"_s) + QString::fromLatin1(step.name);
            SCOPED_TRACE(name.toStdString());
            // The first key left stale ends the test: each later key would wait its full time.
            const auto check = [&] {
                ASSERT_TRUE(QTest::qWaitFor([&] { return stalePixels(whole) == 0; }, 3000))
                    << stalePixels(whole) << " stale pixels";
            };
            for (const QChar key : step.keys) {
                type(key);
                ASSERT_NO_FATAL_FAILURE(check());
            }
            for (int n = 0; n < step.backspaces; ++n) {
                press(Qt::Key_Backspace);
                ASSERT_NO_FATAL_FAILURE(check());
            }
            expectColumnsInLine(cells(0, 4));
            saveScreenshot(u"keys-"_s + name);
        }
        EXPECT_GT(lineCount(cells(0, 4)[1][1]), 0);
        EXPECT_EQ(view->layoutManager().lineFragmentRect(indexOf(u"After"_s)).top(), paragraphTop);
        EXPECT_TRUE(text().contains(u"numbe"_s) && !text().contains(u"number"_s))
            << text().toStdString();
    }
    QApplication::setPalette(original);
}

// Keys in a cell that widen its column, wrap it, unwrap it and narrow it again leave the window
// showing what a fresh open of the saved file shows: the cells that moved, sideways or down,
// are drawn with their own text where they stand now, in light and in dark.
TEST_F(TableDrawingTest, KeysInACellDrawWhatAFreshOpenOfTheSavedFileDraws)
{
    const QString document = keysTable();
    const QRect whole = view->viewport()->rect().adjusted(0, 0, -20, 0);
    const QPalette original = QApplication::palette();
    const struct
    {
        const char* name;
        QString keys;
        int backspaces;
    } steps[] = {
        { "widened", u" or a name"_s, 0 },
        { "wrapped", u" of a service that the resolver looks up at each start"_s, 0 },
        { "unwrapped", {}, 54 },
        { "narrowed", {}, 13 },
    };
    for (const bool dark : { false, true }) {
        QApplication::setPalette(dark ? darkPalette() : original);
        load(document);
        QTest::mouseClick(
            view->viewport(), Qt::LeftButton, {}, cellRect(cells(0, 4)[1][1]).center().toPoint());
        press(Qt::Key_End);
        for (const auto& step : steps) {
            const QString name = (dark ? u"dark-"_s : u"light-"_s) + QString::fromLatin1(step.name);
            SCOPED_TRACE(name.toStdString());
            type(step.keys);
            for (int n = 0; n < step.backspaces; ++n)
                press(Qt::Key_Backspace);
            Shown typed;
            ASSERT_NO_FATAL_FAILURE(takeSettled(whole, typed));
            saveScreenshot(u"typed-"_s + name);
            ASSERT_NO_FATAL_FAILURE(expectReopenedAs(markdown(), whole, typed));
            saveScreenshot(u"reopened-"_s + name);
            view->setFocus();
        }
        EXPECT_TRUE(text().contains(u"num"_s) && !text().contains(u"numb"_s))
            << text().toStdString();
    }
    QApplication::setPalette(original);
}

// A cell that wraps onto more lines and back again and again, its row growing and shrinking
// each time (by undo and redo, as a user steps back and forth), in a table that fits the view
// and in one wider than it: its row and the rows below are drawn exactly as a fresh open of the
// saved file draws them, in light and in dark.
TEST_F(TableDrawingTest, ARowGrowingAndShrinkingManyTimesDrawsAsAFreshOpen)
{
    const QRect whole = view->viewport()->rect().adjusted(0, 0, -20, 0);
    const QPalette original = QApplication::palette();
    const struct
    {
        const char* name;
        QString document;
        int columns;
        int row;
        int column;
        QString opening; // typed once
        QString stepped; // typed after it, then undone and redone
    } cases[] = {
        { "fitting", keysTable(), 4, 1, 1, {},
            u" of a service that the resolver looks up at each start"_s },
        { "wide", u"# Options\n\n"_s + settingsTable(14, 3) + u"\nAfter the table.\n"_s, 14, 2, 2,
            u" and a note long enough to reach the widest that a column here may be"_s,
            u" with more words that surely take another line there"_s },
    };
    for (const auto& example : cases) {
        for (const bool dark : { false, true }) {
            const QString name
                = QString::fromLatin1(example.name) + (dark ? u"-dark"_s : u"-light"_s);
            SCOPED_TRACE(name.toStdString());
            QApplication::setPalette(dark ? darkPalette() : original);
            load(example.document);
            const int cell
                = cells(0, example.columns)[std::size_t(example.row)][std::size_t(example.column)];
            QTest::mouseClick(
                view->viewport(), Qt::LeftButton, {}, cellRect(cell).center().toPoint());
            press(Qt::Key_End);
            type(example.opening);
            // Moving the caret ends the typing that one undo takes back.
            press(Qt::Key_Left);
            press(Qt::Key_Right);
            const int lines = lineCount(cell);
            type(example.stepped);
            ASSERT_GT(lineCount(cell), lines);
            // Each step back and forth places the row's other cells again: a pixel's 64th lost
            // at each would add up to whole pixels.
            for (int cycle = 0; cycle < 64; ++cycle) {
                int undos = 0;
                while (lineCount(cell) > lines && undos < 60) {
                    QTest::keySequence(view, QKeySequence::Undo);
                    ++undos;
                }
                ASSERT_EQ(lineCount(cell), lines) << cycle;
                for (int n = 0; n < undos; ++n)
                    QTest::keySequence(view, QKeySequence::Redo);
                ASSERT_GT(lineCount(cell), lines) << cycle;
            }
            Shown typed;
            ASSERT_NO_FATAL_FAILURE(takeSettled(whole, typed));
            saveScreenshot(u"row-grown-again-"_s + name);
            ASSERT_NO_FATAL_FAILURE(expectReopenedAs(markdown(), whole, typed));
            saveScreenshot(u"row-grown-reopened-"_s + name);
        }
    }
    QApplication::setPalette(original);
}

// A feature comparison that fits the column: its label column keeps each label on one line and
// the columns of marks stay narrow. A long text typed into a cell of a table too wide for the
// column widens its column rather than wrapping.
TEST_F(TableDrawingTest, ColumnsFollowTheirContent)
{
    const QStringList tools = { u"got"_s, u"ky"_s, u"phin"_s, u"bent"_s, u"nf"_s, u"req"_s,
        u"sup"_s, u"und"_s, u"wre"_s };
    const QStringList features = { u"HTTP/2 support"_s, u"RFC compliant caching"_s,
        u"Browser support"_s, u"Progress events"_s };
    QString markdown = u"| |"_s;
    QString rule = u"|:--|"_s;
    for (const QString& tool : tools) {
        markdown += u" "_s + tool + u" |"_s;
        rule += u":-:|"_s;
    }
    markdown += u"\n"_s + rule + u"\n"_s;
    for (int f = 0; f < features.size(); ++f) {
        markdown += u"| "_s + features[f] + u" |"_s;
        for (int t = 0; t < tools.size(); ++t)
            markdown += (f + t) % 3 ? u" ✔ |"_s : u" ❌ |"_s;
        markdown += u"\n"_s;
    }
    load(u"# Comparison\n\n"_s + markdown + u"\nOptions:\n\n"_s + settingsTable(14, 1));
    const auto rows = cells(0, 10);
    ASSERT_EQ(rows.size(), 5u);
    expectColumnsInLine(rows);
    EXPECT_EQ(tableScroll(rows[0][0]).range, 0);
    for (std::size_t row = 1; row < rows.size(); ++row) {
        SCOPED_TRACE(row);
        EXPECT_EQ(lineCount(rows[row][0]), 1);
        EXPECT_GT(cellRect(rows[row][0]).width(), 2 * cellRect(rows[row][1]).width());
    }
    const QRect band = tableBand(rows);
    EXPECT_TRUE(QTest::qWaitFor([&] { return stalePixels(band) == 0; }, 3000));
    saveScreenshot(u"comparison"_s);

    const auto options = cells(indexOf(u"Options:"_s), 14);
    ASSERT_EQ(options.size(), 2u);
    ASSERT_GT(tableScroll(options[0][0]).range, 0);
    const qreal before = cellRect(options[1][1]).width();
    QTest::mouseClick(
        view->viewport(), Qt::LeftButton, {}, cellRect(options[1][1]).center().toPoint());
    press(Qt::Key_End);
    type(u" is a note longer than its words"_s);
    const auto typed = cells(indexOf(u"Options:"_s), 14);
    EXPECT_GT(cellRect(typed[1][1]).width(), 3 * before);
    EXPECT_EQ(lineCount(typed[1][1]), 1);
    expectColumnsInLine(typed);
    EXPECT_TRUE(QTest::qWaitFor([&] { return stalePixels(tableBand(typed)) == 0; }, 3000));
    saveScreenshot(u"long-note"_s);
}

// The wheel, Shift with the wheel and the touchpad over a table wider than the view move that
// table alone: the heading and the paragraphs stay where they were, and the table's cells
// never show beside the text column.
TEST_F(TableDrawingTest, WheelOverAWideTableMovesOnlyTheTable)
{
    load(u"# Options\n\nA paragraph above.\n\n"_s + settingsTable(16, 2)
        + u"\nA paragraph below.\n"_s);
    const auto rows = cells(0, 16);
    ASSERT_EQ(rows.size(), 3u);
    ASSERT_GT(tableScroll(rows[0][0]).range, 0);
    EXPECT_FALSE(view->horizontalScrollBar()->isVisible());
    const QPoint heading = pointAt(u"Options"_s);
    const QPoint above = pointAt(u"paragraph above"_s);
    const QPoint below = pointAt(u"paragraph below"_s);
    const int down = view->verticalScrollBar()->value();
    const QPoint inside = cellRect(rows[1][1]).center().toPoint();

    const struct
    {
        const char* name;
        QPoint at;
        QPoint delta;
        Qt::KeyboardModifiers modifiers;
        bool moves;
    } turns[] = {
        { "wheel sideways over the table", inside, QPoint(-240, 0), Qt::NoModifier, true },
        { "shift and wheel over the table", inside, QPoint(0, -240), Qt::ShiftModifier, true },
        { "wheel sideways over a paragraph", above, QPoint(-240, 0), Qt::NoModifier, false },
    };
    for (const auto& turn : turns) {
        SCOPED_TRACE(turn.name);
        const qreal before = tableScroll(rows[0][0]).offset;
        wheel(turn.at, turn.delta, turn.modifiers);
        if (turn.moves) {
            EXPECT_GT(tableScroll(rows[0][0]).offset, before);
        } else {
            EXPECT_EQ(tableScroll(rows[0][0]).offset, before);
        }
        EXPECT_EQ(pointAt(u"Options"_s), heading);
        EXPECT_EQ(pointAt(u"paragraph above"_s), above);
        EXPECT_EQ(pointAt(u"paragraph below"_s), below);
        EXPECT_EQ(view->verticalScrollBar()->value(), down);
        EXPECT_FALSE(view->horizontalScrollBar()->isVisible());
    }
    // A touchpad moves it by pixels, back to where it started.
    const qreal offset = tableScroll(rows[0][0]).offset;
    QWheelEvent swipe(inside, view->viewport()->mapToGlobal(inside), QPoint(int(offset) + 50, 0),
        QPoint(), Qt::NoButton, Qt::NoModifier, Qt::ScrollUpdate, false);
    QApplication::sendEvent(view->viewport(), &swipe);
    EXPECT_EQ(tableScroll(rows[0][0]).offset, 0);
    wheel(inside, QPoint(-480, 0));
    ASSERT_GT(tableScroll(rows[0][0]).offset, 0);

    // The first column moved out of sight on the left: nothing of it shows in the margin.
    const QRect table = tableBand(rows);
    const int columnLeft
        = int(view->textGeometry().viewportRectFromContainer(QRectF(0, 0, 1, 1)).left());
    EXPECT_LT(cellRect(rows[1][0]).left(), columnLeft);
    EXPECT_TRUE(QTest::qWaitFor([&] { return stalePixels(table) == 0; }, 3000));
    EXPECT_EQ(inkPixels(QRect(0, table.top(), columnLeft - 2, table.height())), 0);
    saveScreenshot(u"wheel-scrolled"_s);
}

// A wide table scrolled sideways under the caret, a selection, a misspelling and a find match in
// its first cell: none of them shows beside the table, in light and in dark, and an arrow and
// Tab bring the caret's cell back into sight with the caret drawn where it stands.
TEST_F(TableDrawingTest, CaretSelectionAndMarksInACellScrolledOutOfSightStayInsideTheTable)
{
    SpellChecker checker;
    const bool spelling = checker.setLanguage(u"en_US"_s).has_value();
    if (spelling) {
        view->spelling().setChecker(&checker);
        view->marks().setSpellCheckingEnabled(true);
    }
    QString table = settingsTable(16, 2);
    table.replace(u"| value 0 |"_s, u"| mispeled value |"_s);
    const QString document
        = u"# Options\n\nA paragraph above.\n\n"_s + table + u"\nA paragraph below.\n"_s;
    const int columnLeft
        = int(view->textGeometry().viewportRectFromContainer(QRectF(0, 0, 1, 1)).left());
    // Where the caret bar stands and where the caret is, in viewport coordinates.
    const auto barAtCaret = [&] {
        const QRectF bar
            = view->textGeometry().viewportRectFromContainer(view->smoothCaret().target());
        return std::abs(bar.center().x() - view->textGeometry().caretRect().center().x()) < 2;
    };
    // Pixels of the margin beside the table that are not the view's ground.
    const auto marginInk = [&](const QImage& shot) {
        const QColor ground = view->colors().background();
        int ink = 0;
        for (int y = 0; y < shot.height(); ++y) {
            for (int x = 0; x < shot.width(); ++x) {
                const QRgb p = shot.pixel(x, y);
                ink += std::abs(qRed(p) - ground.red()) > 24
                    || std::abs(qGreen(p) - ground.green()) > 24
                    || std::abs(qBlue(p) - ground.blue()) > 24;
            }
        }
        return ink;
    };
    const QPalette original = QApplication::palette();
    for (const bool dark : { false, true }) {
        SCOPED_TRACE(dark ? "dark" : "light");
        QApplication::setPalette(dark ? darkPalette() : original);
        load(document);
        const auto rows = cells(0, 16);
        ASSERT_EQ(rows.size(), 3u);
        ASSERT_GT(tableScroll(rows[0][0]).range, 0);
        const QString cell = u"mispeled value"_s;
        QTest::mouseClick(
            view->viewport(), Qt::LeftButton, {}, cellRect(rows[1][0]).center().toPoint());
        press(Qt::Key_End);
        press(Qt::Key_Home, Qt::ShiftModifier);
        ASSERT_EQ(selection(), (TextRange { rows[1][0], int(cell.size()) }));
        view->marks().showFindMatches(u"value"_s, {});
        if (spelling) {
            ASSERT_TRUE(
                QTest::qWaitFor([&] { return !view->marks().misspelledRanges().empty(); }, 5000));
        }

        // A touchpad swipe that moves the cell's text into the margin.
        const QPoint inside = cellRect(rows[1][2]).center().toPoint();
        const auto swipe = [&](int dx) {
            QWheelEvent event(inside, view->viewport()->mapToGlobal(inside), QPoint(-dx, 0),
                QPoint(), Qt::NoButton, Qt::NoModifier, Qt::ScrollUpdate, false);
            QApplication::sendEvent(view->viewport(), &event);
        };
        swipe(int(cellRect(rows[1][0]).left()) - columnLeft / 2);
        ASSERT_LT(cellRect(rows[1][0]).left(), columnLeft);
        const QRect band = tableBand(rows);
        const QRect margin(0, band.top(), columnLeft - 1, band.height());
        EXPECT_TRUE(QTest::qWaitFor([&] { return stalePixels(band) == 0; }, 3000));
        saveScreenshot(dark ? u"scrolled-marks-dark"_s : u"scrolled-marks-light"_s);
        EXPECT_EQ(marginInk(onScreen(margin)), 0);

        // The caret alone at the start of the cell, its cell and borders swiped wholly out of
        // sight: the bar moves with it and is not drawn, not in the margin nor at the table's edge.
        press(Qt::Key_Left);
        ASSERT_EQ(selection(), (TextRange { rows[1][0], 0 }));
        swipe(int(cellRect(rows[1][0]).right()) - columnLeft + 40);
        ASSERT_LT(cellRect(rows[1][0]).right(), columnLeft - 32);
        EXPECT_TRUE(QTest::qWaitFor(barAtCaret, 3000));
        ASSERT_TRUE(QTest::qWaitFor([&] { return view->smoothCaret().opacity() > 0.9; }, 3000));
        const QImage withCaret = drawnAfresh(band);
        view->clearFocus();
        ASSERT_TRUE(QTest::qWaitFor([&] { return caretHidden(); }, 3000));
        EXPECT_EQ(differingPixels(withCaret, drawnAfresh(band)), 0);
        view->setFocus();

        // An arrow brings the caret's cell into sight, and Tab the next one, the bar at the caret.
        press(Qt::Key_Right);
        EXPECT_GE(view->textGeometry().caretRect().left(), columnLeft);
        EXPECT_TRUE(QTest::qWaitFor(barAtCaret, 3000));
        for (int c = 0; c < 15; ++c)
            press(Qt::Key_Tab);
        EXPECT_EQ(selection().location, rows[1][15]);
        EXPECT_LE(cellRect(rows[1][15]).right(), view->viewport()->width());
        press(Qt::Key_Left);
        EXPECT_EQ(selection(), (TextRange { rows[1][15], 0 }));
        EXPECT_TRUE(QTest::qWaitFor(barAtCaret, 3000));
        EXPECT_TRUE(QTest::qWaitFor([&] { return stalePixels(band) == 0; }, 3000));
        saveScreenshot(dark ? u"scrolled-caret-dark"_s : u"scrolled-caret-light"_s);
        view->marks().clearFindMatches();
    }
    QApplication::setPalette(original);
}

// A table of 300 columns whose columns far to the right are measured only as the view comes
// near them: scrolled there with the wheel a step at a time, a click in a cell there and a word
// typed show what a fresh open of the saved file shows when scrolled there at once, and the word
// is saved in that cell.
TEST_F(TableDrawingTest, CellsFarToTheRightShowWhatAFreshOpenShowsThere)
{
    constexpr int kColumns = 300;
    // Letter pairs that kerning draws closer than the letters alone.
    load(oneRowTable(kColumns, u"Heading %1"_s, u"AVAWAY %1"_s) + u"\nAfter.\n"_s);
    std::vector<std::vector<int>> rows;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        rows = cells(0, kColumns);
        return rows.size() == 2u;
    }));
    const QPoint inside = cellRect(rows[1][0]).center().toPoint();
    for (int turn = 0; turn < 400 && tableScroll(rows[1][0]).offset < 8000; ++turn)
        wheel(inside, QPoint(-240, 0));
    ASSERT_GE(tableScroll(rows[1][0]).offset, 8000);

    const QRect whole = view->viewport()->rect().adjusted(0, 0, -20, 0);
    int column = 0;
    while (column < kColumns && cellRect(rows[1][column]).left() < whole.width() / 3.0)
        ++column;
    ASSERT_LT(column, kColumns);
    QTest::mouseClick(
        view->viewport(), Qt::LeftButton, {}, cellRect(rows[1][column]).center().toPoint());
    press(Qt::Key_End);
    type(u" and more"_s);
    Shown typed;
    ASSERT_NO_FATAL_FAILURE(takeSettled(whole, typed));
    saveScreenshot(u"far-right-typed"_s);
    QTemporaryDir folder;
    QFile file(folder.filePath(u"columns.md"_s));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(markdown().toUtf8());
    file.close();
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString saved = QString::fromUtf8(file.readAll());
    EXPECT_TRUE(saved.contains(u"| AVAWAY %1 and more |"_s.arg(column))) << column;

    ASSERT_NO_FATAL_FAILURE(expectReopenedAs(saved, whole, typed));
}

} // namespace
} // namespace wendroft::test
