#include "Document/Export/PDFPagination.h"

#include "Editor/Theme/EditorTheme.h"

#include <gtest/gtest.h>

#include <random>

namespace wendroft {
namespace {

using PDFExport::Break;
using PDFExport::LaidOutParagraph;
using PDFExport::Page;

constexpr qreal kPage = 1000;
constexpr qreal kLine = 20;

// A laid-out document built paragraph by paragraph, each line kLine tall, stacked from y = 0.
class Document
{
public:
    Document& add(Leaf leaf, int lines, QList<Container> chain = {}, qreal lineHeight = kLine)
    {
        LaidOutParagraph paragraph { std::make_shared<BlockInfo>(std::move(leaf), std::move(chain)),
            {}, 10 };
        for (int i = 0; i < lines; ++i) {
            paragraph.lines.push_back({ m_y, m_y + lineHeight });
            m_y += lineHeight;
        }
        paragraphs.push_back(std::move(paragraph));
        return *this;
    }
    Document& text(int lines, QList<Container> chain = {}) { return add(Leaf(), lines, chain); }
    // An empty line: one character, the terminator.
    Document& empty()
    {
        add(Leaf(), 1);
        paragraphs.back().length = 1;
        return *this;
    }
    Document& code(int id, int lines)
    {
        for (int i = 0; i < lines; ++i)
            add(Leaf::Code { id, QStringLiteral("c") }, 1);
        return *this;
    }
    // A row of cells side by side: each as tall as its own lines.
    Document& row(int table, int row, const std::vector<int>& cellLines)
    {
        const qreal top = m_y;
        qreal bottom = top;
        for (std::size_t col = 0; col < cellLines.size(); ++col) {
            m_y = top;
            add(Leaf::Cell { table, row, int(col), int(cellLines.size()) }, cellLines[col]);
            bottom = std::max(bottom, m_y);
        }
        for (std::size_t col = 0; col < cellLines.size(); ++col)
            paragraphs[paragraphs.size() - 1 - col].lines.back().bottom = bottom;
        m_y = bottom;
        return *this;
    }
    qreal y() const { return m_y; }

    PDFExport::Breaks breaks() const
    {
        return PDFExport::pageBreaks(paragraphs, kPage, EditorTheme::current());
    }
    std::vector<Page> pages() const
    {
        const PDFExport::Breaks found = breaks();
        return PDFExport::paginate(found.breaks, found.end, kPage);
    }

