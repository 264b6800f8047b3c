#include "EditorView/ClickEdits.h"

#include "Editor/Layout/EditorLayoutManager.h"
#include "EditorView/MarkdownTextView.h"
#include "Platform/Text/LayoutManager.h"
#include "Platform/Text/TextStorage.h"

namespace wendroft {

namespace {

constexpr qreal kBelowContentSlop = 6; // a click further below the last line appends a paragraph

} // namespace

ClickEdits::ClickEdits(MarkdownTextView& view)
    : m_view(view)
{ }

bool ClickEdits::toggleTaskAt(QPointF viewportPoint)
{
    auto* manager = qobject_cast<EditorLayoutManager*>(&m_view.layoutManager());
    if (!manager || m_view.textStorage().length() == 0)
        return false;
    const std::optional<int> location
        = manager->taskCheckbox(m_view.textGeometry().containerPointFromViewport(viewportPoint));
    if (!location)
        return false;
    const TextSelection kept = m_view.selection();
    m_view.edits().applyEditOrMove(EditorOps::toggleTask(m_view.doc(), *location));
    m_view.setSelection(kept, SelectionReason::Edit);
    return true;
}

bool ClickEdits::appendParagraphBelowContent(QPointF viewportPoint)
{
    TextStorage& storage = m_view.textStorage();
    const int end = storage.length();
    if (end == 0)
        return false;
    if (m_view.doc().para(end - 1).content.isEmpty())
        return false;
    const qreal bottom = m_view.layoutManager().lineFragmentRect(end - 1).bottom();
    if (m_view.textGeometry().containerPointFromViewport(viewportPoint).y()
        <= bottom + kBelowContentSlop)
        return false;
    const AttributedString paragraph = EditorOps::newlineString(BlockInfo::plain(), std::nullopt);
    m_view.breakUndoCoalescing();
    if (!m_view.shouldChangeText({ end, 0 }, paragraph.string()))
        return false;
    storage.replaceCharacters({ end, 0 }, paragraph);
    m_view.didChangeText();
    m_view.setSelection(TextSelection::caret(end), SelectionReason::Edit);
    m_view.typingStyle().setOverride(std::nullopt);
    m_view.breakUndoCoalescing();
    m_view.scrollRangeToVisible(m_view.selectedRange());
    return true;
}

} // namespace wendroft
