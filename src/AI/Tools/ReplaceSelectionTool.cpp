/*
 * Puts Markdown in place of the editor's selection. Unlike a tool that takes a path, it works
 * through the environment's replaceSelection(), which performs the edit and returns a receipt.
 * perform() reads the document first, then replaces, then builds the reply from the old text and
 * the receipt, so these steps cannot change places.
 */
#include "AI/Tools/ReplaceSelectionTool.h"

#include "AI/Core/AgentEnvironment.h"
#include "AI/Tools/ToolSupport.h"
#include "Support/Localization.h"

namespace wendroft {

using namespace Qt::StringLiterals;

ToolDefinition ReplaceSelectionTool::schema()
{
    using namespace ToolSupport::SchemaTypes;
    using Given = ToolDefinition::Given;
    return ToolDefinition::make(u"replace_selection"_s,
        u"Replace the text the user currently has selected in the editor with Markdown (or "
        u"insert it at the cursor when nothing is selected). Use it when the user refers to "
        u"“this”, “the selection” or “selected text”. It replaces exactly the selected text "
        u"and nothing else, so write only the replacement: if the selection is a few words "
        u"inside a line or list item, pass just those words (no list marker, no neighbouring "
        u"lines), or they would end up duplicated."_s,
        { { u"markdown"_s, kString, u"The Markdown that replaces the selection."_s,
            Given::Present } },
        { u"markdown"_s });
}

ToolSummary ReplaceSelectionTool::summary(const ToolArgs&) const
{
    return { u"text.cursor"_s, L(u"ai.tool.selection"_s), std::nullopt };
}

QCoro::Task<std::expected<ToolResult, ToolError>> ReplaceSelectionTool::perform(
    ToolArgs args, AgentEnvironment& env, CancellationToken) const
{
    const QString markdown = args.text(u"markdown"_s).value_or(QString());
    // Read before the edit because feedback() below needs the earlier text. If this read fails,
    // the selection is left as it was.
    const auto document = env.read(std::nullopt);
    if (!document)
        co_return std::unexpected(document.error());
    const auto receipt = env.replaceSelection(markdown);
    if (!receipt)
        co_return std::unexpected(receipt.error());
    // No line range is passed, since this code knows only the replacement text and not where the
    // selection lies.
    ToolResult result = ToolSupport::feedback(
        document->text, *receipt, std::nullopt, u"replaced the selection"_s);
    // Sends the model to read_file for the new state, as line numbers it saw earlier may have
    // shifted.
    result.text += u"\nCall read_file if you need to see the result."_s;
    co_return result;
}

} // namespace wendroft
