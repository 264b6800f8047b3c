#pragma once

#include "Platform/Text/GapText.h"
#include "Support/TextPieces.h"

#include <QString>

#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace wendroft {

// The source editor's text at one moment: the editor's characters, sharing their chunks; or, made
// by other callers, a text and the edits made since an earlier snapshot. It is built whole only on
// the first whole read, on whichever thread reads it, and that one build is shared by every later
// read: readers that come together wait for it instead of each copying the document. Readers that
// take the text piece by piece (pieces(), read(range)) make no whole copy. A snapshot of edits
// that no one else holds gives its text to the next one, which applies its edits in place.
class SourceSnapshot : public std::enable_shared_from_this<SourceSnapshot>
{
public:
    struct Edit
    {
        int location = 0;
        int oldLength = 0;
        QString text;
    };

    explicit SourceSnapshot(QString text);
    SourceSnapshot(std::shared_ptr<SourceSnapshot> base, std::vector<Edit> edits);
    explicit SourceSnapshot(const GapText& characters);

    QString read();
    // The characters of range, copied from the pieces they lie in.
    QString read(TextRange range);
    // The text as the pieces it lies in, joined nowhere; the pieces stay while the result lives.
    // Held by a shared pointer.
    TextPieces pieces();

    // The characters of published with edits applied in order, in a buffer that never grows
    // on the way (a grown copy of a very large text takes more memory than the text).
    static QString apply(const QString& published, const std::vector<Edit>& edits);
    // Adds edit to log, joined with the last edit when it lies within the text that one put in
    // (typing on, or backspacing over what was typed), so that a run of typing is one edit.
    static void note(std::vector<Edit>& log, Edit edit);

private:
    QString take();
    QString build();

    std::mutex m_mutex;
    std::shared_ptr<SourceSnapshot> m_base; // guarded by m_mutex; let go once built
    std::vector<Edit> m_edits; // guarded by m_mutex
    std::optional<QString> m_text; // guarded by m_mutex
    const std::optional<GapText> m_characters; // read on any thread, never changed
};

} // namespace wendroft
