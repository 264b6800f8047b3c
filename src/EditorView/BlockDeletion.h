#pragma once

#include "Platform/Text/SelectionMover.h"

namespace wendroft {

class MarkdownTextView;

// Deleting in the editing view by the blocks' rules: a selection block by block, a divider
// whole, a paragraph's edge as its block joins the one beside it, and anything else as a quiet
// edit inside the caret's paragraph. Main thread only.
class BlockDeletion
{
    Q_DISABLE_COPY_MOVE(BlockDeletion)

public:
    enum class Way { Backward, Forward };

    explicit BlockDeletion(MarkdownTextView& view);

    // Deletes a non-empty selection block by block; false when refused.
    bool deleteSelection();
    // Backspace and Delete.
    void deleteOne(Way way);
    // Word, line and paragraph deletions, which stay inside the caret's paragraph.
    void deleteByExtending(Way way, TextMovement movement);

private:
    MarkdownTextView& m_view;
};

} // namespace wendroft
