/*
 * Records the offset a composition stands at and shifts it with character edits.
 */
#include "Platform/Text/CompositionLine.h"

#include <utility>

namespace wendroft {

int CompositionLine::set(int location, const Preedit& preedit)
{
    m_preedit = preedit;
    return std::exchange(m_location, location);
}

int CompositionLine::clear()
{
    m_preedit = {};
    return std::exchange(m_location, -1);
}

void CompositionLine::followEdit(TextRange range, int changeInLength)
{
    if (m_location < 0)
        return;
    // range measures the text after the edit: 3 characters inserted at 4 give { 4, 3 } and an old
    // end of 4, so a composition at 4 moves to 7.
    const int oldEnd = range.end() - changeInLength;
    if (m_location >= oldEnd)
        m_location += changeInLength;
    else if (m_location > range.location)
        m_location = range.end();
}

} // namespace wendroft
