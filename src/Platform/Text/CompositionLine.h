#pragma once

#include "Platform/Text/ParagraphList.h"
#include "Platform/Text/Preedit.h"
#include "Platform/Text/TextRange.h"

#include <memory>

namespace wendroft {

// An input method's composition as the layout holds it: the text offset it stands at, what it
// reads, and, when it stands on the extra line after a final paragraph break, that line's layout.
class CompositionLine
{
public:
    bool isActive() const { return m_location >= 0; }
    int location() const { return m_location; } // -1: none
    const Preedit& preedit() const { return m_preedit; }

    // Both return where the composition stood before (-1: nowhere).
    int set(int location, const Preedit& preedit);
    int clear();
    // Keeps the composition at its caret through a character edit: after text inserted there, at
    // the end of a replacement around it.
    void followEdit(TextRange range, int changeInLength);

    ParagraphLayout* extraLine() const { return m_extraLine.get(); }
    void setExtraLine(std::unique_ptr<ParagraphLayout> layout) { m_extraLine = std::move(layout); }

private:
    int m_location = -1;
    Preedit m_preedit;
    std::unique_ptr<ParagraphLayout> m_extraLine;
};

} // namespace wendroft
