#pragma once

#include "Platform/Text/TextRange.h"
#include "Platform/Text/TextSelection.h"
#include "Platform/Text/UndoManager.h"

#include <functional>

namespace wendroft {

class TextView;

// How one view's edits reach the undo history it records into: each change with the selection
// before and after it, typing and deletions joined into one step, the caret an edit leaves noted
// for redo, and undone changes applied back through the view's change path. Main thread only.
class UndoRecording : public UndoTarget
{
    Q_DISABLE_COPY_MOVE(UndoRecording)

public:
    explicit UndoRecording(TextView& view);
    ~UndoRecording() override;

    UndoManager* manager() const { return m_undo; }
    void setManager(UndoManager* undo);

    // Asks whether a change may go ahead (the view's shouldChangeText) with that change joining
    // the open typing group the way coalescing says.
    bool joining(UndoCoalescing coalescing, const std::function<bool()>& ask);
    void willChange(TextRange range, const TextSelection& selectionBefore);
    void didChange(const TextSelection& selectionAfter);
    // A selection set by the edit just made (or by the program) is the one redo restores; any
    // other ends that.
    void selectionSet(const TextSelection& selection, bool followsEdit);
    void breakCoalescing();

    void willApplyUndo() override;
    void didApplyUndo(const TextSelection& selection) override;

private:
    TextView& m_view;
    UndoManager* m_undo = nullptr;
    bool m_selectionFollowsEdit = false;
    UndoCoalescing m_coalescing = UndoCoalescing::None;
};

} // namespace wendroft