    std::vector<LaidOutParagraph> paragraphs;

private:
    qreal m_y = 0;
};

Container callout(int id)
{
    return Container { id, Container::Kind::callout(CalloutKind::Note) };
}

std::vector<qreal> bottoms(const std::vector<Page>& pages)
{
    std::vector<qreal> list;
    for (const Page& page : pages)
        list.push_back(page.bottom);
    return list;
}

TEST(PDFPagination, EmptyDocumentIsOnePageOfFullHeight)
{
    const Document document;
    EXPECT_TRUE(document.breaks().breaks.empty());
    EXPECT_EQ(document.breaks().end, 0);
    EXPECT_EQ(document.pages(), (std::vector<Page> { { 0, kPage } }));
}

TEST(PDFPagination, ShortDocumentIsOnePageToItsEnd)
{
    Document document;
    document.add(Leaf::Heading { 1 }, 1).text(3);
    EXPECT_EQ(document.pages(), (std::vector<Page> { { 0, 80 } }));
}

TEST(PDFPagination, TrailingEmptyLinesMakeNoBlankPage)
{
    Document document;
    document.text(50); // exactly one page
    for (int i = 0; i < 5; ++i)
        document.empty();
    EXPECT_EQ(document.breaks().end, 1000);
    EXPECT_EQ(document.pages(), (std::vector<Page> { { 0, 1000 } }));
}

TEST(PDFPagination, LongParagraphIsCutBetweenItsLines)
{
    Document document;
    document.text(120);
    EXPECT_EQ(bottoms(document.pages()), (std::vector<qreal> { 1000, 2000, 2400 }));
}

// The cut after a heading is never preferred: the heading moves to the next page with its text.
TEST(PDFPagination, HeadingNeverEndsAPage)
{
    Document document;
    document.text(49).add(Leaf::Heading { 2 }, 1).text(20);
    const std::vector<Page> pages = document.pages();
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_EQ(pages[0].bottom, 980);
    EXPECT_EQ(pages[1].top, 980);
}

TEST(PDFPagination, BoxesMoveWholeUnlessTallerThanTheGroupLimit)
{
    const qreal adjustment
        = PDFExport::kBoxInset - 0.5 * (EditorTheme::current().bodySize / 16 * 14 * 0.36);
    const struct
    {
        const char* name;
        int codeLines;
        std::vector<qreal> bottoms;
        qreal secondTop;
    } cases[] = {
        // 30 lines of text, then 30 of code (600 units): the block starts page two whole.
        { "short code block moves whole", 30, { 600, 1200 }, 600 - adjustment },
        // 45 lines of code are taller than 0.8 pages: cut inside, filling the first page.
        { "tall code block is cut", 45, { 1000, 1500 }, 1000 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Document document;
        document.text(30).code(7, c.codeLines);
        const std::vector<Page> pages = document.pages();
        EXPECT_EQ(bottoms(pages), c.bottoms);
        ASSERT_GE(pages.size(), 2u);
        EXPECT_DOUBLE_EQ(pages[1].top, c.secondTop);
    }
}

TEST(PDFPagination, CalloutKeepsItsParagraphsTogetherButLongParagraphsInsideMaySplit)
{
    const struct
    {
        const char* name;
        int textBefore;
        int paragraphs; // of the callout
        int linesEach;
        qreal firstBottom;
    } cases[] = {
        // The callout (800-1020) would be cut between paragraphs: it moves to page two.
        { "paragraphs stay together", 40, 11, 1, 800 },
        // One paragraph of eleven lines: its lines may part.
        { "a long paragraph inside splits", 40, 1, 11, 1000 },
        // Taller than the group limit: the cuts between its paragraphs are fine again.
        { "a tall callout splits", 10, 50, 1, 1000 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Document document;
        document.text(c.textBefore);
        for (int i = 0; i < c.paragraphs; ++i)
            document.text(c.linesEach, { callout(3) });
        document.text(5);
        EXPECT_EQ(bottoms(document.pages())[0], c.firstBottom);
    }
}

TEST(PDFPagination, PreferredCutsInTheFirstThirdGiveWayToTheLastCandidate)
{
    // Only one preferred cut (after the first paragraph at 200), then a code block of a whole
    // page: the page is filled to its last code line instead.
    Document document;
    document.text(10).code(4, 60);
    EXPECT_EQ(bottoms(document.pages())[0], 1000);
}

TEST(PDFPagination, TableIsCutBetweenRowsButNotAfterItsHeader)
{
    Document document;
    document.text(45).row(9, 0, { 1, 2 }).row(9, 1, { 1, 1 }).row(9, 2, { 3, 1 }).text(10);
    // Header row 900-940, row one 940-960, row two 960-1020: the cut falls after row one.
    EXPECT_EQ(bottoms(document.pages())[0], 960);

    Document headerAtTheEnd;
    headerAtTheEnd.text(48).row(9, 0, { 1, 1 }).row(9, 1, { 2, 1 }).text(10);
    // The header ends at 980 but is no place to cut: the page ends before the table.
    EXPECT_EQ(bottoms(headerAtTheEnd.pages())[0], 960);
}

TEST(PDFPagination, LineTallerThanAPageIsCutHard)
{
    Document document;
    document.text(2).add(Leaf(), 1, {}, 2500).text(2);
    EXPECT_EQ(bottoms(document.pages()), (std::vector<qreal> { 40, 1040, 2040, 2580 }));
}

TEST(PDFPagination, CutWhoseNextPageWouldNotMoveDownCutsHard)
{
    // A candidate whose next lies above the page top would start the same page again.
    const std::vector<Break> breaks { { 400, -5, true }, { 1200, 1200, true } };
    const std::vector<Page> pages = PDFExport::paginate(breaks, 1500, kPage);
    EXPECT_EQ(pages, (std::vector<Page> { { 0, 1000 }, { 1000, 1500 } }));
}

// Whatever the candidates, pages start ever lower and the loop ends.
TEST(PDFPagination, RandomBreakListsAlwaysEndWithIncreasingTops)
{
    std::mt19937 random(20261214);
    std::uniform_real_distribution<qreal> position(0, 6000);
    std::uniform_real_distribution<qreal> back(-1500, 50);
    std::bernoulli_distribution coin;
    for (int round = 0; round < 2000; ++round) {
        std::vector<Break> breaks(random() % 40);
        for (Break& candidate : breaks) {
            candidate.bottom = position(random);
            candidate.next = candidate.bottom + back(random);
            candidate.preferred = coin(random);
        }
        std::stable_sort(breaks.begin(), breaks.end(),
            [](const Break& a, const Break& b) { return a.bottom < b.bottom; });
        const qreal end = position(random);
        const std::vector<Page> pages = PDFExport::paginate(breaks, end, kPage);
        ASSERT_FALSE(pages.empty());
        for (std::size_t i = 1; i < pages.size(); ++i) {
            ASSERT_GT(pages[i].top, pages[i - 1].top) << "round " << round;
            ASSERT_LE(pages[i].bottom - pages[i].top, kPage + 0.01);
        }
    }
}

} // namespace
} // namespace wendroft
