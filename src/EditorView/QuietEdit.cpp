/*
 * Runs an edit and compares the caret's paragraph before and after it, to decide whether the whole
 * viewport must be repainted. While the edit runs, m_running holds the starting position and marks
 * the edit as quiet; a run started inside another just performs its edit and leaves the comparison
 * to the outer one.
 */
#include "EditorView/QuietEdit.h"

#include "Editor/Theme/DiagramKind.h"
#include "EditorView/MarkdownTextView.h"
#include "Platform/Text/TextStorage.h"

#include <QScrollBar>

#include <utility>

namespace wendroft {

QuietEdit::QuietEdit(MarkdownTextView& view)
    : m_view(view)
{ }

// Tables and diagrams are laid out as a whole, never as one paragraph.
std::optional<QuietEdit::CaretParagraph> QuietEdit::caretParagraph() const
{
    const AttributedString& text = m_view.textStorage().text();
    if (text.length() < 2)
        return std::nullopt;
    const ParagraphEntry para = m_view.doc().para(m_view.selectedRange().location);
    const Leaf& leaf = para.info->leaf();
    if (leaf.is<Leaf::Cell>() || diagramKind(leaf))
        return std::nullopt;
    constexpr auto avoided = LayoutManager::AdditionalLayout::Avoided;
    LayoutManager& layout = m_view.layoutManager();
    const QRectF first = layout.lineFragmentRect(para.range.location, nullptr, avoided);
    // The range's end is exclusive, so the last line is found from the character before it.
    const QRectF last = layout.lineFragmentRect(para.range.end() - 1, nullptr, avoided);
    if (first.height() <= 0 || last.height() <= 0)
        return std::nullopt;
    return CaretParagraph { para.range, last.bottom() };
}

void QuietEdit::run(const std::function<void()>& edit)
{
    const std::optional<CaretParagraph> before = m_running ? std::nullopt : caretParagraph();
    if (!before) {
        edit();
        return;
    }
    m_running = Start { before->range.location, before->bottom,
        qreal(m_view.verticalScrollBar()->value()) };
    edit();
    // The mark is cleared before the layout is completed and measured, as the quiet edit itself is
    // over.
    const Start start = *std::exchange(m_running, std::nullopt);
    const ParagraphEntry para = m_view.doc().para(m_view.selectedRange().location);
    m_view.layoutManager().ensureLayout(para.range);
    const std::optional<CaretParagraph> after = caretParagraph();
    // A different paragraph, a moved bottom or a new scroll position affects more than the
    // paragraph's own band.
    if (!after || after->range.location != start.paragraph || after->bottom != start.bottom
        || m_view.verticalScrollBar()->value() != start.scroll)
        m_view.viewport()->update();
}

} // namespace wendroft
