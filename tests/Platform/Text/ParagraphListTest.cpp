/*
 * Runs a chunked paragraph list beside a plain vector and demands the same answers from both.
 * ParagraphListCheck makes each edit on the list and on the vector; verify() then walks the
 * vector, summing lengths and heights, and puts the list's queries to those sums. The cases of the
 * first test share one checker, so each starts from what the one before left and their order
 * matters.
 */
#include "Platform/Text/ParagraphList.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

namespace wendroft {

namespace {

// What the list should answer, kept the plain way: one entry per paragraph.
struct Expected
{
    int length = 0;
    qreal height = 0;
    bool exact = false;
    int layout = -1; // the tag of its layout (held in contentLength); -1: none
};

// The tag travels inside the layout itself, so a layout that ended up with the wrong paragraph
// shows as a wrong number.
std::unique_ptr<ParagraphLayout> taggedLayout(int tag)
{
    auto layout = std::make_unique<ParagraphLayout>();
    layout->contentLength = tag;
    return layout;
}

// Lengths and heights that differ from paragraph to paragraph, some heights 0 (a table row's
// leading cells), all exact in a float.
ParagraphList::NewParagraph made(int seed)
{
    // Seed 12 gives length 13 and height 16.75 + 2 * 17.5 = 51.75; seed 11 gives height 0. Lengths
    // run from 1 to 37, so no two paragraphs share a start, and heights are multiples of 0.25, so
    // sums can be compared with plain equality.
    return { 1 + seed % 37, seed % 11 == 0 ? 0 : 16.75 + (seed % 5) * 17.5 };
}

class ParagraphListCheck
{
public:
    // Puts added paragraphs, made from seed onwards, in place of the count paragraphs at first.
    // The new entries keep the defaults of Expected: an estimated height and no layout. The range
    // must lie within the list, since the vector's erase does not check it.
    void replace(int first, int count, int added, int seed)
    {
        std::vector<ParagraphList::NewParagraph> paragraphs;
        std::vector<Expected> entries;
        for (int i = 0; i < added; ++i) {
            paragraphs.push_back(made(seed + i));
            entries.push_back({ paragraphs.back().length, paragraphs.back().estimatedHeight });
        }
        list.replace(first, count, paragraphs);
        expected.erase(expected.begin() + first, expected.begin() + first + count);
        expected.insert(expected.begin() + first, entries.begin(), entries.end());
    }
    void append(int seed)
    {
        list.append(made(seed));
        expected.push_back({ made(seed).length, made(seed).estimatedHeight });
    }
    // Needs at least one paragraph: pop_back on an empty vector is undefined.
    void removeLast()
    {
        list.removeLast();
        expected.pop_back();
    }
    void lay(int index, qreal height, int tag)
    {
        list.setHeight(index, height, true);
        list.setLayout(index, taggedLayout(tag));
        expected[std::size_t(index)].height = height;
        expected[std::size_t(index)].exact = true;
        expected[std::size_t(index)].layout = tag;
    }
    // Exact heights of the paragraphs from first on, set at once.
    void measureRun(int first, const std::vector<qreal>& heights)
    {
        std::vector<ParagraphList::Height> set;
        for (const qreal height : heights)
            set.push_back({ height, true });
        list.setHeights(first, set);
        for (std::size_t i = 0; i < heights.size(); ++i) {
            expected[std::size_t(first) + i].height = heights[i];
            expected[std::size_t(first) + i].exact = true;
        }
    }
    void measure(int index, qreal height) // exact height, no lines kept
    {
        list.setHeight(index, height, true);
        expected[std::size_t(index)].height = height;
        expected[std::size_t(index)].exact = true;
    }
    void take(int index)
    {
        const auto layout = list.takeLayout(index);
        // A null layout reads as -1, the model's mark for none, so the same line also covers a
        // paragraph that had no layout to give.
        EXPECT_EQ(layout ? layout->contentLength : -1, expected[std::size_t(index)].layout);
        expected[std::size_t(index)].layout = -1;
    }
    // Heights keep their values but count as estimates again, so the total height must not change
    // while hasEstimates() may.
    void forget()
    {
        list.forgetLayouts();
        for (Expected& entry : expected) {
            entry.exact = false;
            entry.layout = -1;
        }
    }

