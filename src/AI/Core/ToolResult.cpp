/*
 * Builds the result of a refused confirmation, which counts both as an error and as declined.
 */
#include "AI/Core/ToolResult.h"

#include "Support/Localization.h"

namespace wendroft {

ToolResult ToolResult::declined(const QString& text)
{
    return ToolResult { text, L(QStringLiteral("ai.tool.declined")), std::nullopt, std::nullopt,
        true, true, std::nullopt };
}

} // namespace wendroft
