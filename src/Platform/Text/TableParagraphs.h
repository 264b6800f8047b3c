#pragma once

#include <QPointer>
#include <QtGlobal>

#include <optional>
#include <utility>

namespace wendroft {

class ParagraphList;
class TextStorage;
class TextTable;

// The table paragraphs of a layout manager's paragraph list: which table a paragraph is a cell
// of, the run of paragraphs that table takes, and where a row starts. The run found last is
// kept until forget(): a wide table is walked cell by cell once per edit, not once per question.
class TableParagraphs
{
public:
    TableParagraphs(const ParagraphList& paragraphs, const QPointer<TextStorage>& storage);

    // The paragraphs or their attributes changed: the table walked last is walked again.
    void forget();
    // The table the paragraph is a cell of; none outside a table.
    const TextTable* tableOf(int paragraph) const;
    // The first and the last paragraph of the paragraph's table; none outside a table.
    std::optional<std::pair<int, int>> tableUnit(int paragraph) const;
    // The paragraphs laid out together with paragraph: its table, or itself.
    std::pair<int, int> unitOf(int paragraph) const;
    // The first paragraph of the table row holding paragraph; the paragraph itself outside a
    // table.
    int rowStart(int paragraph) const;
    // The cells of a row (paragraphs first to last) whose frames reach between left and right:
    // their columns stand in order, so the first is found by halving. frameOf gives a cell's
    // frame, laying it out if need be.
    template <typename FrameOf>
    static std::pair<int, int> cellsMeeting(
        int first, int last, qreal left, qreal right, const FrameOf& frameOf);

private:
    struct KnownTable
    {
        const TextTable* table = nullptr;
        int first = 0;
        int last = 0;
    };

    const ParagraphList& m_paragraphs;
    const QPointer<TextStorage>& m_storage;
    mutable std::optional<KnownTable> m_knownTable;
};

template <typename FrameOf>
std::pair<int, int> TableParagraphs::cellsMeeting(
    int first, int last, qreal left, qreal right, const FrameOf& frameOf)
{
    int low = first;
    int high = last + 1;
    while (low < high) {
        const int middle = low + (high - low) / 2;
        if (frameOf(middle).right() < left)
            low = middle + 1;
        else
            high = middle;
    }
    int end = low;
    while (end <= last && frameOf(end).left() <= right)
        ++end;
    return { low, end - 1 };
}

} // namespace wendroft
