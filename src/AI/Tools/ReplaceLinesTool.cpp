/*
 * Swaps an inclusive range of lines for new Markdown, or removes the range when the new text has
 * no lines. perform() reads the document, lets MarkdownText::replaceLines build the result, and
 * passes it on to ToolSupport::writeAndConfirm together with the document as read and the changed
 * range. The range is not checked in this code beyond fitting it into an int: an error from
 * replaceLines becomes the tool's error, and nothing is written then.
 */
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

const QString kLinesRequired = u"start_line and end_line are required."_s;

int clampedLine(qint64 line)
{
    return int(std::clamp<qint64>(line, INT_MIN, INT_MAX));
}

} // namespace

ToolDefinition ReplaceLinesTool::schema()
{
    using namespace ToolSupport::SchemaTypes;
    using Given = ToolDefinition::Given;
    ToolDefinition definition = ToolDefinition::make(u"replace_lines"_s,
        u"Replace lines start_line..end_line (inclusive) with new_text; an empty new_text "
        u"deletes those lines. Use it right after read_file when you know the exact line "
        u"range, e.g. to rewrite a paragraph, a list or a table."_s,
        {
            { u"start_line"_s, kInteger, u"First line to replace (1-based)."_s, Given::Present,
                kLinesRequired },
            { u"end_line"_s, kInteger, u"Last line to replace, inclusive."_s, Given::Present,
                kLinesRequired },
            { u"new_text"_s, kString, u"Replacement Markdown. Empty = delete the lines."_s,
                Given::Present,
                u"new_text is required. Pass an empty string to delete the lines."_s },
            { u"path"_s, kString, kDocumentPath },
        },
        { u"start_line"_s, u"end_line"_s, u"new_text"_s });
    definition.firstCheck = ToolDefinition::FirstCheck::Document;
    return definition;
}

ToolSummary ReplaceLinesTool::summary(const ToolArgs& args) const
{
    const QString name = ToolSupport::displayName(args.nonEmptyString(u"path"_s));
    return { u"pencil"_s,
        ToolSupport::lineRangeTitle(
            args, name, u"ai.tool.replace"_s, u"ai.tool.replaceLine"_s, u"ai.tool.replaceLines"_s),
        std::nullopt };
}

QCoro::Task<std::expected<ToolResult, ToolError>> ReplaceLinesTool::perform(
    ToolArgs args, AgentEnvironment& env, CancellationToken) const
{
    const std::optional<QString> path = args.nonEmptyString(u"path"_s);
    const auto document = env.read(path);
    if (!document)
        co_return std::unexpected(document.error());
    // The schema marks both numbers as Given::Present, so 0 is only a fallback, and it is no valid
    // line in 1-based counting.
    const qint64 start = args.integer(u"start_line"_s).value_or(0);
    const qint64 end = args.integer(u"end_line"_s).value_or(0);
    const QString newText = args.text(u"new_text"_s).value_or(QString());

    const auto edit
        = MarkdownText::replaceLines(document->text, clampedLine(start), clampedLine(end), newText);
    if (!edit)
        co_return std::unexpected(ToolError(edit.error()));
    const QString message
        = (MarkdownText::splitLines(newText).isEmpty() ? u"deleted lines "_s : u"replaced lines "_s)
        + QString::number(start) + u"–"_s + QString::number(end);
    co_return ToolSupport::writeAndConfirm(
        env, path, *document, edit->text, { edit->firstLine, edit->lastLine }, message);
}

} // namespace wendroft
