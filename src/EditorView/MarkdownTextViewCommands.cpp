#include "EditorView/Clipboard.h"
#include "EditorView/Drawings.h"
#include "EditorView/Footnotes.h"
#include "EditorView/Images.h"
#include "EditorView/InlineMath.h"
#include "EditorView/Links.h"
#include "EditorView/MarkdownTextView.h"
#include "EditorView/ViewText.h"

#include "BlockModel/AttributeKeys.h"
#include "Platform/Text/TextStorage.h"

#include <QApplication>
#include <QHash>

namespace wendroft {

namespace {

const QHash<QByteArray, InlineStyleFlag>& inlineToggles()
{
    static const QHash<QByteArray, InlineStyleFlag> toggles {
        { "toggleBold:", InlineStyleFlag::Bold },
        { "toggleItalic:", InlineStyleFlag::Italic },
        { "toggleUnderline:", InlineStyleFlag::Underline },
        { "toggleStrikethrough:", InlineStyleFlag::Strikethrough },
        { "toggleInlineCode:", InlineStyleFlag::Code },
        { "toggleHighlight:", InlineStyleFlag::Highlight },
        { "toggleSuperscript:", InlineStyleFlag::Superscript },
        { "toggleSubscript:", InlineStyleFlag::Subscript },
        { "toggleKbd:", InlineStyleFlag::Kbd },
    };
    return toggles;
}

const QHash<QByteArray, BlockTarget::Kind>& conversions()
{
    static const QHash<QByteArray, BlockTarget::Kind> kinds {
        { "convertToParagraph:", BlockTarget::Kind::Paragraph },
        { "convertToBulletList:", BlockTarget::Kind::Bullet },
        { "convertToOrderedList:", BlockTarget::Kind::Ordered },
        { "convertToTaskList:", BlockTarget::Kind::Task },
        { "convertToQuote:", BlockTarget::Kind::Quote },
        { "convertToCodeBlock:", BlockTarget::Kind::Code },
    };
    return kinds;
}

const QList<QByteArray>& tableActions()
{
    static const QList<QByteArray> actions { "tableInsertRowBelow:", "tableInsertRowAbove:",
        "tableInsertColumnRight:", "tableInsertColumnLeft:", "tableDeleteRow:",
        "tableDeleteColumn:", "tableDeleteTable:", "tableAlignLeft:", "tableAlignCenter:",
        "tableAlignRight:" };
    return actions;
}

const QList<QByteArray>& blockActions()
{
    static const QList<QByteArray> actions { "convertToHeading:", "convertToCallout:",
        "indentBlock:", "outdentBlock:", "moveBlockUp:", "moveBlockDown:", "insertDividerBlock:",
        "insertMathBlock:", "insertMermaidBlock:", "insertTableBlock:", "toggleTaskChecked:" };
    return actions;
}

// The added style never holds subscript and superscript together.
InlineStyle adding(InlineStyle style, InlineStyleFlag bit)
{
    style |= bit;
    if (bit == InlineStyleFlag::Subscript)
        style &= ~InlineStyle(InlineStyleFlag::Superscript);
    if (bit == InlineStyleFlag::Superscript)
        style &= ~InlineStyle(InlineStyleFlag::Subscript);
    return style;
}

InlineStyle styleOf(const std::optional<AttributeValue>& value)
{
    return value && (value->isInteger() || value->isDouble())
        ? InlineStyle::fromInt(int(value->toDouble()))
        : InlineStyle();
}

const QStringList kMermaidStarter { QStringLiteral("flowchart TD"),
    QStringLiteral("  A[Start] --> B{OK?}"), QStringLiteral("  B -- Yes --> C[Done]"),
    QStringLiteral("  B -- No --> A") };

} // namespace

// Queries ------------------------------------------------------------------------------------

bool MarkdownTextView::isInTable() const
{
    return textStorage().length() > 0
        && doc().para(selectedRange().location).info->leaf().is<Leaf::Cell>();
}

// Inline styles ------------------------------------------------------------------------------

// Changes attributes over ranges as one undo step; the selection stays.
void MarkdownTextView::changeInline(const std::vector<TextRange>& ranges,
    const std::function<void(TextStorage&, TextRange)>& change)
{
    const TextRange span { ranges.front().location, ranges.back().end() - ranges.front().location };
    breakUndoCoalescing();
    if (!shouldChangeText(span, std::nullopt))
        return;
    TextStorage& storage = textStorage();
    storage.beginEditing();
    for (const TextRange range : ranges)
        change(storage, range);
    storage.endEditing();
    didChangeText();
    breakUndoCoalescing();
}

void MarkdownTextView::toggleInline(InlineStyleFlag bit)
{
    const TextRange selection = selectedRange();
    if (selection.isEmpty()) {
        if (textStorage().length() == 0
            || !ViewText::isFormattable(*doc().para(selection.location).info)) {
            QApplication::beep();
            return;
        }
        const InlineStyle style = currentInlineState().style;
        m_typingOverride = TypingOverride { selection.location,
            style.testFlag(bit) ? style & ~InlineStyle(bit) : adding(style, bit) };
        return;
    }
    const std::vector<TextRange> ranges = formattableRanges(selection);
    if (ranges.empty()) {
        QApplication::beep();
        return;
    }
    const AttributedString& text = textStorage().text();
    bool everywhere = true;
    for (const TextRange range : ranges) {
        text.enumerateAttribute(kInlineAttribute, range,
            [&](const std::optional<AttributeValue>& value, TextRange, bool& stop) {
                everywhere = styleOf(value).testFlag(bit);
                stop = !everywhere;
            });
        if (!everywhere)
            break;
    }
    changeInline(ranges, [&](TextStorage& storage, TextRange range) {
        std::vector<std::pair<TextRange, InlineStyle>> runs;
        storage.text().enumerateAttribute(kInlineAttribute, range,
            [&](const std::optional<AttributeValue>& value, TextRange run, bool&) {
                const InlineStyle style = styleOf(value);
                runs.emplace_back(run, everywhere ? style & ~InlineStyle(bit) : adding(style, bit));
            });
        for (const auto& [run, style] : runs) {
            if (style)
                storage.addAttribute(kInlineAttribute, AttributeValue(style.toInt()), run);
            else
                storage.removeAttribute(kInlineAttribute, run);
        }
    });
}

void MarkdownTextView::clearInlineFormatting()
{
    const std::vector<TextRange> ranges = formattableRanges(selectedRange());
    if (ranges.empty())
        return;
    changeInline(ranges, [](TextStorage& storage, TextRange range) {
        for (const QString& key : { kInlineAttribute, kLinkAttribute, kLinkTitleAttribute })
            storage.removeAttribute(key, range);
    });
}

// Commands -----------------------------------------------------------------------------------

std::optional<CommandState> MarkdownTextView::validateCommand(const Command& command)
{
    if (const std::optional<CommandState> state = validateEditing(command))
        return state;
    if (const std::optional<CommandState> state = m_drawings->validate(command))
        return state;
    return validateFormat(command);
}

std::optional<CommandState> MarkdownTextView::validateEditing(const Command& command) const
{
    const QByteArray& action = command.action;
    const bool selection = !selectedRange().isEmpty();
    if (action == "copy:")
        return CommandState { selection, false };
    if (action == "cut:")
        return CommandState { selection && isEditable(), false };
    if (action == "paste:" || action == "pasteAsPlainText:" || action == "pasteAsRichText:"
        || action == "insertFootnote:" || action == "insertInlineMath:" || action == "insertImage:")
        return CommandState { isEditable(), false };
    if (action == "selectAll:")
        return CommandState { true, false };
    return std::nullopt;
}

bool MarkdownTextView::performEditing(const Command& command)
{
    const QByteArray& action = command.action;
    if (action == "copy:")
        copy();
    else if (action == "cut:")
        cut();
    else if (action == "paste:" || action == "pasteAsRichText:")
        paste();
    else if (action == "pasteAsPlainText:")
        m_clipboard->pasteAsPlainText();
    else if (action == "selectAll:")
        selectAll();
    else if (action == "insertFootnote:")
        m_footnotes->insert();
    else if (action == "insertInlineMath:")
        m_math->insert();
    else if (action == "insertImage:")
        m_images->choose();
    else
        return false;
    return true;
}

std::optional<CommandState> MarkdownTextView::validateFormat(const Command& command) const
{
    // The paragraph at the selection's start alone decides; none in an empty text.
    const BlockInfoPtr info
        = textStorage().length() == 0 ? BlockInfoPtr() : doc().para(selectedRange().location).info;
    const bool formattable = info && ViewText::isFormattable(*info);
    if (const auto bit = inlineToggles().find(command.action); bit != inlineToggles().end())
        return CommandState { formattable, currentInlineState().style.testFlag(*bit) };
    if (command.action == "clearInlineFormatting:" || command.action == "removeLink:")
        return CommandState { formattable, false };
    if (command.action == "editLink:") // beeps where no link can go
        return CommandState { true, false };
    if (command.action == "convertToHeading:") {
        const auto* heading = info ? info->leaf().as<Leaf::Heading>() : nullptr;
        return CommandState { true, heading && heading->level == command.tag };
    }
    if (command.action == "convertToParagraph:") {
        const bool plain = info && info->leaf().is<Leaf::Paragraph>() && info->chain().isEmpty();
        return CommandState { true, plain };
    }
    if (tableActions().contains(command.action))
        return CommandState { isInTable(), false };
    if (conversions().contains(command.action) || blockActions().contains(command.action))
        return CommandState { true, false };
    return std::nullopt;
}

bool MarkdownTextView::performCommand(const Command& command)
{
    if (!validateCommand(command).value_or(CommandState { false, false }).enabled)
        return false;
    return performEditing(command) || performFormat(command) || performBlock(command)
        || performTable(command) || m_drawings->perform(command);
}

bool MarkdownTextView::performFormat(const Command& command)
{
    if (const auto bit = inlineToggles().find(command.action); bit != inlineToggles().end())
        toggleInline(*bit);
    else if (command.action == "clearInlineFormatting:")
        clearInlineFormatting();
    else if (command.action == "removeLink:")
        m_links->removeAtSelection();
    else if (command.action == "editLink:")
        m_links->edit();
    else
        return false;
    return true;
}

bool MarkdownTextView::performBlock(const Command& command)
{
    const TextRange selection = selectedRange();
    const int caret = selection.location;
    if (const auto kind = conversions().find(command.action); kind != conversions().end()) {
        applyEditOrMove(EditorOps::convert(doc(), selection, BlockTarget::of(*kind)));
    } else if (command.action == "convertToHeading:") {
        applyEditOrMove(EditorOps::convert(
            doc(), selection, BlockTarget::heading(command.tag > 0 ? command.tag : 1)));
    } else if (command.action == "convertToCallout:") {
        const auto index = std::size_t(std::clamp(command.tag, 0, 4));
        applyEditOrMove(
            EditorOps::convert(doc(), selection, BlockTarget::callout(kAllCalloutKinds[index])));
    } else if (command.action == "indentBlock:") {
        insertTab();
    } else if (command.action == "outdentBlock:") {
        insertBacktab();
    } else if (command.action == "moveBlockUp:" || command.action == "moveBlockDown:") {
        applyOrBeep(EditorOps::moveBlock(doc(), selection, command.action == "moveBlockDown:"));
    } else if (command.action == "insertDividerBlock:") {
        applyEditOrMove(EditorOps::insertDivider(doc(), caret));
    } else if (command.action == "insertMathBlock:") {
        applyEditOrMove(EditorOps::insertMath(doc(), caret));
    } else if (command.action == "insertMermaidBlock:") {
        applyEditOrMove(EditorOps::insertCode(doc(), caret, QStringLiteral("mermaid"),
            kMermaidStarter, int(kMermaidStarter.join(u'\n').size())));
    } else if (command.action == "insertTableBlock:") {
        applyEditOrMove(EditorOps::insertTable(doc(), caret, 3, 3));
    } else if (command.action == "toggleTaskChecked:") {
        applyEditOrMove(EditorOps::toggleTask(doc(), caret));
    } else {
        return false;
    }
    return true;
}

bool MarkdownTextView::performTable(const Command& command)
{
    const int caret = selectedRange().location;
    const QByteArray& action = command.action;
    if (action == "tableInsertRowBelow:" || action == "tableInsertRowAbove:") {
        const auto context = EditorOps::tableContext(doc(), caret);
        if (!context) {
            QApplication::beep();
            return true;
        }
        const int index
            = action == "tableInsertRowBelow:" ? context->row + 1 : std::max(context->row, 1);
        addTableRow(*context, index);
    } else if (action == "tableInsertColumnRight:" || action == "tableInsertColumnLeft:") {
        applyOrBeep(EditorOps::tableAddColumn(doc(), caret,
            action == "tableInsertColumnRight:" ? EditorOps::Side::Right : EditorOps::Side::Left));
    } else if (action == "tableDeleteRow:") {
        applyOrBeep(EditorOps::tableDeleteRow(doc(), caret));
    } else if (action == "tableDeleteColumn:") {
        applyOrBeep(EditorOps::tableDeleteColumn(doc(), caret));
    } else if (action == "tableDeleteTable:") {
        applyOrBeep(EditorOps::tableDelete(doc(), caret));
    } else if (action == "tableAlignLeft:") {
        applyOrBeep(EditorOps::tableSetAlignment(doc(), caret, ColumnAlign::Left));
    } else if (action == "tableAlignCenter:") {
        applyOrBeep(EditorOps::tableSetAlignment(doc(), caret, ColumnAlign::Center));
    } else if (action == "tableAlignRight:") {
        applyOrBeep(EditorOps::tableSetAlignment(doc(), caret, ColumnAlign::Right));
    } else {
        return false;
    }
    return true;
}

} // namespace wendroft
