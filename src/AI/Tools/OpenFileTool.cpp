/*
 * Shows a document in the editor, scrolled to a line if one was asked for. perform() first has
 * shownLine() bring the asked line into the document's range, then opens the document, and words
 * its reply by comparing the asked line with the one used. Without a `line` argument the document
 * is not read here at all.
 */
#include "AI/Tools/OpenFileTool.h"

#include "AI/Core/AgentEnvironment.h"
#include "AI/Core/MarkdownText.h"
#include "AI/Tools/ToolSupport.h"
#include "Support/Localization.h"

#include <algorithm>
#include <limits>

namespace wendroft {

using namespace Qt::StringLiterals;

ToolDefinition OpenFileTool::schema()
{
    using namespace ToolSupport::SchemaTypes;
    return ToolDefinition::make(u"open_file"_s,
        u"Open a document in the editor (and optionally scroll to a line) so the user can see "
        u"it. Opening is not needed before reading or editing."_s,
        {
            { u"path"_s, kString, u"Document path relative to the workspace root."_s },
            { u"line"_s, kInteger, u"Line to scroll to (1-based)."_s },
        },
        { u"path"_s });
}

ToolSummary OpenFileTool::summary(const ToolArgs& args) const
{
    return { u"arrow.up.right.square"_s,
        L(u"ai.tool.open"_s).arg(ToolSupport::displayName(args.nonEmptyString(u"path"_s))),
        std::nullopt };
}

// Limits the asked line to 1 up to the line count: in a 10-line document 50 becomes 10 and 0
// becomes 1. A document with no lines is treated as having one, because std::clamp needs a lower
// bound that is not above the upper one. If the read fails, the int maximum is the upper bound,
// which keeps the cast in range.
int OpenFileTool::shownLine(qint64 asked, const QString& path, const AgentEnvironment& env)
{
    // An unreadable document fails in open() with its own message; the line then does not matter.
    const auto document = env.read(path);
    const qint64 last = document ? std::max<qint64>(MarkdownText::Lines(document->text).count(), 1)
                                 : std::numeric_limits<int>::max();
    return int(std::clamp<qint64>(asked, 1, last));
}

QCoro::Task<std::expected<ToolResult, ToolError>> OpenFileTool::perform(
    ToolArgs args, AgentEnvironment& env, CancellationToken) const
{
    const QString path = args.nonEmptyString(u"path"_s).value_or(QString());
    const std::optional<qint64> asked = args.integer(u"line"_s);
    const std::optional<int> line
        = asked ? std::optional(shownLine(*asked, path, env)) : std::nullopt;
    if (auto opened = env.open(path, line); !opened)
        co_return std::unexpected(opened.error());
    ToolResult result;
    result.text
        = u"OK: opened "_s + path + (line ? u" at line "_s + QString::number(*line) : QString());
    // `line` is set whenever `asked` is, so reading it here is valid. A difference means the line
    // was moved, and the reply says so to keep the model's line numbers right.
    if (asked && *asked > *line) {
        result.text += u" (line "_s + QString::number(*asked) + u" is past the end; line "_s
            + QString::number(*line) + u" is the last)"_s;
    } else if (asked && *asked < *line) {
        result.text += u" (lines start at 1)"_s;
    }
    result.text += u"."_s;
    result.target = OpenTarget { path, line };
    co_return result;
}

} // namespace wendroft
