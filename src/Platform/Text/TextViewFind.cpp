/*
 * Announces each find action as a signal, then repeats the last search itself only while no find
 * bar is set; no misspelling is held back.
 */
#include "Platform/Text/TextView.h"

namespace wendroft {

void TextView::performTextFinderAction(TextFinderAction action)
{
    emit textFinderActionRequested(action);
    if (m_findBar.bar())
        return;
    if (action == TextFinderAction::NextMatch)
        m_find.repeatFind(FindDirection::Forward);
    else if (action == TextFinderAction::PreviousMatch)
        m_find.repeatFind(FindDirection::Backward);
}

bool TextView::shouldMarkMisspelling(TextRange) const
{
    return true;
}

} // namespace wendroft
