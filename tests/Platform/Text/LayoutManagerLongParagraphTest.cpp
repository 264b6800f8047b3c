#include "LayoutFixture.h"

#include "Platform/Text/LineBoxes.h"
#include "Platform/Text/ParagraphLayouter.h"

#include <QRegion>

#include <functional>

namespace wendroft {

namespace {

// Prose of varied word lengths, without a paragraph break: many pieces long.
QString prose(int characters)
{
    static const QStringList words = QStringLiteral(
        "a lazy dog jumps over the quick brown fox while seven extraordinarily patient wizards "
        "judge boxing matches in Amsterdam")
                                         .split(u' ');
    QString text;
    for (int i = 0; text.size() < characters; ++i) {
        if (!text.isEmpty())
            text += u' ';
        text += words[(i * 7 + i / 5) % words.size()];
    }
    return text;
}

struct Line
{
    TextRange range;
    QRectF rect;
    QRectF used;
};

std::vector<Line> linesOf(LayoutManager& manager, int length, int from = 0)
{
    std::vector<Line> lines;
    manager.enumerateLineFragments({ from, length - from }, [&](const auto& fragment, bool&) {
        lines.push_back({ fragment.glyphRange, fragment.rect, fragment.usedRect });
    });
    return lines;
}

} // namespace

// The same storage laid out by the manager under test, which keeps its layouts through edits,
// and by a fresh manager after every edit, which lays everything out whole.
class LayoutManagerLongParagraphTest : public LayoutFixture
{
protected:
    // Over the lines holding [from, to): the whole text by default.
    void expectSameAsFreshLayout(const std::string& step, int from = 0, int to = -1)
    {
        to = to < 0 ? storage.length() : to;
        TextContainer freshContainer(container.size());
        LayoutManager fresh;
        fresh.setTextContainer(&freshContainer);
        fresh.setTextStorage(&storage);
        const std::vector<Line> expected = linesOf(fresh, to, from);
        const std::vector<Line> actual = linesOf(manager, to, from);
        ASSERT_EQ(actual.size(), expected.size()) << step;
        for (std::size_t i = 0; i < expected.size(); ++i) {
            ASSERT_EQ(actual[i].range, expected[i].range) << step << ", line " << i;
            ASSERT_NEAR(actual[i].rect.top(), expected[i].rect.top(), 1e-6) << step;
            ASSERT_NEAR(actual[i].rect.height(), expected[i].rect.height(), 1e-6) << step;
            ASSERT_NEAR(actual[i].used.width(), expected[i].used.width(), 1e-3) << step;
        }
        for (int index = from; index < to; index += 97) {
            const QRectF caret = manager.insertionRect(index);
            const QRectF freshCaret = fresh.insertionRect(index);
            ASSERT_NEAR(caret.x(), freshCaret.x(), 1e-3) << step << ", caret at " << index;
            ASSERT_NEAR(caret.y(), freshCaret.y(), 1e-6) << step << ", caret at " << index;
        }
        if (from == 0 && to == storage.length()) {
            EXPECT_NEAR(manager.documentHeight(), fresh.documentHeight(), 1e-6) << step;
        }
    }
};

// A paragraph laid out a piece at a time breaks its lines where one layout of all of it does.
TEST_F(LayoutManagerLongParagraphTest, PiecesBreakLinesAsOneLayoutOfTheWholeParagraphDoes)
{
    const QString text = prose(ParagraphLayouter::kPieceLength * 6);
    const QFont font = testFont(16);
    setText(text, attributes(font));

    QTextLayout whole(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    option.setTabStopDistance(28);
    whole.setTextOption(option);
    whole.beginLayout();
    for (QTextLine line = whole.createLine(); line.isValid(); line = whole.createLine())
        line.setLineWidth(400);
    whole.endLayout();

    const std::vector<Line> lines = linesOf(manager, storage.length());
    ASSERT_EQ(int(lines.size()), whole.lineCount());
    for (int i = 0; i < whole.lineCount(); ++i) {
        EXPECT_EQ(lines[std::size_t(i)].range.location, whole.lineAt(i).textStart()) << i;
        EXPECT_NEAR(lines[std::size_t(i)].used.width(), whole.lineAt(i).naturalTextWidth(), 1e-3);
    }
}

// Each edit lays out again only near itself; the lines, carets and heights it leaves are those of
// a layout made from scratch.
TEST_F(LayoutManagerLongParagraphTest, EditsLeaveTheLinesOfAFreshLayout)
{
    const QFont font = testFont(16);
    const Attributes plain = attributes(font);
    const Attributes big = attributes(testFont(24, QFont::Bold));
    setText(prose(ParagraphLayouter::kPieceLength * 5) + QStringLiteral("\nAfter.\n"), plain);
    storage.addAttributes(big, { 3000, 40 }); // a larger run in the middle
    linesOf(manager, storage.length()); // laid out before the edits

    const int middle = ParagraphLayouter::kPieceLength * 2 + 17;
    struct Edit
    {
        const char* name;
        std::function<void()> apply;
    };
    const std::vector<Edit> edits = {
        { "a letter typed in the middle",
            [&] {
                storage.replaceCharacters({ middle, 0 }, "x");
            } },
        { "a word deleted",
            [&] {
                storage.deleteCharacters({ middle - 10, 8 });
            } },
        { "a long word typed",
            [&] {
                storage.replaceCharacters({ 500, 0 }, QString(60, u'm'));
            } },
        { "the first letter deleted",
            [&] {
                storage.deleteCharacters({ 0, 1 });
            } },
        { "a space typed at a piece's end",
            [&] {
                storage.replaceCharacters({ ParagraphLayouter::kPieceLength, 0 }, " ");
            } },
        { "text across pieces replaced",
            [&] {
                storage.replaceCharacters(
                    { 1500, ParagraphLayouter::kPieceLength }, QStringLiteral("short"));
            } },
        { "a larger font over a stretch",
            [&] {
                storage.setAttributes(big, { 6000, 300 });
            } },
        { "the larger font taken back",
            [&] {
                storage.setAttributes(plain, { 6000, 300 });
            } },
        { "several edits before the next layout",
            [&] {
                storage.replaceCharacters({ 200, 0 }, "abc ");
                storage.deleteCharacters({ 7000, 30 });
                storage.replaceCharacters({ 4000, 5 }, "de");
            } },
        { "an indent for the paragraph set on its first letter",
            [&] {
                const auto indented = makeStyle([](ParagraphStyle& style) {
                    style.headIndent = 30;
                    style.firstLineHeadIndent = 10;
                });
                storage.setAttributes(attributes(font, indented), { 0, 1 });
            } },
        { "a paragraph break typed",
            [&] {
                storage.replaceCharacters({ 5000, 0 }, "\n");
            } },
        { "the break deleted",
            [&] {
                storage.deleteCharacters({ 5000, 1 });
            } },
        { "the end of the paragraph deleted",
            [&] {
                const int end = storage.string().indexOf(u'\n');
                storage.deleteCharacters({ end - 300, 300 });
            } },
    };
    for (const Edit& edit : edits) {
        edit.apply();
        expectSameAsFreshLayout(edit.name);
    }
}

// An edit in a long paragraph, with the layout after it, redraws every line that looks different
// afterwards; the edit itself does not redraw the lines well above it, which stay as they were.
TEST_F(LayoutManagerLongParagraphTest, EditsRedrawTheLinesTheyChangeAndNotThoseAboveThem)
{
    const Attributes plain = attributes(testFont(16));
    const Attributes big = attributes(testFont(24, QFont::Bold));
    setText(prose(ParagraphLayouter::kPieceLength * 5) + QStringLiteral("\nAfter.\n"), plain);
    const int middle = ParagraphLayouter::kPieceLength * 2 + 17;
    struct Shown
    {
        TextRange range;
        QString text;
        QRectF rect;
    };
    const auto shown = [&] {
        std::vector<Shown> lines;
        for (const Line& line : linesOf(manager, storage.length())) {
            lines.push_back({ line.range,
                storage.string().mid(line.range.location, line.range.length), line.rect });
        }
        return lines;
    };
    struct Edit
    {
        const char* name;
        std::function<void()> apply;
        TextRange restyled; // characters whose look changes, not their text
    };
    const std::vector<Edit> edits = {
        { "a letter typed",
            [&] {
                storage.replaceCharacters({ middle, 0 }, "x");
            },
            {} },
        { "a long word typed that wraps",
            [&] {
                storage.replaceCharacters({ middle, 0 }, QString(40, u'm'));
            },
            {} },
        { "a word deleted",
            [&] {
                storage.deleteCharacters({ middle - 10, 8 });
            },
            {} },
        { "a larger font over a word",
            [&] {
                storage.setAttributes(big, { middle, 6 });
            },
            { middle, 6 } },
        { "a letter typed after the larger word",
            [&] {
                storage.replaceCharacters({ middle + 40, 0 }, "y");
            },
            {} },
    };
    for (const Edit& edit : edits) {
        SCOPED_TRACE(edit.name);
        const std::vector<Shown> before = shown();
        QRegion redrawn;
        const QMetaObject::Connection watch
            = QObject::connect(&manager, &LayoutManager::displayInvalidated,
                [&](const QRectF& rect) { redrawn += rect.toAlignedRect(); });
        edit.apply();
        const QRegion byTheEdit = redrawn;
        const std::vector<Shown> after = shown(); // the layout redraws what it moves
        QObject::disconnect(watch);
        for (std::size_t i = 0; i < after.size(); ++i) {
            const bool same = i < before.size() && before[i].text == after[i].text
                && before[i].rect == after[i].rect;
            if (same && !edit.restyled.intersects(after[i].range))
                continue;
            EXPECT_TRUE(redrawn.contains(after[i].rect.adjusted(0, 1, 0, -1).toAlignedRect()))
                << "line " << i;
        }
        // The edit leaves the first lines of the paragraph, far above it, alone.
        EXPECT_FALSE(byTheEdit.intersects(after.front().rect.toAlignedRect()));
    }
}

// In a long paragraph a click finds the character under it and the caret stands where it was
// drawn, in every piece, including those whose shaping was freed and made again.
TEST_F(LayoutManagerLongParagraphTest, CaretsAndClicksMeetInEveryPiece)
{
    setText(prose(ParagraphLayouter::kPieceLength * 40), attributes(testFont(16)));
    const int length = storage.length();
    for (int index = 1; index < length; index += 331) {
        const QRectF caret = manager.insertionRect(index);
        ASSERT_FALSE(caret.isNull()) << index;
        const int found = manager.insertionIndexForPoint(caret.center() + QPointF(0.1, 0));
        // At a soft wrap the caret of the next line's start also ends the line before.
        if (found != index) {
            const QRectF other = manager.insertionRect(found);
            EXPECT_NEAR(other.x(), caret.x(), 0.5) << index;
            EXPECT_NEAR(other.y(), caret.y(), 0.5) << index;
        }
        const TextRange shown
            = manager.glyphRangeForBoundingRect(QRectF(0, caret.top(), 400, caret.height() / 2));
        EXPECT_TRUE(shown.contains(index) || shown.end() == index) << index;
    }
    manager.insertionRect(0); // the first pieces again, after the far ones
    expectSameAsFreshLayout("after every piece was shaped");
}

// A paragraph of thousands of lines keeps them in blocks, and an edit's relayout shares the
// blocks before it with the layout it replaces: edits at and around the blocks' edges leave the
// lines, carets and heights of a fresh layout, and the layout before each edit is not touched by
// the one after it.
TEST_F(LayoutManagerLongParagraphTest, EditsAroundTheBlocksOfThousandsOfLinesLeaveAFreshLayout)
{
    const int block = int(LineBoxes::kBlock);
    setText(prose(ParagraphLayouter::kPieceLength * 100) + QStringLiteral("\nAfter.\n"),
        attributes(testFont(16)));
    const auto lineStart = [&](int line) {
        return linesOf(manager, storage.length())[std::size_t(line)].range.location;
    };
    ASSERT_GT(linesOf(manager, storage.length()).size(), std::size_t(block * 3 + 40));

    struct Edit
    {
        const char* name;
        int line; // the edit starts a few letters into it
        int deleted;
        const char* typed;
    };
    const Edit edits[] = {
        { "a letter typed on the last line before the blocks", block - 1, 0, "x" },
        { "a letter typed on the first line of the first block", block, 0, "y" },
        { "a word typed on the last line of a block", block * 2 - 1, 0, "word " },
        { "a letter typed on the first line of the next block", block * 2, 0, "z" },
        { "a letter typed in the middle of a block", block * 2 + 500, 0, "q" },
        { "lines deleted across the edge of two blocks", block * 2 - 3, 400, "" },
        { "a long word typed that moves the lines after it", block * 3 - 2, 0,
            "extraordinarily-long-hyphenated-word-spanning-a-line " },
        { "a paragraph break typed in the last block", block * 3 + 20, 0, "\n" },
    };
    for (const Edit& edit : edits) {
        const int at = lineStart(edit.line) + 3;
        // The lines above the edit as drawn before it: the relayout shares them, never changes
        // them.
        const std::vector<Line> before = linesOf(manager, at);
        storage.replaceCharacters({ at, edit.deleted }, QString::fromUtf8(edit.typed));
        ASSERT_NO_FATAL_FAILURE(expectSameAsFreshLayout(edit.name));
        const std::vector<Line> after = linesOf(manager, at);
        ASSERT_GE(after.size(), before.size() - 3) << edit.name;
        for (std::size_t i = 0; i + 3 < before.size(); ++i)
            ASSERT_EQ(after[i].rect, before[i].rect) << edit.name << ", line " << i;
        // A caret at a soft wrap that belongs to the line before stands at that line's end.
        for (int line = edit.line - 2; line <= edit.line + 2; ++line) {
            const int start = lineStart(line);
            if (storage.string().at(start - 1) == u'\n')
                continue;
            const QRectF upstream = manager.insertionRect(start, LayoutManager::Affinity::Upstream);
            const QRectF lastLetter = manager.insertionRect(start - 1);
            EXPECT_NEAR(upstream.top(), lastLetter.top(), 1e-6) << edit.name << ", line " << line;
            EXPECT_GT(upstream.x(), lastLetter.x()) << edit.name << ", line " << line;
        }
    }
}

// A long paragraph is laid out as far as it is shown or asked about, its height estimated
// below; edits keep it that way, what is asked for later is laid out then, and idle layout
// finishes it a slice at a time. Every line it lays out is the line a whole layout has.
TEST_F(LayoutManagerLongParagraphTest, ALongParagraphIsLaidOutAsFarAsItIsShown)
{
    const QFont font = testFont(16);
    setText(prose(ParagraphLayouter::kPieceLength * 40) + QStringLiteral("\nAfter.\n"),
        attributes(font));
    const QRectF top(0, 0, 400, 300);
    const TextRange shown = manager.glyphRangeForBoundingRect(top);
    ASSERT_GT(shown.length, 0);
    EXPECT_TRUE(manager.hasEstimatedHeights()) << "laid out further than shown";
    ASSERT_NO_FATAL_FAILURE(expectSameAsFreshLayout("shown", 0, shown.end()));

    const int far = ParagraphLayouter::kPieceLength * 30;
    struct Edit
    {
        const char* name;
        std::function<void()> apply;
        int askFor; // a character whose caret is asked for afterwards
    };
    const std::vector<Edit> edits = {
        { "a letter typed where shown",
            [&] {
                storage.replaceCharacters({ 40, 0 }, "x");
            },
            41 },
        { "a word deleted where shown",
            [&] {
                storage.deleteCharacters({ 100, 7 });
            },
            100 },
        { "a letter typed far below what is shown",
            [&] {
                storage.replaceCharacters({ far, 0 }, "y");
            },
            30 },
        { "a caret asked for far below", [] {}, far + 50 },
        { "a letter typed there",
            [&] {
                storage.replaceCharacters({ far + 50, 0 }, "z");
            },
            far + 51 },
        { "text replaced across the end of what is laid out",
            [&] {
                storage.replaceCharacters({ far + 20, 400 }, "short");
            },
            far },
        { "a larger font over a stretch",
            [&] {
                storage.setAttributes(attributes(testFont(24)), { 60, 300 });
            },
            60 },
    };
    for (const Edit& edit : edits) {
        edit.apply();
        const QRectF caret = manager.insertionRect(edit.askFor);
        ASSERT_FALSE(caret.isNull()) << edit.name;
        EXPECT_TRUE(manager.hasEstimatedHeights()) << edit.name << ": laid out whole";
        ASSERT_NO_FATAL_FAILURE(expectSameAsFreshLayout(edit.name, 0, edit.askFor + 1));
        // At a soft wrap the caret of the next line's start also ends the line before.
        const int found = manager.insertionIndexForPoint(caret.center());
        if (found != edit.askFor) {
            EXPECT_NEAR(manager.insertionRect(found).x(), caret.x(), 0.5) << edit.name;
            EXPECT_NEAR(manager.insertionRect(found).y(), caret.y(), 0.5) << edit.name;
        }
    }

    int slices = 0;
    while (manager.refineEstimatedHeights(top, std::chrono::nanoseconds(0)).remaining)
        ++slices;
    EXPECT_GT(slices, 1) << "idle layout finished the paragraph at once";
    EXPECT_FALSE(manager.hasEstimatedHeights());
    ASSERT_NO_FATAL_FAILURE(expectSameAsFreshLayout("finished by idle layout"));
}

// Idle layout keeps the lines it lays out in a long paragraph, so it stops a bounded number of
// lines below the view even where the paragraph's end lies well within its reach in characters,
// and goes on from there once the view moves down.
TEST_F(LayoutManagerLongParagraphTest, IdleLayoutStopsABoundedWayBelowTheViewInALongParagraph)
{
    setText(prose(ParagraphLayouter::kPieceLength * 200), attributes(testFont(16)));
    const int length = storage.length();
    // Lines are laid out from the paragraph's start on: the first character without a line.
    const auto laidOutEnd = [&] {
        int low = 0;
        int high = length;
        while (low < high) {
            const int middle = (low + high) / 2;
            if (manager.lineFragmentRect(middle, nullptr, LayoutManager::AdditionalLayout::Avoided)
                    .isNull())
                high = middle;
            else
                low = middle + 1;
        }
        return low;
    };
    const auto idleUntilDone = [&](const QRectF& visible) {
        while (manager.refineEstimatedHeights(visible, std::chrono::milliseconds(2)).remaining) { }
    };

    const QRectF top(0, 0, 400, 300);
    const int shownEnd = manager.glyphRangeForBoundingRect(top).end();
    idleUntilDone(top);
    const int firstStop = laidOutEnd();
    EXPECT_GT(firstStop, shownEnd + 20 * ParagraphLayouter::kPieceLength)
        << "idle layout went on well below the view";
    EXPECT_LT(firstStop, length) << "idle layout laid out the whole paragraph";
    EXPECT_TRUE(manager.hasEstimatedHeights());

    const QRectF lower = top.translated(0, manager.lineFragmentRect(firstStop - 1).top());
    idleUntilDone(lower);
    const int secondStop = laidOutEnd();
    EXPECT_GT(secondStop, firstStop + 20 * ParagraphLayouter::kPieceLength)
        << "idle layout went on below the view's new place";
    ASSERT_NO_FATAL_FAILURE(expectSameAsFreshLayout("laid out by idle layout", 0, secondStop));
}

} // namespace wendroft
