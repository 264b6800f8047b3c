#pragma once

#include "Platform/Text/AttributedString.h"
#include "Platform/Text/TextRange.h"
#include "Platform/Text/TextSelection.h"

#include <QString>

#include <deque>
#include <functional>
#include <optional>
#include <vector>

namespace wendroft {

class TextStorage;

// Applies undone and redone changes through its owner's change path (normally the text view's),
// so that they are announced like any other edit.
class UndoTarget
{
public:
    virtual ~UndoTarget() = default;
    // Called before the storage is changed; the manager then edits it in one batch.
    virtual void willApplyUndo() = 0;
    // Called after that batch with the selection the change restores.
    virtual void didApplyUndo(const TextSelection& selection) = 0;
};

// How a recorded change may join the group that typing left open.
enum class UndoCoalescing { None, Typing, DeleteBackward, DeleteForward };

// The undo history of one document's text storage. Every change is recorded as the replacement
// of a range (attribute-only changes replace a range by itself), with the old attributed text;
// the new text is read back when the change is undone, so later restyling is kept out. Groups
// carry a name and the selection before and after; empty groups are dropped. Main thread only.
class UndoManager
{
public:
    static constexpr int kDefaultLevels = 500;

    explicit UndoManager(TextStorage& storage);
    Q_DISABLE_COPY_MOVE(UndoManager)

    void setTarget(UndoTarget* target) { m_target = target; }
    int levelsOfUndo() const { return m_levels; }
    void setLevelsOfUndo(int levels); // 0: unlimited; the oldest groups go first

    // Recording: call willChange before the storage changes range, didChange after. Both are
    // ignored while registration is disabled or while undoing or redoing.
    void willChange(TextRange range, const TextSelection& selectionBefore,
        UndoCoalescing coalescing = UndoCoalescing::None);
    void didChange(const TextSelection& selectionAfter);
    // The selection a change left, when it is set after didChange; redo restores it.
    void noteSelectionAfterChange(const TextSelection& selection);
    // The next change starts a group of its own (caret moved, command applied, ...).
    void breakCoalescing();

    // Explicit groups nest; changes inside the outermost form one undo step named by it.
    void beginGroup(const QString& name = {});
    void endGroup();
    void setActionName(const QString& name);
    // State beside the text that goes back with the open group: action runs when the group is
    // undone, after its text; to be redone it registers its own inverse while it runs.
    void registerUndo(std::function<void()> action);

    void disableRegistration() { ++m_disabled; }
    void enableRegistration();
    bool isRegistrationEnabled() const { return m_disabled == 0; }

    bool canUndo() const;
    bool canRedo() const { return !m_redo.empty(); }
    QString undoActionName() const;
    QString redoActionName() const;
    int undoCount() const;
    bool isUndoing() const { return m_applying == Applying::Undo; }
    bool isRedoing() const { return m_applying == Applying::Redo; }

    void undo();
    void redo();
    void removeAllActions();

private:
    struct Change
    {
        TextRange range; // what was replaced, in the text as it was then
        AttributedString oldText; // the replaced text with its attributes
        int newLength = 0; // length of what replaced it
        TextRange after() const { return { range.location, newLength }; }
    };
    struct Group
    {
        QString name;
        std::vector<Change> changes; // in the order they were made
        std::vector<std::function<void()>> actions; // in the order they were registered
        TextSelection selectionBefore;
        TextSelection selectionAfter;
    };
    struct Pending
    {
        Change change;
        TextSelection selectionBefore;
        int lengthBefore = 0;
        UndoCoalescing coalescing = UndoCoalescing::None;
    };
    enum class Applying { None, Undo, Redo };

    bool isRecording() const { return m_disabled == 0 && m_applying == Applying::None; }
    bool joinsTyping(const Change& change, UndoCoalescing coalescing) const;
    static void merge(Change& into, const Change& next, UndoCoalescing coalescing);
    void push(Group group);
    Group revert(const Group& group);
    void apply(std::deque<Group>& from, std::deque<Group>& to, Applying applying);

    TextStorage& m_storage;
    UndoTarget* m_target = nullptr;
    int m_levels = kDefaultLevels;
    int m_disabled = 0;
    int m_groupDepth = 0;
    std::optional<Group> m_openGroup; // the explicit group being filled
    std::vector<std::function<void()>> m_inverseActions; // registered while undoing or redoing
    bool m_typingOpen = false; // the top of m_undo still takes typing of m_typingKind
    UndoCoalescing m_typingKind = UndoCoalescing::None;
    std::optional<Pending> m_pending;
    Applying m_applying = Applying::None;
    std::deque<Group> m_undo;
    std::deque<Group> m_redo;
};

} // namespace wendroft
