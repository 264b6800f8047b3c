#pragma once

#include "BlockModel/OutlineItem.h"
#include "Navigation/OutlineChange.h"
#include "Platform/Text/TextRange.h"

#include <QList>
#include <QStringView>

#include <vector>

namespace wendroft {

// The ATX headings of a Markdown source text, outside front matter and fenced code, kept in step
// with its edits. An edit that neither makes nor breaks a fence or front matter re-reads only its
// own lines and the one before: one away from them for headings, one within the body of a block
// for a line that would close it. Any other leaves the headings unknown until the whole text is
// read again. A reader that follows the headings takes only what changed since it last looked.
// Any thread, one at a time.
class SourceOutline
{
public:
    // Lines read in place at most, besides what an edit inserts; beyond, the whole text is read.
    static constexpr int kLongestEdit = 64 * 1024;

    struct Block
    {
        TextRange range;
        // Between the opening line and the closing one (the end of the text when unclosed).
        TextRange body;
        // The run that opened a fence; empty for front matter.
        QString fence;
        friend bool operator==(const Block&, const Block&) = default;
    };

    struct Scan
    {
        QList<OutlineItem> items;
        // Front matter and fenced blocks, each from its opening line to the end of its closing one.
        std::vector<Block> blocks;
    };

    // Reads the whole text. Setext headings do not count; a front matter without its closing line
    // hides the whole text.
    static Scan scan(QStringView markdown);

    void adopt(Scan scan);
    // text is the text after the edit; the edit replaced oldLength characters at location.
    void edit(QStringView text, int location, int oldLength, int newLength);
    // The same, told only the lines from `from`, the start of the line before the edit's (of the
    // edit's own when it does not start one), through the line holding the edit's end, or through
    // kLongestEdit characters and the edit's past `from` and one more when those lines are longer.
    void edit(QStringView lines, int from, int location, int oldLength, int newLength);
    bool isKnown() const { return m_known; }
    const QList<OutlineItem>& items();
    const std::vector<Block>& blocks();

    // Counts the hand-overs: a reader that holds the headings of this generation follows them
    // with the change taken next. A whole read starts a generation of its own.
    quint64 generation() const { return m_generation; }
    // The headings' change since the last hand-over, as one replaced range; starts a generation.
    OutlineChange takeChange();

private:
    // Typing at one place moves every heading and block after it by the same amount: the moves
    // gather here, the entries from `from` on lagging by `shift`, and are made when an edit
    // elsewhere or a reader needs them.
    struct PendingShift
    {
        qsizetype from = 0;
        int shift = 0;
    };

    static bool editsOnlyBody(TextRange body, const QString& fence,
        const std::vector<QStringView>& lines, int start, int oldEnd);
    void noteChange(int first, int removed, int inserted, int delta);
    int locationOf(qsizetype item) const;
    TextRange blockRange(qsizetype block) const;
    TextRange blockBody(qsizetype block) const;
    void settleItems();
    void settleBlocks();

    Scan m_scan;
    PendingShift m_itemShift;
    PendingShift m_blockShift;
    bool m_known = false;
    quint64 m_generation = 0;
    // The range of items changed since the last hand-over, and how many it replaced.
    bool m_changed = false;
    int m_changedFirst = 0;
    int m_changedEnd = 0;
    int m_changedRemoved = 0;
    int m_shift = 0;
};

} // namespace wendroft
