/*
 * Keeps a text range current by adjusting it after each processed edit of the storage. Once lost,
 * it stays lost.
 */
#include "EditorView/TrackedRange.h"

#include "Platform/Text/TextStorage.h"

namespace wendroft {

TrackedRange::TrackedRange(TextStorage& storage, TextRange range)
    : m_storage(&storage)
    , m_range(range)
{
    m_connection = QObject::connect(
        &storage, &TextStorage::didProcessEditing, [this](const TextStorageEdit& edit) {
            if (m_range)
                m_range = adjusted(*m_range, edit);
        });
}

TrackedRange::~TrackedRange()
{
    // The slot captures this and has no context object, so it must be disconnected before the
    // object goes.
    QObject::disconnect(m_connection);
}

std::optional<TextRange> TrackedRange::range() const
{
    return m_storage ? m_range : std::nullopt;
}

std::optional<TextRange> TrackedRange::adjusted(TextRange range, const TextStorageEdit& edit)
{
    if (!edit.mask.testFlag(TextEditFlag::Characters))
        return range;
    // The edit's range is in the new text; before it, it covered oldLength characters.
    const int start = edit.range.location;
    const int oldEnd = edit.range.end() - edit.changeInLength;
    // Must precede the next test, which would push an empty range along with text inserted at it.
    if (range.isEmpty() && start == range.location && oldEnd == start)
        return range;
    // Replacing 2 characters at 3 with 6 gives oldEnd 5, so a range at 10 moves to 14.
    if (oldEnd <= range.location)
        return TextRange { range.location + edit.changeInLength, range.length };
    if (start >= range.end() && !range.isEmpty())
        return range;
    return std::nullopt;
}

} // namespace wendroft
