#pragma once

#include "AI/Core/AgentEnvironment.h"
#include "AI/Core/LineRange.h"
#include "AI/Core/ToolArgs.h"
#include "AI/Core/ToolError.h"
#include "AI/Core/ToolResult.h"

#include <QString>

#include <expected>
#include <optional>

namespace wendroft {

// What the tools hand back: card names, shared results and the confirmation of an edit. The cap on
// a tool's text is ToolOutput's.
namespace ToolSupport {

// The document a call concerns, for card titles: the file name, or the current document.
QString displayName(const std::optional<QString>& path);
// The confirmation of an edit for the model: what was done, the focused lines as they now read,
// the new line count and a warning for a fence the edit left open; with the card's diff.
ToolResult feedback(const QString& old, const AgentWriteReceipt& receipt,
    std::optional<LineRange> focus, const QString& message);

// A card title for a call on lines: with both "start_line" and "end_line" given as numbers, the
// text of lineKey (one line) or linesKey (a range), else of plainKey; the name comes first.
QString lineRangeTitle(const ToolArgs& args, const QString& name, const QString& plainKey,
    const QString& lineKey, const QString& linesKey);

// The success of an edit whose text equals the document's (canonically equivalent counts as
// equal): nothing was written.
ToolResult noChange();
bool isSameText(const QString& a, const QString& b);
// Writes an edit's whole new text to the document that was read, unless nothing changes, and
// confirms it with the changed lines from `focus.lower`. Write failures pass unchanged.
std::expected<ToolResult, ToolError> writeAndConfirm(AgentEnvironment& env,
    const std::optional<QString>& path, const AgentDocument& document, const QString& newText,
    LineRange focus, const QString& message);

// The names the tools' schemas are written with. The descriptions are the model's instructions:
// change them only on purpose.
namespace SchemaTypes {
inline const QString kString = QStringLiteral("string");
inline const QString kInteger = QStringLiteral("integer");
inline const QString kBoolean = QStringLiteral("boolean");
inline const QString kDocumentPath = QStringLiteral(
    "Document path relative to the workspace root. Omit for the document open in the editor.");
} // namespace SchemaTypes

// A tool's refusal with its message for the model.
std::unexpected<ToolError> failure(const QString& message);
// "1 line", "3 lines": the count and the noun, with an "s" unless the count is 1.
QString counted(qint64 count, QStringView noun);
// The card detail of a count: the key's format, singular form for 1, with the count.
QString countDetail(const QString& key, qint64 count);

} // namespace ToolSupport
} // namespace wendroft
