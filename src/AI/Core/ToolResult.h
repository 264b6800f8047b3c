#pragma once

#include "AI/Core/DiffPreview.h"
#include "AI/Core/OpenTarget.h"

#include <QString>

#include <optional>

namespace wendroft {

// The outcome of one tool call: the text for the model and the short fields of its card.
struct ToolResult
{
    QString text; // the tool message for the model
    std::optional<QString> detail; // a localized line for the card
    std::optional<DiffPreview> diff;
    std::optional<OpenTarget> target;
    bool isError = false;
    bool isDeclined = false; // the user refused a confirmation (with isError)
    std::optional<QString> reason; // why it failed, for the card's tool tip

    // The result when the user declines a confirmation; `text` explains it to the model.
    static ToolResult declined(const QString& text);

    friend bool operator==(const ToolResult&, const ToolResult&) = default;
};

} // namespace wendroft
