/*
 * Answers the formatting commands of the menus: whether each is enabled and checked, and what it
 * does. Inline styles are changed here, either as attributes over the selected ranges or, with a
 * bare caret, as the style for the next typing. Block and table commands compute their result with
 * EditorOps from the document and selection and hand it to the view's edits(), apart from
 * indenting, which uses the view's tab handling, and adding rows, which goes through TableCells.
 * The static tables at the top link action names to styles and kinds and tell validate which
 * commands belong here.
 */
#include "EditorView/FormatCommands.h"

#include "EditorView/Links.h"
#include "EditorView/MarkdownTextView.h"
#include "EditorView/TableCells.h"
#include "EditorView/ViewText.h"

#include "BlockModel/AttributeKeys.h"
#include "Platform/Text/TextStorage.h"
#include "Support/CommandName.h"

#include <QApplication>
#include <QHash>

namespace wendroft {

namespace {

// Both validate and performInline look styles up here, so a new inline toggle needs just one more
// entry.
const QHash<QByteArray, InlineStyleFlag>& inlineToggles()
{
    static const QHash<QByteArray, InlineStyleFlag> toggles {
        { CommandNames::action(CommandName::ToggleBold), InlineStyleFlag::Bold },
        { CommandNames::action(CommandName::ToggleItalic), InlineStyleFlag::Italic },
        { CommandNames::action(CommandName::ToggleUnderline), InlineStyleFlag::Underline },
        { CommandNames::action(CommandName::ToggleStrikethrough), InlineStyleFlag::Strikethrough },
        { CommandNames::action(CommandName::ToggleInlineCode), InlineStyleFlag::Code },
        { CommandNames::action(CommandName::ToggleHighlight), InlineStyleFlag::Highlight },
        { CommandNames::action(CommandName::ToggleSuperscript), InlineStyleFlag::Superscript },
        { CommandNames::action(CommandName::ToggleSubscript), InlineStyleFlag::Subscript },
        { CommandNames::action(CommandName::ToggleKbd), InlineStyleFlag::Kbd },
    };
    return toggles;
}

// Holds the conversions that need nothing but a kind. Headings and callouts are left out because
// they also depend on the command's tag, and are handled separately.
const QHash<QByteArray, BlockTarget::Kind>& conversions()
{
    static const QHash<QByteArray, BlockTarget::Kind> kinds {
        { CommandNames::action(CommandName::ConvertToParagraph), BlockTarget::Kind::Paragraph },
        { CommandNames::action(CommandName::ConvertToBulletList), BlockTarget::Kind::Bullet },
        { CommandNames::action(CommandName::ConvertToOrderedList), BlockTarget::Kind::Ordered },
        { CommandNames::action(CommandName::ConvertToTaskList), BlockTarget::Kind::Task },
        { CommandNames::action(CommandName::ConvertToQuote), BlockTarget::Kind::Quote },
        { CommandNames::action(CommandName::ConvertToCodeBlock), BlockTarget::Kind::Code },
    };
    return kinds;
}

// Read by validate only; performTable compares the commands itself, so a new table command must be
// added in both places.
const QList<QByteArray>& tableActions()
{
    static const QList<QByteArray> actions { CommandNames::action(CommandName::TableInsertRowBelow),
        CommandNames::action(CommandName::TableInsertRowAbove),
        CommandNames::action(CommandName::TableInsertColumnRight),
        CommandNames::action(CommandName::TableInsertColumnLeft),
        CommandNames::action(CommandName::TableDeleteRow),
        CommandNames::action(CommandName::TableDeleteColumn),
        CommandNames::action(CommandName::TableDeleteTable),
        CommandNames::action(CommandName::TableAlignLeft),
        CommandNames::action(CommandName::TableAlignCenter),
        CommandNames::action(CommandName::TableAlignRight) };
    return actions;
}

// Like the table actions, this list serves validate alone, and performBlock must have a branch for
// each entry.
const QList<QByteArray>& blockActions()
{
    static const QList<QByteArray> actions { CommandNames::action(CommandName::ConvertToHeading),
        CommandNames::action(CommandName::ConvertToCallout),
        CommandNames::action(CommandName::IndentBlock),
        CommandNames::action(CommandName::OutdentBlock),
        CommandNames::action(CommandName::MoveBlockUp),
        CommandNames::action(CommandName::MoveBlockDown),
        CommandNames::action(CommandName::InsertDividerBlock),
        CommandNames::action(CommandName::InsertMathBlock),
        CommandNames::action(CommandName::InsertMermaidBlock),
        CommandNames::action(CommandName::InsertTableBlock),
        CommandNames::action(CommandName::ToggleTaskChecked) };
    return actions;
}

// The added style never holds subscript and superscript together.
InlineStyle adding(InlineStyle style, InlineStyleFlag bit)
{
    // The new bit wins over its opposite: adding subscript to bold superscript gives bold
    // subscript. Taking a style away needs no such step, so callers just mask the bit out.
    style |= bit;
    if (bit == InlineStyleFlag::Subscript)
        style &= ~InlineStyle(InlineStyleFlag::Superscript);
    if (bit == InlineStyleFlag::Superscript)
        style &= ~InlineStyle(InlineStyleFlag::Subscript);
    return style;
}

InlineStyle styleOf(const std::optional<AttributeValue>& value)
{
    // A missing attribute or one that is not a number counts as no style, so callers need not tell
    // unstyled text apart.
    return value && (value->isInteger() || value->isDouble())
        ? InlineStyle::fromInt(int(value->toDouble()))
        : InlineStyle();
}

const QStringList kMermaidStarter { QStringLiteral("flowchart TD"),
    QStringLiteral("  A[Start] --> B{OK?}"), QStringLiteral("  B -- Yes --> C[Done]"),
    QStringLiteral("  B -- No --> A") };

} // namespace

FormatCommands::FormatCommands(MarkdownTextView& view)
    : m_view(view)
{ }

bool FormatCommands::isInTable() const
{
    // The length is tested first, so that no paragraph is looked up in an empty text.
    return m_view.textStorage().length() > 0
        && m_view.doc().para(m_view.selectedRange().location).info->leaf().is<Leaf::Cell>();
}

// With a caret the text stays as it is and only the style for the next typed characters flips.
// With a selection, the style is removed if all of it already has it and added everywhere
// otherwise, so a mixed selection first becomes uniform.
void FormatCommands::toggleInline(InlineStyleFlag bit)
{
    const TextRange selection = m_view.selectedRange();
    if (selection.isEmpty()) {
        if (m_view.textStorage().length() == 0
            || !ViewText::isFormattable(*m_view.doc().para(selection.location).info)) {
            QApplication::beep();
            return;
        }
        const InlineStyle style = m_view.typingStyle().stateAt(m_view.selectedRange()).style;
        // The override belongs to this caret location and starts from the style in effect there,
        // so the other bits survive the toggle.
        m_view.typingStyle().setOverride(TypingStyle::Override { selection.location,
            style.testFlag(bit) ? style & ~InlineStyle(bit) : adding(style, bit) });
        return;
    }
    const std::vector<TextRange> ranges = m_view.formattableRanges(selection);
    // A selection may hold nothing that can take inline styles; the beep also keeps an empty list
    // away from changeInline, which reads its first and last range.
    if (ranges.empty()) {
        QApplication::beep();
        return;
    }
    const AttributedString& text = m_view.textStorage().text();
    bool everywhere = true;
    for (const TextRange range : ranges) {
        text.enumerateAttribute(kInlineAttribute, range,
            [&](const std::optional<AttributeValue>& value, TextRange, bool& stop) {
                // Each run overwrites the flag, so the scan has to stop at the first run without
                // the style. With "ab" bold and "cd" plain the flag ends as false, and both become
                // bold; the next toggle finds it true and clears both.
                everywhere = styleOf(value).testFlag(bit);
                stop = !everywhere;
            });
        // Without leaving this loop too, a later range that has the style would set the flag back
        // to true.
        if (!everywhere)
            break;
    }
    m_view.edits().changeInline(ranges, [&](TextStorage& storage, TextRange range) {
        // The runs are collected before anything is written, because changing the attribute while
        // enumerating it would alter the very runs being walked. Each run keeps its own other
        // styles.
        std::vector<std::pair<TextRange, InlineStyle>> runs;
        storage.text().enumerateAttribute(kInlineAttribute, range,
            [&](const std::optional<AttributeValue>& value, TextRange run, bool&) {
                const InlineStyle style = styleOf(value);
                runs.emplace_back(run, everywhere ? style & ~InlineStyle(bit) : adding(style, bit));
            });
        for (const auto& [run, style] : runs) {
            // An empty style is stored as no attribute at all rather than as zero, so text whose
            // last style is removed looks the same as text that never had one.
            if (style)
                storage.addAttribute(kInlineAttribute, AttributeValue(style.toInt()), run);
            else
                storage.removeAttribute(kInlineAttribute, run);
        }
    });
}

// Clears links and their titles along with the styles, over the formattable parts of the
// selection. With nothing to clear it returns silently, where toggleInline would beep.
void FormatCommands::clearInlineFormatting()
{
    const std::vector<TextRange> ranges = m_view.formattableRanges(m_view.selectedRange());
    if (ranges.empty())
        return;
    m_view.edits().changeInline(ranges, [](TextStorage& storage, TextRange range) {
        for (const QString& key : { kInlineAttribute, kLinkAttribute, kLinkTitleAttribute })
            storage.removeAttribute(key, range);
    });
}

std::optional<CommandState> FormatCommands::validate(const Command& command) const
{
    // The paragraph at the selection's start alone decides; none in an empty text.
    const BlockInfoPtr info = m_view.textStorage().length() == 0
        ? BlockInfoPtr()
        : m_view.doc().para(m_view.selectedRange().location).info;
    const bool formattable = info && ViewText::isFormattable(*info);
    // The check mark comes from the same typing style state that toggleInline starts from at a
    // caret, so a pending override shows in the menu as well.
    if (const auto bit = inlineToggles().find(command.action); bit != inlineToggles().end())
        return CommandState { formattable,
            m_view.typingStyle().stateAt(m_view.selectedRange()).style.testFlag(*bit) };
    if (command.is(CommandName::ClearInlineFormatting) || command.is(CommandName::RemoveLink))
        return CommandState { formattable, false };
    if (command.is(CommandName::EditLink)) // beeps where no link can go
        return CommandState { true, false };
    if (command.is(CommandName::ConvertToHeading)) {
        // One command serves all heading levels, told apart by the tag: in a level 2 heading only
        // the item with tag 2 is checked.
        const auto* heading = info ? info->leaf().as<Leaf::Heading>() : nullptr;
        return CommandState { true, heading && heading->level == command.tag };
    }
    if (command.is(CommandName::ConvertToParagraph)) {
        // Only a paragraph outside any container is checked; one with a chain around it can still
        // be converted.
        const bool plain = info && info->leaf().is<Leaf::Paragraph>() && info->chain().isEmpty();
        return CommandState { true, plain };
    }
    if (tableActions().contains(command.action))
        return CommandState { isInTable(), false };
    // ConvertToParagraph is also among the conversions, so its own branch above has to come first
    // or its check mark would be lost.
    if (conversions().contains(command.action) || blockActions().contains(command.action))
        return CommandState { true, false };
    return std::nullopt;
}

bool FormatCommands::perform(const Command& command)
{
    // Each step returns false without acting on a command it does not know, so the chain stops at
    // the first one that does. True means the command was recognised, even if it only beeped.
    return performInline(command) || performBlock(command) || performTable(command);
}

bool FormatCommands::performInline(const Command& command)
{
    if (const auto bit = inlineToggles().find(command.action); bit != inlineToggles().end())
        toggleInline(*bit);
    else if (command.is(CommandName::ClearInlineFormatting))
        clearInlineFormatting();
    else if (command.is(CommandName::RemoveLink))
        m_view.links().removeAtSelection();
    else if (command.is(CommandName::EditLink))
        m_view.links().edit();
    else
        return false;
    return true;
}

bool FormatCommands::performBlock(const Command& command)
{
    const TextRange selection = m_view.selectedRange();
    const int caret = selection.location;
    // The conversions take the whole selection, while the inserting commands and the task toggle
    // below work from its start alone.
    if (const auto kind = conversions().find(command.action); kind != conversions().end()) {
        m_view.edits().applyEditOrMove(
            EditorOps::convert(m_view.doc(), selection, BlockTarget::of(*kind)));
    } else if (command.is(CommandName::ConvertToHeading)) {
        // A tag of zero or less, as from a command that names no level, makes a level 1 heading.
        m_view.edits().applyEditOrMove(EditorOps::convert(
            m_view.doc(), selection, BlockTarget::heading(command.tag > 0 ? command.tag : 1)));
    } else if (command.is(CommandName::ConvertToCallout)) {
        // The tag is used as an array index, so it is held between 0 and 4: a tag of 7 picks the
        // last of these kinds and -1 the first.
        const auto index = std::size_t(std::clamp(command.tag, 0, 4));
        m_view.edits().applyEditOrMove(EditorOps::convert(
            m_view.doc(), selection, BlockTarget::callout(kAllCalloutKinds[index])));
    } else if (command.is(CommandName::IndentBlock)) {
        m_view.insertTab();
    } else if (command.is(CommandName::OutdentBlock)) {
        m_view.insertBacktab();
    } else if (command.is(CommandName::MoveBlockUp) || command.is(CommandName::MoveBlockDown)) {
        // A block that cannot move yields a Noop, which beeps here; the surrounding commands use
        // applyEditOrMove and stay silent.
        m_view.edits().applyOrBeep(
            EditorOps::moveBlock(m_view.doc(), selection, command.is(CommandName::MoveBlockDown)));
    } else if (command.is(CommandName::InsertDividerBlock)) {
        m_view.edits().applyEditOrMove(EditorOps::insertDivider(m_view.doc(), caret));
    } else if (command.is(CommandName::InsertMathBlock)) {
        m_view.edits().applyEditOrMove(EditorOps::insertMath(m_view.doc(), caret));
    } else if (command.is(CommandName::InsertMermaidBlock)) {
        // The last argument is the length of the starter text with its line feeds: 12 + 21 + 22 +
        // 15 characters and 3 separators make 73. Computing it from the list keeps it right when
        // the starter changes.
        m_view.edits().applyEditOrMove(EditorOps::insertCode(m_view.doc(), caret,
            QStringLiteral("mermaid"), kMermaidStarter, int(kMermaidStarter.join(u'\n').size())));
    } else if (command.is(CommandName::InsertTableBlock)) {
        m_view.edits().applyEditOrMove(EditorOps::insertTable(m_view.doc(), caret, 3, 3));
    } else if (command.is(CommandName::ToggleTaskChecked)) {
        m_view.edits().applyEditOrMove(EditorOps::toggleTask(m_view.doc(), caret));
    } else {
        return false;
    }
    return true;
}

bool FormatCommands::performTable(const Command& command)
{
    const int caret = m_view.selectedRange().location;
    if (command.is(CommandName::TableInsertRowBelow)
        || command.is(CommandName::TableInsertRowAbove)) {
        const auto context = EditorOps::tableContext(m_view.doc(), caret);
        // Outside a table there is no row to count from. The command is still one of ours, so it
        // beeps and reports true instead of being passed on.
        if (!context) {
            QApplication::beep();
            return true;
        }
        // The index is where the new row will stand. From row 3, below gives 4 and above gives 3.
        // From row 0 both give 1, so the first row of the table stays first.
        const int index = command.is(CommandName::TableInsertRowBelow) ? context->row + 1
                                                                       : std::max(context->row, 1);
        // The caret's column goes along with the new row's index.
        TableCells(m_view).addRow(*context, index, context->col);
    } else if (command.is(CommandName::TableInsertColumnRight)
        || command.is(CommandName::TableInsertColumnLeft)) {
        // This and the remaining table commands do not look up the context first; they pass the
        // caret to the operation and beep when it answers with a Noop.
        m_view.edits().applyOrBeep(EditorOps::tableAddColumn(m_view.doc(), caret,
            command.is(CommandName::TableInsertColumnRight) ? EditorOps::Side::Right
                                                            : EditorOps::Side::Left));
    } else if (command.is(CommandName::TableDeleteRow)) {
        m_view.edits().applyOrBeep(EditorOps::tableDeleteRow(m_view.doc(), caret));
    } else if (command.is(CommandName::TableDeleteColumn)) {
        m_view.edits().applyOrBeep(EditorOps::tableDeleteColumn(m_view.doc(), caret));
    } else if (command.is(CommandName::TableDeleteTable)) {
        m_view.edits().applyOrBeep(EditorOps::tableDelete(m_view.doc(), caret));
    } else if (command.is(CommandName::TableAlignLeft)) {
        m_view.edits().applyOrBeep(
            EditorOps::tableSetAlignment(m_view.doc(), caret, ColumnAlign::Left));
    } else if (command.is(CommandName::TableAlignCenter)) {
        m_view.edits().applyOrBeep(
            EditorOps::tableSetAlignment(m_view.doc(), caret, ColumnAlign::Center));
    } else if (command.is(CommandName::TableAlignRight)) {
        m_view.edits().applyOrBeep(
            EditorOps::tableSetAlignment(m_view.doc(), caret, ColumnAlign::Right));
    } else {
        // Last in the chain of perform, so false here means that no part of this class knows the
        // command.
        return false;
    }
    return true;
}

} // namespace wendroft
