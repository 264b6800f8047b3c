/*
 * Adds new Markdown to a document behind a chosen line. schema() tells the model how to call the
 * tool, and summary() builds the title of a call. perform() reads the document, lets
 * MarkdownText::insert build the new text in memory, and hands that text, the document as read and
 * the changed line range to ToolSupport::writeAndConfirm. A failed read or insert ends the call
 * before that last step.
 */
#include "AI/Tools/InsertLinesTool.h"

#include "AI/Core/AgentEnvironment.h"
#include "AI/Core/MarkdownText.h"
#include "AI/Tools/ToolSupport.h"
#include "Support/Localization.h"

#include <algorithm>
#include <climits>

namespace wendroft {

using namespace Qt::StringLiterals;

ToolDefinition InsertLinesTool::schema()
{
    using namespace ToolSupport::SchemaTypes;
    using Given = ToolDefinition::Given;
    ToolDefinition definition = ToolDefinition::make(u"insert_lines"_s,
        u"Insert Markdown after a given line. after_line=0 inserts at the very beginning; omit "
        u"it (or use a number past the end) to append at the end. Blank lines between blocks "
        u"are added automatically, so just write the new blocks."_s,
        {
            { u"text"_s, kString, u"The Markdown to insert."_s, Given::NonEmpty },
            { u"after_line"_s, kInteger,
                u"Insert after this line number (1-based). 0 = start of the document. "
                u"Default: end of the document."_s },
            { u"path"_s, kString, kDocumentPath },
        },
        { u"text"_s });
    definition.firstCheck = ToolDefinition::FirstCheck::Document;
    return definition;
}

ToolSummary InsertLinesTool::summary(const ToolArgs& args) const
{
    const QString name = ToolSupport::displayName(args.nonEmptyString(u"path"_s));
    return { u"text.insert"_s, L(u"ai.tool.insert"_s).arg(name), std::nullopt };
}

QCoro::Task<std::expected<ToolResult, ToolError>> InsertLinesTool::perform(
    ToolArgs args, AgentEnvironment& env, CancellationToken) const
{
    const std::optional<QString> path = args.nonEmptyString(u"path"_s);
    const auto document = env.read(path);
    if (!document)
        co_return std::unexpected(document.error());
    const QString text = args.text(u"text"_s).value_or(QString());
    const qint64 count = MarkdownText::Lines(document->text).count();
    const qint64 after = args.integer(u"after_line"_s).value_or(count);

    const auto edit = MarkdownText::insert(
        document->text, int(std::clamp<qint64>(after, INT_MIN, INT_MAX)), text);
    if (!edit)
        co_return std::unexpected(ToolError(edit.error()));
    const QString message = u"inserted "_s + QString::number(MarkdownText::splitLines(text).size())
        + u" line(s) after line "_s + QString::number(std::min(count, after));
    co_return ToolSupport::writeAndConfirm(
        env, path, *document, edit->text, { edit->firstLine, edit->lastLine }, message);
}

} // namespace wendroft