    // Every query against the plain model.
    void verify() const
    {
        // The loops below index the vector by the list's count, so a mismatch has to end the check
        // here. A failed ASSERT returns from verify() alone, which is why callers wrap it in
        // ASSERT_NO_FATAL_FAILURE.
        ASSERT_EQ(list.count(), int(expected.size()));
        int start = 0;
        qreal top = 0;
        int layouts = 0;
        bool estimates = false;
        for (int i = 0; i < list.count(); ++i) {
            const Expected& entry = expected[std::size_t(i)];
            SCOPED_TRACE(testing::Message() << "paragraph " << i);
            ASSERT_EQ(list.length(i), entry.length);
            ASSERT_EQ(list.height(i), entry.height);
            ASSERT_EQ(list.isExact(i), entry.exact);
            ASSERT_EQ(list.start(i), start);
            ASSERT_EQ(list.top(i), top);
            ASSERT_EQ(list.range(i), (TextRange { start, entry.length }));
            const ParagraphLayout* layout = list.layout(i);
            ASSERT_EQ(layout ? layout->contentLength : -1, entry.layout);
            ASSERT_EQ(list.indexAt(start), i);
            ASSERT_EQ(list.indexAt(start + entry.length - 1), i);
            // A paragraph of height 0 shares its top with the one after it, so a y there cannot be
            // expected to name it.
            if (entry.height > 0) {
                ASSERT_EQ(list.indexAtY(top), i);
                ASSERT_EQ(list.indexAtY(top + entry.height / 2), i);
            }
            start += entry.length;
            top += entry.height;
            layouts += entry.layout >= 0 ? 1 : 0;
            estimates = estimates || !entry.exact;
        }
        // Offsets asked right after a paragraph's start, as a walk over consecutive paragraphs
        // asks them: the next paragraph's, the one after it, one before, and past the end.
        std::vector<int> starts { 0 };
        // Ends with one entry more than there are paragraphs, the total length: lengths 3 and 5
        // give 0, 3, 8. That makes the entry after the last paragraph readable below.
        for (const Expected& entry : expected)
            starts.push_back(starts.back() + entry.length);
        const int last = list.count() - 1;
        for (int i = 0; i <= last; ++i) {
            SCOPED_TRACE(testing::Message() << "walking from paragraph " << i);
            // The result of start(i) is dropped on purpose: the call only makes paragraph i the
            // one asked about just before, so an answer that wrongly depended on the previous
            // query would show.
            const auto asked = [&](int offset) {
                list.start(i);
                return list.indexAt(offset);
            };
            ASSERT_EQ(asked(starts[std::size_t(i)]), i);
            // For the last paragraph this offset is the text's end, which must still answer the
            // last paragraph.
            ASSERT_EQ(asked(starts[std::size_t(i) + 1]), std::min(i + 1, last));
            ASSERT_EQ(asked(starts[std::size_t(std::min(i + 2, last))]), std::min(i + 2, last));
            // The character before a paragraph belongs to the previous one; for the first
            // paragraph the offset is -1 and must answer 0.
            ASSERT_EQ(asked(starts[std::size_t(i)] - 1), std::max(i - 1, 0));
            ASSERT_EQ(asked(starts.back() + 3), last);
        }
        // The nearest estimates before and after each paragraph, from both ends.
        const int n = list.count();
        // Filled from the back, with n standing for no estimate further on. A paragraph that is
        // itself an estimate answers its own index: for exact, estimated, exact, next is 1, 1, 3
        // and previous is -1, 1, 1.
        std::vector<int> next(std::size_t(n) + 1, n);
        for (int i = n - 1; i >= 0; --i)
            next[std::size_t(i)] = expected[std::size_t(i)].exact ? next[std::size_t(i) + 1] : i;
        int previous = -1;
        for (int i = 0; i < n; ++i) {
            previous = expected[std::size_t(i)].exact ? previous : i;
            ASSERT_EQ(list.nextEstimated(i), next[std::size_t(i)]) << "after " << i;
            ASSERT_EQ(list.previousEstimated(i), previous) << "before " << i;
        }
        EXPECT_EQ(list.nextEstimated(n), n);
        EXPECT_EQ(list.previousEstimated(-1), -1);
        EXPECT_EQ(list.start(list.count()), start);
        EXPECT_EQ(list.totalHeight(), top);
        EXPECT_EQ(list.layoutCount(), layouts);
        EXPECT_EQ(list.hasEstimates(), estimates);
        if (list.count() > 0) {
            EXPECT_EQ(list.indexAt(start + 10), list.count() - 1) << "past the end";
            EXPECT_EQ(list.indexAtY(top + 10), list.count() - 1) << "below the end";
            // Compared with the list's own answer at 0, because leading paragraphs of height 0
            // leave several candidates at that y.
            EXPECT_EQ(list.indexAtY(-5), list.indexAtY(0));
        }
        std::vector<int> visited;
        list.forEachLayout([&](int index, ParagraphLayout& layout) {
            EXPECT_EQ(layout.contentLength, expected[std::size_t(index)].layout);
            visited.push_back(index);
        });
        EXPECT_EQ(int(visited.size()), layouts);
        EXPECT_TRUE(std::is_sorted(visited.begin(), visited.end()));
    }

