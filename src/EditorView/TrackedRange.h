#pragma once

#include "Platform/Text/TextRange.h"

#include <QMetaObject>
#include <QPointer>

#include <optional>

namespace wendroft {

class TextStorage;
struct TextStorageEdit;

// A range of a storage's text carried through later edits of its characters: an edit before it
// moves it, one after it leaves it; one that touches it loses it, since what it held is gone.
// Main thread only.
class TrackedRange
{
public:
    TrackedRange(TextStorage& storage, TextRange range);
    ~TrackedRange();
    TrackedRange(const TrackedRange&) = delete;
    TrackedRange& operator=(const TrackedRange&) = delete;

    // Where the range stands now; none once an edit touched it or the storage is gone.
    std::optional<TextRange> range() const;

    // The range after one processed edit; an insertion exactly at an empty range stays after it.
    static std::optional<TextRange> adjusted(TextRange range, const TextStorageEdit& edit);

private:
    QPointer<TextStorage> m_storage;
    QMetaObject::Connection m_connection;
    std::optional<TextRange> m_range;
};

} // namespace wendroft
