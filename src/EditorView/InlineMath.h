#pragma once

#include "EditorView/ViewText.h"
#include "Platform/Text/TextRange.h"

#include <QPointF>
#include <QString>

#include <optional>

namespace wendroft {

class MarkdownTextView;
class MathAttachment;
class TrackedRange;

// The editing view's inline formulas: inserting and editing them through the formula popover, and
// opening one into its "$" source when the caret deletes into it. Main thread only.
class InlineMath
{
public:
    using Hit = ViewText::AttachmentHit<MathAttachment>;

    explicit InlineMath(MarkdownTextView& view);

    // Opens the popover for a new formula at the selection, seeded with the selected text.
    void insert();
    void edit(int index);
    // The formula that is the whole selection.
    std::optional<Hit> selected() const;
    std::optional<Hit> at(QPointF viewportPoint) const;
    // Backspace after a formula, Delete before one: the formula becomes its source.
    bool expandBeforeCaret();
    bool expandAfterCaret();

private:
    void showPopover(TextRange range, const std::optional<QString>& latex,
        const std::optional<QString>& initial);
    void commit(const QString& latex, const TrackedRange& range);
    void remove(const TrackedRange& range);

    MarkdownTextView& m_view;
};

} // namespace wendroft
