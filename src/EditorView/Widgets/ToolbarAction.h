#pragma once

#include "BlockModel/InlineStyle.h"

#include <QString>

#include <array>
#include <optional>

namespace wendroft {

// The floating toolbar's action buttons, in their order on the bar.
enum class ToolbarAction { Bold, Italic, Underline, Strike, Code, Highlight, Link, Assistant };

inline constexpr std::array<ToolbarAction, 8> kAllToolbarActions { ToolbarAction::Bold,
    ToolbarAction::Italic, ToolbarAction::Underline, ToolbarAction::Strike, ToolbarAction::Code,
    ToolbarAction::Highlight, ToolbarAction::Link, ToolbarAction::Assistant };

// "Label  shortcut": the localized title, two spaces and the main menu's key (shown only; the
// menu owns the key); the assistant's title alone.
QString tooltip(ToolbarAction action);
QString symbolName(ToolbarAction action);
// The inline style an action toggles; none for the link and the assistant.
std::optional<InlineStyleFlag> styleFlag(ToolbarAction action);

} // namespace wendroft
