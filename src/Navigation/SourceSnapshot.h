#pragma once

#include "Platform/Text/GapText.h"
#include "Support/TextPieces.h"

#include <QString>

#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace wendroft {

// The source editor's text at one moment, sharing the chunks of the editor's characters: taking
// it copies no text, and readers that take the text piece by piece (pieces(), read(range)) make no
// copy either. A whole read builds the text on whichever thread reads first, and that one build is
// shared by every later read: readers that come together wait for it instead of each copying the
// document. Held by a shared pointer.
class SourceSnapshot : public std::enable_shared_from_this<SourceSnapshot>
{
public:
    struct Edit
    {
        int location = 0;
        int oldLength = 0;
        QString text;
    };

    explicit SourceSnapshot(const GapText& characters);

    QString read();
    // The characters of range, copied from the pieces they lie in.
    QString read(TextRange range) const;
    // The text as the pieces it lies in, joined nowhere; the pieces stay while the result lives.
    TextPieces pieces();

    // Adds edit to log, joined with the last edit when it lies within the text that one put in
    // (typing on, or backspacing over what was typed), so that a run of typing is one edit.
    static void note(std::vector<Edit>& log, Edit edit);

private:
    const GapText m_characters; // read on any thread, never changed
    std::mutex m_mutex;
    std::optional<QString> m_text; // guarded by m_mutex
};

} // namespace wendroft
