#include "AI/Tools/InsertLinesTool.h"

#include "AI/Core/AgentEnvironment.h"
#include "AI/Core/MarkdownText.h"
#include "AI/Tools/ToolSupport.h"
#include "Support/Localization.h"

#include <algorithm>
#include <climits>

namespace wendroft {

using namespace Qt::StringLiterals;

ToolSummary InsertLinesTool::summary(const ToolArgs& args) const
{
    const QString name = ToolSupport::displayName(args.nonEmptyString(u"path"_s));
    return { u"text.insert"_s, L(u"ai.tool.insert"_s).arg(name), std::nullopt };
}

QCoro::Task<std::expected<ToolResult, ToolError>> InsertLinesTool::run(
    ToolArgs args, AgentEnvironment& env, CancellationToken) const
{
    const std::optional<QString> path = args.nonEmptyString(u"path"_s);
    const auto document = env.read(path);
    if (!document)
        co_return std::unexpected(document.error());
    const std::optional<QString> text = args.text(u"text"_s);
    if (!text || text->isEmpty())
        co_return ToolSupport::failure(u"text is required."_s);
    const qint64 count = MarkdownText::Lines(document->text).count();
    const qint64 after = args.integer(u"after_line"_s).value_or(count);

    const auto edit = MarkdownText::insert(
        document->text, int(std::clamp<qint64>(after, INT_MIN, INT_MAX)), *text);
    if (!edit)
        co_return std::unexpected(ToolError(edit.error()));
    const QString message = u"inserted "_s + QString::number(MarkdownText::splitLines(*text).size())
        + u" line(s) after line "_s + QString::number(std::min(count, after));
    co_return ToolSupport::writeAndConfirm(
        env, path, *document, edit->text, { edit->firstLine, edit->lastLine }, message);
}

} // namespace wendroft