    ParagraphList list;
    // Entry i describes the list's paragraph i; every edit has to change both or verify() fails.
    std::vector<Expected> expected;
};

} // namespace

// A long list is kept in chunks: edits inside one, across their borders, at both ends, growing
// and shrinking them, must leave every answer as a plain list of paragraphs gives it, and the
// layouts with the paragraphs they belong to.
TEST(ParagraphList, AnswersAsAPlainListAfterEachEdit)
{
    constexpr int kChunk = ParagraphList::kChunk;
    ParagraphListCheck check;
    for (int i = 0; i < 7 * kChunk + 5; ++i)
        check.append(i);
    // Lays out paragraphs 3, 100, 197 and so on, each tagged with its index at this moment, with
    // heights 20.5, 21.5 and 22.5 in turn.
    for (int i = 3; i < check.list.count(); i += 97)
        check.lay(i, 20.5 + i % 3, i);
    check.measure(kChunk + 1, 33.25);
    // An exact height of 0 differs from an estimate of 0, so exactness cannot be read from the
    // height.
    check.measure(2 * kChunk, 0);
    ASSERT_NO_FATAL_FAILURE(check.verify());

    // Run in this order on one checker; moving a case changes the indices and layouts that later
    // ones meet.
    const struct
    {
        const char* name;
        std::function<void(ParagraphListCheck&)> edit;
    } cases[] = {
        { "SameCountInPlace", [](auto& c) { c.replace(97, 2, 2, 500); } },
        { "SplitOneParagraph", [](auto& c) { c.replace(kChunk + 1, 1, 2, 600); } },
        { "JoinTwoParagraphs", [](auto& c) { c.replace(kChunk + 1, 2, 1, 700); } },
        { "InsertAtTheStart", [](auto& c) { c.replace(0, 0, 3, 800); } },
        { "DeleteAtTheStart", [](auto& c) { c.replace(0, 5, 0, 0); } },
        { "InsertBeforeTheEnd", [](auto& c) { c.replace(c.list.count() - 1, 0, 4, 900); } },
        { "AppendAtTheEnd", [](auto& c) { c.replace(c.list.count(), 0, 2, 950); } },
        { "AcrossAChunkBorder", [](auto& c) { c.replace(kChunk - 3, 7, 2, 1000); } },
        { "OverSeveralChunks", [](auto& c) { c.replace(50, 3 * kChunk, 5, 1100); } },
        { "PasteOfManyChunks", [](auto& c) { c.replace(60, 1, 5 * kChunk + 3, 1200); } },
        { "LayOutAfterEdits",
            [](auto& c) {
                // Paragraph 61 lies in the run just pasted at 60; its tag is what TakeALayout
                // later takes out.
                c.lay(61, 40, 9001);
                // This layout must follow its paragraph when DeleteAroundALayout removes the two
                // before it.
                c.lay(c.list.count() - 1, 18, 9002);
                c.lay(0, 0, 9003);
            } },
        { "ExactRunOverChunkBorders",
            [](auto& c) {
                // Set one by one, up to index 3 * kChunk + 4, so the nearest estimate may lie more
                // than two chunks' worth of paragraphs away.
                for (int i = kChunk - 5; i < 3 * kChunk + 5; ++i)
                    c.measure(i, 12.5);
            } },
        { "ExactRunSetAtOnceOverChunkBorders",
            [](auto& c) {
                std::vector<qreal> heights;
                // Three zeros and then 41.5, repeated; starting at kChunk - 4, the run also ends
                // at 3 * kChunk + 4.
                for (int i = 0; i < 2 * kChunk + 9; ++i)
                    heights.push_back(i % 4 == 3 ? 41.5 : 0);
                c.measureRun(kChunk - 4, heights);
            } },
        { "TakeALayout", [](auto& c) { c.take(61); } },
        { "DeleteAroundALayout", [](auto& c) { c.replace(c.list.count() - 3, 2, 0, 0); } },
        { "ForgetAllLayouts", [](auto& c) { c.forget(); } },
        { "AppendAfterEdits", [](auto& c) { c.append(1300); } },
        { "RemoveTheLastLaidOut",
            [](auto& c) {
                // The removed paragraph carries a layout and an exact height, so the layout count
                // and the height sum both have to drop.
                c.lay(c.list.count() - 1, 21, 9004);
                c.removeLast();
            } },
        { "DeleteEverything", [](auto& c) { c.replace(0, c.list.count(), 0, 0); } },
        { "RefillEmpty", [](auto& c) { c.replace(0, 0, 2 * kChunk + 1, 1400); } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.edit(check);
        ASSERT_NO_FATAL_FAILURE(check.verify());
    }
}

// Appending fills a chunk before it starts the next: taking the only paragraph of the last
// chunk away drops that chunk, and what comes after goes on from the one before.
TEST(ParagraphList, RemovingTheLastParagraphsKeepsTheSums)
{
    ParagraphListCheck check;
    // One more than a chunk holds, leaving the last paragraph alone in the second chunk.
    for (int i = 0; i < ParagraphList::kChunk + 1; ++i)
        check.append(i);
    check.lay(ParagraphList::kChunk, 14, 77);
    check.removeLast();
    ASSERT_NO_FATAL_FAILURE(check.verify());
    // Leaves kChunk - 1 paragraphs, so the first append below fills the chunk and the second opens
    // a new one.
    check.removeLast();
    check.append(500);
    check.append(501);
    ASSERT_NO_FATAL_FAILURE(check.verify());
    while (check.list.count() > 0)
        check.removeLast();
    ASSERT_NO_FATAL_FAILURE(check.verify());
    // A list emptied by single removals must take paragraphs again.
    check.append(600);
    ASSERT_NO_FATAL_FAILURE(check.verify());
}

TEST(ParagraphList, EmptyListHasNoParagraphs)
{
    ParagraphList list;
    EXPECT_EQ(list.count(), 0);
    // With no last paragraph to fall back on, both lookups answer -1.
    EXPECT_EQ(list.indexAt(0), -1);
    EXPECT_EQ(list.indexAtY(0), -1);
    EXPECT_EQ(list.totalHeight(), 0);
    EXPECT_FALSE(list.hasEstimates());
    list.append({ 4, 10 });
    list.clear();
    EXPECT_EQ(list.count(), 0);
    EXPECT_EQ(list.totalHeight(), 0);
}

} // namespace wendroft
