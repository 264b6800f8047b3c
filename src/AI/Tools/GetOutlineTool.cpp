/*
 * Reports the headings of a document together with its path and line count. `perform` reads the
 * document, parses its headings and builds a one-line header followed by the outline, or by a note
 * when there are no headings.
 */
#include "AI/Tools/GetOutlineTool.h"

#include "AI/Core/AgentEnvironment.h"
#include "AI/Core/MarkdownText.h"
#include "AI/Core/ToolOutput.h"
#include "AI/Tools/ToolSupport.h"
#include "Support/Localization.h"

namespace wendroft {

using namespace Qt::StringLiterals;

ToolDefinition GetOutlineTool::schema()
{
    using namespace ToolSupport::SchemaTypes;
    // The list of required arguments is empty, so a call may leave out the path.
    return ToolDefinition::make(u"get_outline"_s,
        u"List the headings of a document with their line numbers. A cheap way to see the "
        u"structure of a long document before reading or editing one section."_s,
        { { u"path"_s, kString, kDocumentPath } }, {});
}

ToolSummary GetOutlineTool::summary(const ToolArgs& args) const
{
    const QString name = ToolSupport::displayName(args.nonEmptyString(u"path"_s));
    return { u"list.bullet.indent"_s, L(u"ai.tool.outline"_s).arg(name), std::nullopt };
}

QCoro::Task<std::expected<ToolResult, ToolError>> GetOutlineTool::perform(
    ToolArgs args, AgentEnvironment& env, CancellationToken) const
{
    // A missing path is passed on as an absent value, not as an empty string, which leaves the
    // choice of document to the environment.
    const auto document = env.read(args.nonEmptyString(u"path"_s));
    if (!document)
        co_return std::unexpected(document.error());
    const MarkdownText::Lines lines(document->text);
    const QList<MarkdownText::Heading> headings = MarkdownText::headings(lines.lines);
    // "lines" stays plural here, as the model has always read it.
    const QString header = u"File: "_s + document->path + u" — "_s + QString::number(lines.count())
        + u" lines, "_s + ToolSupport::counted(headings.size(), u"heading");
    ToolResult result;
    if (headings.isEmpty()) {
        result.text = header + u"\n(no headings)"_s;
    } else {
        result.text = header + u'\n'
            + ToolOutput::clamp(MarkdownText::outlineText(headings),
                u"Use read_file to look at specific ranges."_s);
    }
    // The count covers all headings, including those the clamp may have cut from the text.
    result.detail = ToolSupport::countDetail(u"ai.tool.outline.count"_s, headings.size());
    co_return result;
}

} // namespace wendroft
