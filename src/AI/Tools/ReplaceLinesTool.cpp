#include "AI/Tools/ReplaceLinesTool.h"

#include "AI/Core/AgentEnvironment.h"
#include "AI/Core/MarkdownText.h"
#include "AI/Tools/ToolSupport.h"
#include "Support/Localization.h"

#include <algorithm>
#include <climits>

namespace wendroft {

using namespace Qt::StringLiterals;

namespace {

int clampedLine(qint64 line)
{
    return int(std::clamp<qint64>(line, INT_MIN, INT_MAX));
}

} // namespace

ToolSummary ReplaceLinesTool::summary(const ToolArgs& args) const
{
    const QString name = ToolSupport::displayName(args.nonEmptyString(u"path"_s));
    return { u"pencil"_s,
        ToolSupport::lineRangeTitle(
            args, name, u"ai.tool.replace"_s, u"ai.tool.replaceLine"_s, u"ai.tool.replaceLines"_s),
        std::nullopt };
}

QCoro::Task<std::expected<ToolResult, ToolError>> ReplaceLinesTool::run(
    ToolArgs args, AgentEnvironment& env, CancellationToken) const
{
    const std::optional<QString> path = args.nonEmptyString(u"path"_s);
    const auto document = env.read(path);
    if (!document)
        co_return std::unexpected(document.error());
    const std::optional<qint64> start = args.integer(u"start_line"_s);
    const std::optional<qint64> end = args.integer(u"end_line"_s);
    if (!start || !end)
        co_return ToolSupport::failure(u"start_line and end_line are required."_s);
    const std::optional<QString> newText = args.text(u"new_text"_s);
    if (!newText) {
        co_return ToolSupport::failure(
            u"new_text is required. Pass an empty string to delete the lines."_s);
    }

    const auto edit = MarkdownText::replaceLines(
        document->text, clampedLine(*start), clampedLine(*end), *newText);
    if (!edit)
        co_return std::unexpected(ToolError(edit.error()));
    const QString message = (MarkdownText::splitLines(*newText).isEmpty() ? u"deleted lines "_s
                                                                          : u"replaced lines "_s)
        + QString::number(*start) + u"–"_s + QString::number(*end);
    co_return ToolSupport::writeAndConfirm(
        env, path, *document, edit->text, { edit->firstLine, edit->lastLine }, message);
}

} // namespace wendroft
