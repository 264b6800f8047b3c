#include "AI/Tools/ReplaceSelectionTool.h"

#include "AI/Core/AgentEnvironment.h"
#include "AI/Tools/ToolSupport.h"
#include "Support/Localization.h"

namespace wendroft {

using namespace Qt::StringLiterals;

ToolSummary ReplaceSelectionTool::summary(const ToolArgs&) const
{
    return { u"text.cursor"_s, L(u"ai.tool.selection"_s), std::nullopt };
}

QCoro::Task<std::expected<ToolResult, ToolError>> ReplaceSelectionTool::run(
    ToolArgs args, AgentEnvironment& env, CancellationToken) const
{
    const std::optional<QString> markdown = args.text(u"markdown"_s);
    if (!markdown)
        co_return ToolSupport::failure(u"markdown is required."_s);
    const auto document = env.read(std::nullopt);
    if (!document)
        co_return std::unexpected(document.error());
    const auto receipt = env.replaceSelection(*markdown);
    if (!receipt)
        co_return std::unexpected(receipt.error());
    ToolResult result = ToolSupport::feedback(
        document->text, *receipt, std::nullopt, u"replaced the selection"_s);
    result.text += u"\nCall read_file if you need to see the result."_s;
    co_return result;
}

} // namespace wendroft
