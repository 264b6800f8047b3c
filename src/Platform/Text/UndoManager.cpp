/*
 * Records edits of a text storage as undo steps and plays them back. An edit is bracketed by
 * willChange, which saves the old text, and didChange, which works out what replaced it and then
 * adds it to the open group, merges it into the last typing step or pushes a new step. Undo and
 * redo share one path: a step is taken from one stack, reverted, and its inverse put on the other.
 */
#include "Platform/Text/UndoManager.h"

#include "Platform/Text/TextStorage.h"

#include <algorithm>
#include <utility>

namespace wendroft {

UndoManager::UndoManager(TextStorage& storage)
    : m_storage(storage)
{ }

void UndoManager::setLevelsOfUndo(int levels)
{
    // Zero, which negative values also become, means no limit. Otherwise the oldest steps are
    // dropped first.
    m_levels = std::max(0, levels);
    while (m_levels > 0 && int(m_undo.size()) > m_levels)
        m_undo.pop_front();
}

void UndoManager::willChange(
    TextRange range, const TextSelection& selectionBefore, UndoCoalescing coalescing)
{
    if (!isRecording())
        return;
    // An edit still pending is closed first, so that its change isn't lost when m_pending is
    // overwritten.
    if (m_pending)
        didChange(selectionBefore);
    range = range.clamped(m_storage.length());
    // The old text has to be copied now, before the storage changes, along with the length that
    // didChange compares against.
    m_pending = Pending { { range, m_storage.text().attributedSubstring(range), 0 },
        selectionBefore, m_storage.length(), coalescing };
}

void UndoManager::didChange(const TextSelection& selectionAfter)
{
    if (!m_pending || !isRecording())
        return;
    Pending pending = std::move(*m_pending);
    m_pending.reset();
    Change& change = pending.change;
    // The new length follows from how much the storage grew: replacing { 5, 2 } while the storage
    // goes from 10 to 13 characters gives 2 + 13 - 10 = 5. This holds only if nothing outside the
    // range changed in between.
    change.newLength = std::max(0, change.range.length + m_storage.length() - pending.lengthBefore);
    // An edit that removed and added nothing makes no step and leaves the redo stack alone.
    if (change.range.isEmpty() && change.newLength == 0)
        return;
    // Redo steps hold positions in the text as it was before this change, so they no longer apply.
    m_redo.clear();
    if (m_openGroup) {
        // The group keeps the selection from before its first change and from after its latest.
        if (m_openGroup->changes.empty())
            m_openGroup->selectionBefore = pending.selectionBefore;
        m_openGroup->changes.push_back(std::move(change));
        m_openGroup->selectionAfter = selectionAfter;
        return;
    }
    if (joinsTyping(change, pending.coalescing)) {
        merge(m_undo.back().changes.back(), change, pending.coalescing);
        m_undo.back().selectionAfter = selectionAfter;
        return;
    }
    push({ QString(), { std::move(change) }, {}, pending.selectionBefore, selectionAfter });
    m_typingOpen = pending.coalescing != UndoCoalescing::None;
    m_typingKind = pending.coalescing;
}

void UndoManager::noteSelectionAfterChange(const TextSelection& selection)
{
    // Lets the caller correct the selection that redo will restore. An open group without changes
    // has none to correct, and the step before it is left as it is.
    if (!isRecording())
        return;
    if (m_openGroup && !m_openGroup->changes.empty())
        m_openGroup->selectionAfter = selection;
    else if (!m_openGroup && !m_undo.empty())
        m_undo.back().selectionAfter = selection;
}

// Typing continues where the last keystroke ended; deletions continue from where the last one
// removed text. Anything else starts a new step.
bool UndoManager::joinsTyping(const Change& change, UndoCoalescing coalescing) const
{
    if (coalescing == UndoCoalescing::None || !m_typingOpen || coalescing != m_typingKind
        || m_undo.empty())
        return false;
    // A change is sure to exist here: m_typingOpen is set only after pushing a step that holds
    // one, and ending a group clears it.
    const Change& last = m_undo.back().changes.back();
    switch (coalescing) {
    case UndoCoalescing::Typing:
        // After three characters typed at 5, an insertion at 8 joins. Typing over a selection
        // doesn't, as its range isn't empty.
        return change.range.isEmpty() && change.range.location == last.after().end();
    case UndoCoalescing::DeleteBackward:
        // Backspacing runs leftwards: after { 7, 1 } is deleted, { 6, 1 } ends at 7 and joins.
        // Forward deletion stays in place, so there the next range starts at 7 again.
        return change.newLength == 0 && last.newLength == 0
            && change.range.end() == last.range.location;
    case UndoCoalescing::DeleteForward:
        return change.newLength == 0 && last.newLength == 0
            && change.range.location == last.range.location;
    case UndoCoalescing::None:
        break;
    }
    return false;
}

void UndoManager::merge(Change& into, const Change& next, UndoCoalescing coalescing)
{
    switch (coalescing) {
    case UndoCoalescing::Typing:
        into.newLength += next.newLength;
        break;
    case UndoCoalescing::DeleteBackward: {
        // Text removed by backspace stood before what was removed earlier, so it goes in front:
        // "c" at 7, then "b" at 6, become "bc" with the range { 6, 2 }.
        AttributedString joined = next.oldText;
        joined.append(into.oldText);
        into.oldText = joined;
        into.range = { next.range.location, next.range.length + into.range.length };
        break;
    }
    case UndoCoalescing::DeleteForward:
        into.oldText.append(next.oldText);
        into.range.length += next.range.length;
        break;
    case UndoCoalescing::None:
        break;
    }
}

void UndoManager::breakCoalescing()
{
    m_typingOpen = false;
}

// Groups nest by counting: only the outermost call opens a group and names it, and inner changes
// go into that one.
void UndoManager::beginGroup(const QString& name)
{
    if (m_groupDepth++ > 0)
        return;
    breakCoalescing();
    m_openGroup = Group { name, {}, {}, {}, {} };
}

void UndoManager::endGroup()
{
    Q_ASSERT(m_groupDepth > 0);
    if (m_groupDepth == 0 || --m_groupDepth > 0)
        return;
    Group group = std::move(*m_openGroup);
    m_openGroup.reset();
    // A group that recorded nothing is dropped, so undo never meets a step without effect from it.
    if (!group.changes.empty() || !group.actions.empty())
        push(std::move(group));
    breakCoalescing();
}

void UndoManager::setActionName(const QString& name)
{
    if (m_openGroup)
        m_openGroup->name = name;
    else if (!m_undo.empty())
        m_undo.back().name = name;
}

// While a step is being applied, the action becomes part of its inverse, which is how an undone
// action can be redone. Otherwise it needs an open group and registration enabled, or it is
// dropped.
void UndoManager::registerUndo(std::function<void()> action)
{
    if (m_applying != Applying::None)
        m_inverseActions.push_back(std::move(action));
    else if (m_openGroup && m_disabled == 0)
        m_openGroup->actions.push_back(std::move(action));
}

void UndoManager::enableRegistration()
{
    Q_ASSERT(m_disabled > 0);
    m_disabled = std::max(0, m_disabled - 1);
}

bool UndoManager::canUndo() const
{
    return !m_undo.empty();
}

QString UndoManager::undoActionName() const
{
    return m_undo.empty() ? QString() : m_undo.back().name;
}

QString UndoManager::redoActionName() const
{
    return m_redo.empty() ? QString() : m_redo.back().name;
}

int UndoManager::undoCount() const
{
    return int(m_undo.size());
}

void UndoManager::push(Group group)
{
    m_undo.push_back(std::move(group));
    while (m_levels > 0 && int(m_undo.size()) > m_levels)
        m_undo.pop_front();
}

// Puts the text of each change back, last change first, in one batch of the storage, and returns
// the group that makes the same changes again.
UndoManager::Group UndoManager::revert(const Group& group)
{
    // The two selections trade places, so the inverse's selectionAfter is where the selection
    // stood before the original step.
    Group inverse { group.name, {}, {}, group.selectionAfter, group.selectionBefore };
    inverse.changes.reserve(group.changes.size());
    m_storage.beginEditing();
    // Each change's positions assume the changes before it are in place and those after it are
    // not, so the last one goes first. The inverse lists them in the order made here, and
    // reverting that walks back through them correctly.
    for (auto it = group.changes.rbegin(); it != group.changes.rend(); ++it) {
        const TextRange after = it->after().clamped(m_storage.length());
        // Saved before it is overwritten, since it is the old text of the inverse change.
        AttributedString current = m_storage.text().attributedSubstring(after);
        m_storage.replaceCharacters(after, it->oldText);
        inverse.changes.push_back({ after, std::move(current), it->oldText.length() });
    }
    m_storage.endEditing();
    // Emptied first, so that what is collected comes only from the actions run below.
    m_inverseActions.clear();
    for (auto it = group.actions.rbegin(); it != group.actions.rend(); ++it)
        (*it)();
    inverse.actions = std::exchange(m_inverseActions, {});
    return inverse;
}

void UndoManager::apply(std::deque<Group>& from, std::deque<Group>& to, Applying applying)
{
    Q_ASSERT(m_groupDepth == 0);
    // An open group or a step already being applied blocks this, so a target that calls undo from
    // its callbacks changes nothing.
    if (from.empty() || m_groupDepth > 0 || m_applying != Applying::None)
        return;
    breakCoalescing();
    m_pending.reset();
    const Group group = std::move(from.back());
    from.pop_back();
    m_applying = applying;
    if (m_target)
        m_target->willApplyUndo();
    Group inverse = revert(group);
    // Copied before the inverse is moved to the other stack. The target hears of it after the text
    // is back, with m_applying still set.
    const TextSelection selection = inverse.selectionAfter;
    if (m_target)
        m_target->didApplyUndo(selection);
    m_applying = Applying::None;
    to.push_back(std::move(inverse));
    while (m_levels > 0 && int(to.size()) > m_levels)
        to.pop_front();
}

void UndoManager::undo()
{
    apply(m_undo, m_redo, Applying::Undo);
}

void UndoManager::redo()
{
    apply(m_redo, m_undo, Applying::Redo);
}

void UndoManager::removeAllActions()
{
    m_undo.clear();
    m_redo.clear();
    m_pending.reset();
    m_typingOpen = false;
    // The group itself stays open, because the matching endGroup still expects to find it.
    if (m_openGroup)
        m_openGroup->changes.clear();
}

} // namespace wendroft
