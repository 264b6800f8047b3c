/*
 * Serves one fixed text as a cached whole, as a copied range or as a walk over its pieces, and
 * folds a run of edits into one log entry.
 */
#include "Navigation/SourceSnapshot.h"

namespace wendroft {

SourceSnapshot::SourceSnapshot(const GapText& characters)
    : m_characters(characters)
{ }

QString SourceSnapshot::read()
{
    const std::lock_guard guard(m_mutex);
    if (!m_text)
        m_text = m_characters.mid({ 0, m_characters.size() });
    return *m_text;
}

QString SourceSnapshot::read(TextRange range) const
{
    return m_characters.mid(range.clamped(m_characters.size()));
}

TextPieces SourceSnapshot::pieces()
{
    // The captured shared pointer keeps the characters alive for the pieces, so a shared pointer
    // must already own the snapshot.
    return TextPieces(
        m_characters.size(), [self = shared_from_this()](const TextPieces::Take& take) {
            return self->m_characters.read({ 0, self->m_characters.size() }, take);
        });
}

void SourceSnapshot::note(std::vector<Edit>& log, Edit edit)
{
    if (!log.empty()) {
        Edit& last = log.back();
        // With "abc" put in at 10, deleting one unit at 12 passes, as 13 <= 13, and leaves "ab".
        if (edit.location >= last.location
            && edit.location + edit.oldLength <= last.location + last.text.size()) {
            last.text.replace(edit.location - last.location, edit.oldLength, edit.text);
            return;
        }
    }
    log.push_back(std::move(edit));
}

} // namespace wendroft
