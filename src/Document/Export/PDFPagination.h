#pragma once

#include "BlockModel/BlockInfo.h"

#include <QtGlobal>

#include <vector>

namespace wendroft {

class EditorController;
class EditorTheme;

// Where the PDF export cuts its laid-out document into pages. Coordinates are the text view's:
// layout units, y downwards. Pure, but for reading a controller's finished layout.
namespace PDFExport {

// A place to cut: the page ends at bottom and the next one starts at next, which lies above
// bottom when the following paragraph opens a box whose edge belongs on the new page.
struct Break
{
    qreal bottom = 0;
    qreal next = 0;
    bool preferred = false;
    friend bool operator==(const Break&, const Break&) = default;
};

struct Page
{
    qreal top = 0;
    qreal bottom = 0;
    friend bool operator==(const Page&, const Page&) = default;
};

// One paragraph as pagination sees it: its block, its lines (top of the used rect, bottom of
// the fragment; a table cell's last line reaching to its row's bottom) and its length with the
// terminator.
struct LaidOutParagraph
{
    struct Line
    {
        qreal top = 0;
        qreal bottom = 0;
    };
    BlockInfoPtr info;
    std::vector<Line> lines;
    int length = 1;
};

struct Breaks
{
    std::vector<Break> breaks; // by bottom
    qreal end = 0; // the bottom of the content
};

inline constexpr qreal kGroupLimit = 0.8; // of a page: a taller box may be cut inside
inline constexpr qreal kBoxInset = 12;
inline constexpr qreal kMinimumFill = 0.35; // of a page, for a preferred cut to win
inline constexpr qreal kEndTolerance = 0.5;

// The paragraphs of a controller's text as laid out, shifted down by originY.
std::vector<LaidOutParagraph> laidOutParagraphs(EditorController& controller, qreal originY);

// Every line end as a candidate, preferred where a cut reads well: boxes (callouts, code and raw
// blocks) kept whole unless taller than kGroupLimit pages, never after a heading or a table's
// header row.
Breaks pageBreaks(
    const std::vector<LaidOutParagraph>& paragraphs, qreal pageHeight, const EditorTheme& theme);

// Pages filled greedily from the candidates; never empty, and each page starts below the last.
std::vector<Page> paginate(const std::vector<Break>& breaks, qreal end, qreal pageHeight);

} // namespace PDFExport

} // namespace wendroft
