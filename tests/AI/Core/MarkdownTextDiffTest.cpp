/*
 * Tests the line diff behind MarkdownText::diff and the edit script from shortestEditScript. The
 * fixed cases pin down the preview's rows, gap marks, counts and limits; the two numbers passed to
 * diff are the context rows and the maximum number of rows. The last test feeds random line lists
 * to both functions and compares the results with a separately computed longest common
 * subsequence.
 */
#include "AI/Core/EditScript.h"
#include "AI/Core/MarkdownText.h"

#include "AI/Core/AITestSupport.h"

#include <random>

namespace wendroft {
namespace {

using namespace Qt::StringLiterals;

QString numberedText(int count)
{
    QStringList lines;
    for (int n = 1; n <= count; ++n)
        lines.append(u"line "_s + QString::number(n));
    return lines.join(u'\n') + u'\n';
}

TEST(MarkdownTextDiff, IdenticalTextsGiveAnEmptyPreview)
{
    const QString text = numberedText(30);
    EXPECT_EQ(MarkdownText::diff(text, text, 1, 60), DiffPreview {});
    // Only the final line feed differs.
    EXPECT_EQ(MarkdownText::diff(u"a\nb"_s, u"a\nb\n"_s, 1, 60), DiffPreview {});
    EXPECT_EQ(MarkdownText::diff(u""_s, u""_s, 1, 60), DiffPreview {});
}

TEST(MarkdownTextDiff, OneChangedLineShowsOneRowOfContextAroundIt)
{
    const QString old = numberedText(100);
    QString changed = old;
    changed.replace(u"line 50\n"_s, u"fifty\n"_s);
    const DiffPreview preview = MarkdownText::diff(old, changed, 1, 60);
    EXPECT_EQ(preview.added, 1);
    EXPECT_EQ(preview.removed, 1);
    EXPECT_FALSE(preview.isTruncated);
    EXPECT_EQ(preview.lines,
        (QStringList { u"  line 49"_s, u"- line 50"_s, u"+ fifty"_s, u"  line 51"_s }));
}

TEST(MarkdownTextDiff, DistantChangesAreSeparatedByAGapLine)
{
    QString changed = numberedText(20);
    changed.replace(u"line 3\n"_s, u"three\n"_s);
    // The pattern includes the line feed, so the whole line disappears instead of leaving an empty
    // one.
    changed.replace(u"line 17\n"_s, u""_s);
    const DiffPreview preview = MarkdownText::diff(numberedText(20), changed, 1, 60);
    EXPECT_EQ(preview.added, 1);
    EXPECT_EQ(preview.removed, 2);
    EXPECT_EQ(preview.lines,
        (QStringList { u"  line 2"_s, u"- line 3"_s, u"+ three"_s, u"  line 4"_s, u"  …"_s,
            u"  line 16"_s, u"- line 17"_s, u"  line 18"_s }));
}

TEST(MarkdownTextDiff, NewDocumentListsAtMostMaxLinesRows)
{
    // Sixty rows fill the limit exactly, which must not count as truncation.
    const DiffPreview sixty = MarkdownText::diff(u""_s, numberedText(60), 1, 60);
    EXPECT_EQ(sixty.added, 60);
    EXPECT_EQ(sixty.lines.size(), 60);
    EXPECT_FALSE(sixty.isTruncated);

    const DiffPreview hundred = MarkdownText::diff(u""_s, numberedText(100), 1, 60);
    // The counts cover the whole change, even though only the first 60 rows are listed.
    EXPECT_EQ(hundred.added, 100);
    EXPECT_EQ(hundred.removed, 0);
    EXPECT_EQ(hundred.lines.size(), 60);
    EXPECT_EQ(hundred.lines.back(), u"+ line 60"_s);
    EXPECT_TRUE(hundred.isTruncated);
}

TEST(MarkdownTextDiff, GapAndRowAfterTheCheckMayExceedMaxLinesByOne)
{
    // Three rows fit under the limit of four; the gap and the next row both follow the check.
    const DiffPreview preview = MarkdownText::diff(u"a\nb\nc\nd\ne"_s, u"A\nb\nc\nd\nE"_s, 1, 4);
    // The rows "- a", "+ A" and "  b" make three, so the check against four still passes, and the
    // gap and "  d" then bring the list to five. The change of the last line gets no rows but is
    // still counted, hence two added and two removed.
    EXPECT_EQ(preview.lines, (QStringList { u"- a"_s, u"+ A"_s, u"  b"_s, u"  …"_s, u"  d"_s }));
    EXPECT_TRUE(preview.isTruncated);
    EXPECT_EQ(preview.added, 2);
    EXPECT_EQ(preview.removed, 2);
}

TEST(MarkdownTextDiff, LongRowsAreCutAt300Characters)
{
    // One character over the limit. The "+ " marker isn't part of the 300, and the ellipsis comes
    // on top of them.
    const QString longLine = QString(301, u'y');
    const DiffPreview preview = MarkdownText::diff(u"a"_s, longLine, 1, 60);
    EXPECT_EQ(preview.lines, (QStringList { u"- a"_s, u"+ "_s + QString(300, u'y') + u"…"_s }));
}

TEST(MarkdownTextDiff, HugeInputsAreCountedNotCompared)
{
    // Against 12000 old lines, 8001 new ones are too many to compare: each new line counts as
    // added, each old one as removed, and no rows are listed. With 8000 the texts are still
    // compared, so only the 4000 lines missing at the end count as removed.
    const QString old = numberedText(12000);
    const QString changed = numberedText(8001);
    const DiffPreview preview = MarkdownText::diff(old, changed, 1, 60);
    EXPECT_EQ(preview, (DiffPreview { 8001, 12000, {}, true }));
    EXPECT_EQ(MarkdownText::diff(old, numberedText(8000), 1, 60).removed, 4000);
}

// The longest common subsequence by dynamic programming over every pair of positions.
int lcsLength(const QStringList& a, const QStringList& b)
{
    // A cell holds the result for the suffixes starting at i and j. The extra row and column of
    // zeros stand for empty suffixes, so the lookups at i + 1 and j + 1 stay in bounds. Filling
    // backwards makes those cells ready before they are read.
    std::vector<std::vector<int>> table(
        size_t(a.size() + 1), std::vector<int>(size_t(b.size() + 1)));
    for (qsizetype i = a.size() - 1; i >= 0; --i) {
        for (qsizetype j = b.size() - 1; j >= 0; --j) {
            table[size_t(i)][size_t(j)] = a[i] == b[j]
                ? table[size_t(i + 1)][size_t(j + 1)] + 1
                : std::max(table[size_t(i + 1)][size_t(j)], table[size_t(i)][size_t(j + 1)]);
        }
    }
    return table[0][0];
}

// Replays a script: removals are ascending indices into old, insertions ascending indices into
// target. Ascending order matters, since the removal cursor only moves forward and each insertion
// needs the target lines before it already in place. From {a, b} to {b, c}, removing 0 leaves {b},
// and inserting at 1 gives {b, c}.
QStringList applied(const QStringList& old, const QStringList& target, const EditScript& script)
{
    QStringList result;
    size_t removal = 0;
    for (qsizetype i = 0; i < old.size(); ++i) {
        if (removal < script.removals.size() && script.removals[removal] == i)
            ++removal;
        else
            result.append(old[i]);
    }
    for (const int position : script.insertions)
        result.insert(position, target[position]);
    return result;
}

// Few distinct lines and short lists make repeated lines, empty lines and empty lists common,
// which is where a diff has several paths to choose from.
QStringList randomLines(std::mt19937& random)
{
    static const QString alphabet[] = { u"a"_s, u"b"_s, u"c"_s, u""_s };
    std::uniform_int_distribution<int> length(0, 9);
    std::uniform_int_distribution<int> pick(0, 3);
    QStringList lines;
    for (int n = length(random); n > 0; --n)
        lines.append(alphabet[pick(random)]);
    return lines;
}

// Rows start with a marker and a space, which are cut off. Unchanged rows together with "+" rows
// give the new text, and with "-" rows the old one.
QStringList rowsWith(const QStringList& preview, QChar first, QChar second)
{
    QStringList lines;
    for (const QString& row : preview) {
        if (row[0] == first || row[0] == second)
            lines.append(row.sliced(2));
    }
    return lines;
}

TEST(MarkdownTextDiff, RandomPairsGetShortestScriptsThatRebuildTheNewLines)
{
    // The fixed seed repeats the same pairs on each run with the same standard library, so a
    // failing round can be reproduced.
    std::mt19937 random(20240611);
    for (int round = 0; round < 5000; ++round) {
        const QStringList old = randomLines(random);
        const QStringList target = randomLines(random);
        SCOPED_TRACE(::testing::PrintToString(old) + " -> " + ::testing::PrintToString(target));
        const EditScript script = shortestEditScript(old, target);
        // A kept line is counted in both lists, so it is subtracted twice: two lists of two lines
        // sharing one line need 2 + 2 - 2 = 2 edits. Matching this number shows that the script is
        // shortest, and applied() shows that it is correct.
        const int distance = int(old.size() + target.size()) - 2 * lcsLength(old, target);
        ASSERT_EQ(int(script.removals.size() + script.insertions.size()), distance);
        ASSERT_EQ(applied(old, target, script), target);

        // With room for every row, the preview shows both texts whole.
        const QString oldText = old.join(u'\n');
        const QString newText = target.join(u'\n');
        // At most 18 rows can arise, so a context of 100 leaves no gap row, which rowsWith would
        // mistake for an unchanged line.
        const DiffPreview preview = MarkdownText::diff(oldText, newText, 100, 100);
        // The texts are split again because joining loses a final empty line: {"a", ""} becomes
        // "a\n", which is one line with a trailing line feed.
        const MarkdownText::Lines oldLines(oldText), newLines(newText);
        ASSERT_EQ(preview.added + preview.removed,
            int(oldLines.count() + newLines.count())
                - 2 * lcsLength(oldLines.lines, newLines.lines));
        // Equal texts give an empty preview without context rows, so there is nothing to rebuild
        // from.
        if (preview.added + preview.removed > 0) {
            ASSERT_EQ(rowsWith(preview.lines, u' ', u'+'), newLines.lines);
            ASSERT_EQ(rowsWith(preview.lines, u' ', u'-'), oldLines.lines);
        }
    }
}

} // namespace
} // namespace wendroft
