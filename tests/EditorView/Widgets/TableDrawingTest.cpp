#include "BlockModel/ImageAttachment.h"
#include "Platform/Text/TextAttributes.h"
#include "Support/TestOutput.h"
#include "WidgetsFixture.h"

#include <QDir>
#include <QScreen>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QWheelEvent>

namespace wendroft::test {
namespace {

using namespace Qt::StringLiterals;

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

// Twenty short columns do not fit the column: they keep their words whole and the view
// scrolls sideways to the last one.
TEST_F(TableDrawingTest, TwentyShortColumnsScrollSidewaysWithWordsWhole)
{
    QString markdown = u"|"_s;
    QString rule = u"|"_s;
    QString body = u"|"_s;
    for (int c = 0; c < 20; ++c) {
        markdown += u" Head%1 |"_s.arg(c);
        rule += u"---|"_s;
        body += u" Value%1 |"_s.arg(c);
    }
    load(markdown + u"\n"_s + rule + u"\n"_s + body + u"\n"_s);
    const auto rows = cells(0, 20);
    ASSERT_EQ(rows.size(), 2u);
    expectColumnsInLine(rows);
    for (const int start : rows[1])
        EXPECT_EQ(lineCount(start), 1) << start;
    QScrollBar* sideways = view->horizontalScrollBar();
    ASSERT_TRUE(QTest::qWaitFor([&] { return sideways->isVisible(); }));
    EXPECT_GT(sideways->maximum(), 0);
    saveScreenshot(u"twenty-columns"_s);

    // Tab to the last cell of the header brings it into sight.
    view->setSelection(TextSelection::caret(rows[0][0]));
    for (int c = 0; c < 19; ++c)
        press(Qt::Key_Tab);
    EXPECT_EQ(selection().location, rows[0][19]);
    const QRectF last = cellRect(rows[0][19]);
    EXPECT_GE(last.left(), 0);
    EXPECT_LE(last.right(), view->viewport()->width());
    EXPECT_GT(sideways->value(), 0);
    const QRect band = tableBand(rows);
    EXPECT_TRUE(QTest::qWaitFor([&] { return stalePixels(band) == 0; }, 3000));
    saveScreenshot(u"twenty-columns-last"_s);
}

// A table of 2,000 columns opens, its cells side by side without overlapping, and scrolling
// sideways with the wheel shows the cells far to the right.
TEST_F(TableDrawingTest, TwoThousandColumnsOpenAndScrollSideways)
{
    QString header = u"|"_s;
    QString rule = u"|"_s;
    QString body = u"|"_s;
    for (int c = 0; c < 2000; ++c) {
        header += u" Column %1 |"_s.arg(c);
        rule += u"---|"_s;
        body += u" r1c%1 |"_s.arg(c);
    }
    load(header + u"\n"_s + rule + u"\n"_s + body + u"\n\nAfter.\n"_s);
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
    QScrollBar* sideways = view->horizontalScrollBar();
    ASSERT_TRUE(QTest::qWaitFor([&] { return sideways->isVisible(); }));
    saveScreenshot(u"2000-columns"_s);

    const QPoint inside = cellRect(rows[1][0]).center().toPoint();
    for (int turn = 0; turn < 40; ++turn) {
        QWheelEvent wheel(inside, view->viewport()->mapToGlobal(inside), QPoint(), QPoint(-1200, 0),
            Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(view->viewport(), &wheel);
    }
    EXPECT_GT(sideways->value(), 0);
    const int shown = int(
        view->layoutManager().glyphIndexForPoint(view->textGeometry().containerPointFromViewport(
            QPointF(view->viewport()->width() / 2.0, cellRect(rows[1][0]).center().y()))));
    EXPECT_GT(shown, rows[1][10]);
    const QRect band = tableBand(rows);
    EXPECT_TRUE(QTest::qWaitFor([&] { return stalePixels(band) == 0; }, 3000));
    saveScreenshot(u"2000-columns-scrolled"_s);
}

} // namespace
} // namespace wendroft::test
