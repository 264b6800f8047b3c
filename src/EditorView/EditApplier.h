#pragma once

#include "Editor/Operations/EditorOps.h"
#include "Platform/Text/TextRange.h"

#include <functional>
#include <vector>

namespace wendroft {

class AttributedString;
class MarkdownTextView;
class TextStorage;

// How an operation's answer reaches one Markdown view's text: an edit goes through the view's
// change path as one undo step, with the selection and typing style it names and scrolled to; a
// caret move is made and scrolled to; what is refused is beeped at where asked. Main thread only.
class EditApplier
{
    Q_DISABLE_COPY_MOVE(EditApplier)

public:
    explicit EditApplier(MarkdownTextView& view);

    // True when handled (noop included; system is not).
    bool handle(const OpResult& result);
    // An edit or caret move applied; false for anything else or a refused edit.
    bool applyEditOrMove(const OpResult& result);
    // An edit or caret move applied; a beep for anything refused.
    void applyOrBeep(const OpResult& result);
    void applyCaretMove(int location);
    // One undoable replacement with the caret put after it and an empty typing style there.
    bool replaceWithCaret(TextRange range, const AttributedString& replacement, int caret);
    // One replacement of a whole range (a table) with the caret put into it.
    void replaceWhole(TextRange range, const AttributedString& text, int caret);
    // Changes attributes over ranges as one undo step; the selection stays.
    void changeInline(const std::vector<TextRange>& ranges,
        const std::function<void(TextStorage&, TextRange)>& change);

private:
    bool applyEdit(const Edit& edit);

    MarkdownTextView& m_view;
};

} // namespace wendroft
