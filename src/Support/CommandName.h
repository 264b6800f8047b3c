/*
 * Ties each command to the text that stands for it, in an enum and a table that must run in
 * parallel. A command's numeric value is its row, so going from command to text is a plain array
 * access, while the way back is a lookup by text. A check at build time walks the table and stops
 * the build when order, form or uniqueness is broken. Whoever adds a command has to touch the enum
 * and the table at the same position.
 */
#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <cstddef>
#include <optional>
#include <string_view>

namespace wendroft {

// Every command a menu item, a shortcut or a floating widget sends down the responder chain. The
// selector ("saveDocument:") is what travels in a Command and what each item keeps; it is written
// only in kCommandSelectors below, so a misspelt command fails to build.
enum class CommandName {
    // Application
    OrderFrontStandardAboutPanel,
    // The values are implied and count from 0, so this one is 1 and must stay the second row.
    // Giving an enumerator a value of its own would break the match with the table.
    CheckForUpdates,
    ShowPreferences,
    Terminate,
    // File
    NewDocument,
    // A command put in here moves every later one up by one, in the enum and in the table alike.
    // The numbers are therefore good only within one build; what is kept or passed on should be
    // the selector.
    NewTab,
    NewWindow,
    OpenDocument,
    OpenFolder,
    QuickOpen,
    OpenRecent,
    ClearRecent,
    // Apart from PerformClose below, with a selector of its own, so a responder can answer one and
    // not the other.
    CloseCurrentTab,
    PerformClose,
    SaveDocument,
    SaveDocumentAs,
    ExportHTML,
    ExportPDF,
    CancelExport,
    PrintDocument,
    RevealInFinder,
    // Edit
    Undo,
    Redo,
    Cut,
    Copy,
    Paste,
    PasteAsPlainText,
    PasteAsRichText,
    Delete,
    SelectAll,
    PerformTextFinderAction,
    // Inline format
    ToggleBold,
    ToggleItalic,
    ToggleUnderline,
    ToggleStrikethrough,
    ToggleInlineCode,
    ToggleHighlight,
    ToggleSuperscript,
    ToggleSubscript,
    ToggleKbd,
    EditLink,
    RemoveLink,
    ClearInlineFormatting,
    // Blocks
    ConvertToParagraph,
    // One command for headings: the selector has no level in it, so it does not by itself say
    // which one is meant.
    ConvertToHeading,
    ConvertToBulletList,
    ConvertToOrderedList,
    ConvertToTaskList,
    ConvertToQuote,
    ConvertToCodeBlock,
    ConvertToCallout,
    IndentBlock,
    OutdentBlock,
    MoveBlockUp,
    MoveBlockDown,
    ToggleTaskChecked,
    // Insert
    InsertDividerBlock,
    InsertTableBlock,
    InsertImage,
    InsertFootnote,
    InsertInlineMath,
    InsertMathBlock,
    InsertMermaidBlock,
    InsertDrawioBlock,
    EditDrawioBlock,
    // Table
    TableInsertRowAbove,
    TableInsertRowBelow,
    TableInsertColumnLeft,
    TableInsertColumnRight,
    TableDeleteRow,
    TableDeleteColumn,
    TableDeleteTable,
    TableAlignLeft,
    TableAlignCenter,
    TableAlignRight,
    // View
    ToggleSidebarPane,
    // The commands for the panes each have their own selector; none takes the pane as a part of
    // its text.
    ToggleOutlinePane,
    ToggleAssistantPane,
    ToggleSourceMode,
    ZoomInEditor,
    ZoomOutEditor,
    ZoomResetEditor,
    ToggleWideLayout,
    ToggleFullScreen,
    // Window
    PerformMiniaturize,
    // Not one of the editor's zoom commands above: "performZoom:" belongs to the window group,
    // "zoomInEditor:" and its neighbours to the view.
    PerformZoom,
    SelectPreviousTab,
    SelectNextTab,
    // As with headings, the selector is the same for every tab and does not hold the number.
    SelectTabByNumber,
    ArrangeInFront,
    SelectWindow,
    // Help
    OpenWelcome,
    // Assistant
    AskAssistant,
    // The last command, and tableIsComplete() names it to know where the enum ends. One added
    // after it has to take its place there.
    SendAssistantPrompt,
};

// One row of the table. The text is a view of a string literal, which lives as long as the
// program, so rows can be copied and their text handed out freely.
struct CommandSelector
{
    // Repeats what the row's position already says, so that the check can compare the two.
    CommandName name;
    std::string_view selector;
};

// In the order of CommandName, one row each.
inline constexpr CommandSelector kCommandSelectors[] = {
    { CommandName::OrderFrontStandardAboutPanel, "orderFrontStandardAboutPanel:" },
    { CommandName::CheckForUpdates, "checkForUpdates:" },
    { CommandName::ShowPreferences, "showPreferences:" },
    { CommandName::Terminate, "terminate:" },
    { CommandName::NewDocument, "newDocument:" },
    { CommandName::NewTab, "newTab:" },
    { CommandName::NewWindow, "newWindow:" },
    { CommandName::OpenDocument, "openDocument:" },
    { CommandName::OpenFolder, "openFolder:" },
    { CommandName::QuickOpen, "quickOpen:" },
    { CommandName::OpenRecent, "openRecent:" },
    { CommandName::ClearRecent, "clearRecent:" },
    { CommandName::CloseCurrentTab, "closeCurrentTab:" },
    { CommandName::PerformClose, "performClose:" },
    { CommandName::SaveDocument, "saveDocument:" },
    { CommandName::SaveDocumentAs, "saveDocumentAs:" },
    { CommandName::ExportHTML, "exportHTML:" },
    { CommandName::ExportPDF, "exportPDF:" },
    { CommandName::CancelExport, "cancelExport:" },
    { CommandName::PrintDocument, "printDocument:" },
    { CommandName::RevealInFinder, "revealInFinder:" },
    { CommandName::Undo, "undo:" },
    { CommandName::Redo, "redo:" },
    { CommandName::Cut, "cut:" },
    { CommandName::Copy, "copy:" },
    { CommandName::Paste, "paste:" },
    { CommandName::PasteAsPlainText, "pasteAsPlainText:" },
    { CommandName::PasteAsRichText, "pasteAsRichText:" },
    { CommandName::Delete, "delete:" },
    { CommandName::SelectAll, "selectAll:" },
    { CommandName::PerformTextFinderAction, "performTextFinderAction:" },
    { CommandName::ToggleBold, "toggleBold:" },
    { CommandName::ToggleItalic, "toggleItalic:" },
    { CommandName::ToggleUnderline, "toggleUnderline:" },
    { CommandName::ToggleStrikethrough, "toggleStrikethrough:" },
    { CommandName::ToggleInlineCode, "toggleInlineCode:" },
    { CommandName::ToggleHighlight, "toggleHighlight:" },
    { CommandName::ToggleSuperscript, "toggleSuperscript:" },
    { CommandName::ToggleSubscript, "toggleSubscript:" },
    { CommandName::ToggleKbd, "toggleKbd:" },
    { CommandName::EditLink, "editLink:" },
    { CommandName::RemoveLink, "removeLink:" },
    { CommandName::ClearInlineFormatting, "clearInlineFormatting:" },
    { CommandName::ConvertToParagraph, "convertToParagraph:" },
    { CommandName::ConvertToHeading, "convertToHeading:" },
    { CommandName::ConvertToBulletList, "convertToBulletList:" },
    { CommandName::ConvertToOrderedList, "convertToOrderedList:" },
    { CommandName::ConvertToTaskList, "convertToTaskList:" },
    { CommandName::ConvertToQuote, "convertToQuote:" },
    { CommandName::ConvertToCodeBlock, "convertToCodeBlock:" },
    { CommandName::ConvertToCallout, "convertToCallout:" },
    { CommandName::IndentBlock, "indentBlock:" },
    { CommandName::OutdentBlock, "outdentBlock:" },
    { CommandName::MoveBlockUp, "moveBlockUp:" },
    { CommandName::MoveBlockDown, "moveBlockDown:" },
    { CommandName::ToggleTaskChecked, "toggleTaskChecked:" },
    { CommandName::InsertDividerBlock, "insertDividerBlock:" },
    { CommandName::InsertTableBlock, "insertTableBlock:" },
    { CommandName::InsertImage, "insertImage:" },
    { CommandName::InsertFootnote, "insertFootnote:" },
    { CommandName::InsertInlineMath, "insertInlineMath:" },
    { CommandName::InsertMathBlock, "insertMathBlock:" },
    { CommandName::InsertMermaidBlock, "insertMermaidBlock:" },
    { CommandName::InsertDrawioBlock, "insertDrawioBlock:" },
    { CommandName::EditDrawioBlock, "editDrawioBlock:" },
    { CommandName::TableInsertRowAbove, "tableInsertRowAbove:" },
    { CommandName::TableInsertRowBelow, "tableInsertRowBelow:" },
    { CommandName::TableInsertColumnLeft, "tableInsertColumnLeft:" },
    { CommandName::TableInsertColumnRight, "tableInsertColumnRight:" },
    { CommandName::TableDeleteRow, "tableDeleteRow:" },
    { CommandName::TableDeleteColumn, "tableDeleteColumn:" },
    { CommandName::TableDeleteTable, "tableDeleteTable:" },
    { CommandName::TableAlignLeft, "tableAlignLeft:" },
    { CommandName::TableAlignCenter, "tableAlignCenter:" },
    { CommandName::TableAlignRight, "tableAlignRight:" },
    { CommandName::ToggleSidebarPane, "toggleSidebarPane:" },
    { CommandName::ToggleOutlinePane, "toggleOutlinePane:" },
    { CommandName::ToggleAssistantPane, "toggleAssistantPane:" },
    { CommandName::ToggleSourceMode, "toggleSourceMode:" },
    { CommandName::ZoomInEditor, "zoomInEditor:" },
    { CommandName::ZoomOutEditor, "zoomOutEditor:" },
    { CommandName::ZoomResetEditor, "zoomResetEditor:" },
    { CommandName::ToggleWideLayout, "toggleWideLayout:" },
    { CommandName::ToggleFullScreen, "toggleFullScreen:" },
    { CommandName::PerformMiniaturize, "performMiniaturize:" },
    { CommandName::PerformZoom, "performZoom:" },
    { CommandName::SelectPreviousTab, "selectPreviousTab:" },
    { CommandName::SelectNextTab, "selectNextTab:" },
    { CommandName::SelectTabByNumber, "selectTabByNumber:" },
    { CommandName::ArrangeInFront, "arrangeInFront:" },
    { CommandName::SelectWindow, "selectWindow:" },
    { CommandName::OpenWelcome, "openWelcome:" },
    { CommandName::AskAssistant, "askAssistant:" },
    { CommandName::SendAssistantPrompt, "sendAssistantPrompt:" },
};

// Counted from the rows, 94 at present, and so it follows the table without being edited.
inline constexpr std::size_t kCommandCount = std::size(kCommandSelectors);

namespace CommandNames {

// Runs in the compiler, through the static_assert below, and costs nothing when the program runs.
// It covers order and form, but does not compare the spelling of an enumerator with its selector;
// that pairing is kept by hand.
constexpr bool tableIsComplete()
{
    for (std::size_t i = 0; i < kCommandCount; ++i) {
        const std::string_view selector = kCommandSelectors[i].selector;
        // If the row of NewTab (value 5) were left out, NewWindow (value 6) would stand at index 5
        // and the build would stop here. The length of at least 2 rules out a lone colon.
        if (std::size_t(kCommandSelectors[i].name) != i || selector.size() < 2
            || selector.back() != ':')
            return false;
        // Compares with the earlier rows only, which covers each pair once. Two commands with one
        // selector could not be told apart by named(), whose hash would keep just the later row.
        for (std::size_t j = 0; j < i; ++j) {
            if (kCommandSelectors[j].selector == selector)
                return false;
        }
    }
    // Catches rows missing at the end, which the loop cannot see because it stops with the table:
    // 93 + 1 must equal 94.
    return std::size_t(CommandName::SendAssistantPrompt) + 1 == kCommandCount;
}
static_assert(tableIsComplete(), "one row per CommandName, in its order, each selector its own");

constexpr std::string_view selector(CommandName name)
{
    // No search and no range check: the index is right because the assertion above holds, and name
    // must be one of the enumerators, not a number cast to the type.
    return kCommandSelectors[std::size_t(name)].selector;
}

// The selector as a Command carries it, sharing the table's characters.
inline QByteArray action(CommandName name)
{
    // The size leaves out the literal's closing zero, so "undo:" gives 5 bytes.
    const std::string_view text = selector(name);
    // Nothing is copied or allocated here. That is sound only because the characters are literals;
    // text with a shorter life would leave the array pointing at nothing.
    return QByteArray::fromRawData(text.data(), qsizetype(text.size()));
}

// The command a selector names; none for one no responder knows.
std::optional<CommandName> named(QByteArrayView selector);

} // namespace CommandNames
} // namespace wendroft
