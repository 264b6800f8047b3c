#pragma once

#include "BlockModel/OutlineItem.h"
#include "Platform/Text/TextRange.h"

#include <QList>
#include <QStringView>

#include <vector>

namespace wendroft {

// The ATX headings of a Markdown source text, outside front matter and fenced code, kept in step
// with its edits. An edit away from front matter and fenced blocks that makes neither re-reads
// only its own lines and the one before; any other leaves the headings unknown until the whole
// text is read again. Any thread, one at a time.
class SourceOutline
{
public:
    // Lines read in place at most, besides what an edit inserts; beyond, the whole text is read.
    static constexpr int kLongestEdit = 64 * 1024;

    struct Scan
    {
        QList<OutlineItem> items;
        // Front matter and fenced blocks, each from its opening line to the end of its closing one.
        std::vector<TextRange> blocks;
    };

    // Reads the whole text. Setext headings do not count; a front matter without its closing line
    // hides the whole text.
    static Scan scan(QStringView markdown);

    void adopt(Scan scan);
    // text is the text after the edit; the edit replaced oldLength characters at location.
    void edit(QStringView text, int location, int oldLength, int newLength);
    bool isKnown() const { return m_known; }
    const QList<OutlineItem>& items() const { return m_scan.items; }

private:
    Scan m_scan;
    bool m_known = false;
};

} // namespace wendroft
