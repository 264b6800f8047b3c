#pragma once

#include "Editor/Operations/EditorOps.h"

#include <QString>

#include <optional>
#include <vector>

namespace wendroft {

class MarkdownTextView;

// Markdown put into the editing view at the selection: imported into blocks and inserted as the
// blocks' own edit, or as plain text where no block may go. Main thread only.
class MarkdownFragments
{
    Q_DISABLE_COPY_MOVE(MarkdownFragments)

public:
    explicit MarkdownFragments(MarkdownTextView& view);

    void insertMarkdown(const QString& markdown);
    // Inserts the pieces; when they cannot go at the caret, the fallback as plain text.
    void insertPieces(const std::vector<EditorOps::Piece>& pieces,
        const std::optional<QString>& fallback = std::nullopt);

private:
    MarkdownTextView& m_view;
};

} // namespace wendroft
