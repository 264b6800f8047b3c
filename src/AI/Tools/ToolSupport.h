#pragma once

#include "AI/Core/AgentEnvironment.h"
#include "AI/Core/LineRange.h"
#include "AI/Core/ToolResult.h"

#include <QString>

#include <optional>

namespace wendroft {

// What the tools hand back: card names, the cap on a tool's text and the confirmation of an edit.
namespace ToolSupport {

inline constexpr qsizetype kMaxOutputLength = 30000; // characters of one tool message

// The document a call concerns, for card titles: the file name, or the current document.
QString displayName(const std::optional<QString>& path);
// The text cut to kMaxOutputLength characters, with a note naming the limit and the hint.
QString clamp(const QString& text, const QString& hint);
// The confirmation of an edit for the model: what was done, the focused lines as they now read,
// the new line count and a warning for a fence the edit left open; with the card's diff.
ToolResult feedback(const QString& old, const AgentWriteReceipt& receipt,
    std::optional<LineRange> focus, const QString& message);

} // namespace ToolSupport
} // namespace wendroft
