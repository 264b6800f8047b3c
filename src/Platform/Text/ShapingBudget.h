#pragma once

#include <QtGlobal>

namespace wendroft {

class ParagraphList;

// How much shaping (a QTextLayout per piece of a paragraph) the layout keeps: the pieces used last,
// up to a bound. Beyond it the oldest half loses its shaping, not its boxes, and is shaped again
// when drawn or asked about, so a long paragraph or a wide table costs only what is in use.
class ShapingBudget
{
public:
    // A stamp for a use of a layout or piece, newer than every one before it.
    quint64 use() { return ++m_clock; }
    void add(int pieces) { m_shaped += pieces; }
    void remove(int pieces) { m_shaped -= pieces; }
    void reset() { m_shaped = 0; }
    // Frees the oldest half of the shaping when more than the bound is kept.
    void limit(ParagraphList& paragraphs);

private:
    void freeOldest(ParagraphList& paragraphs);

    quint64 m_clock = 0;
    int m_shaped = 0; // pieces holding a QTextLayout, at least
};

} // namespace wendroft
