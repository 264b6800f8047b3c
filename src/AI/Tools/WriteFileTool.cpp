/*
 * Writes a whole document for the model, either creating it or replacing its text. perform first
 * reads the target, and the outcome of that read decides the path: a readable document goes to
 * rewrite, a missing one with a given path goes to create, and any other read error is returned
 * with nothing written. Both branches write through the AgentEnvironment and build their answer
 * from the receipt it returns.
 */
#include "AI/Tools/WriteFileTool.h"

#include "AI/Core/AgentEnvironment.h"
#include "AI/Core/MarkdownText.h"
#include "AI/Tools/ToolSupport.h"
#include "Support/Localization.h"

namespace wendroft {

using namespace Qt::StringLiterals;

namespace {

constexpr int kDiffContext = 1;
constexpr int kMaxDiffLines = 60;

// ToolError holds one of several types, so get_if gives null for an error that is not a
// ToolFailure, and that counts as "not missing".
bool isNotFound(const ToolError& error)
{
    const auto* failure = std::get_if<ToolFailure>(&error);
    return failure && failure->kind == ToolFailure::Kind::NotFound;
}

std::expected<ToolResult, ToolError> create(
    AgentEnvironment& env, const QString& path, const QString& content)
{
    const auto receipt = env.write(AgentWrite { path, content, std::nullopt, true });
    if (!receipt)
        return std::unexpected(receipt.error());
    // The line count and the diff use the receipt's text, so the answer reports what the
    // environment says was written rather than what was asked for.
    const qint64 lines = MarkdownText::Lines(receipt->text).count();
    ToolResult result;
    // "lines" stays plural for the model; the card uses the singular form.
    result.text = u"OK: created "_s + receipt->path + u" with "_s + QString::number(lines)
        + u" lines and opened it in the editor."_s;
    result.detail = ToolSupport::countDetail(u"ai.tool.write.created"_s, lines);
    // The old side is an empty string, so the whole new document shows as added, up to the line
    // limit.
    result.diff = MarkdownText::diff(QString(), receipt->text, kDiffContext, kMaxDiffLines);
    result.target = OpenTarget { receipt->path, 1 };
    return result;
}

std::expected<ToolResult, ToolError> rewrite(AgentEnvironment& env,
    const std::optional<QString>& path, const AgentDocument& document, const QString& content)
{
    // Equal text ends here, before the write, and the model is told that nothing changed.
    if (ToolSupport::isSameText(content, document.text))
        return ToolSupport::noChange();
    const int lines = MarkdownText::Lines(content).count();
    const auto receipt
        = env.write(AgentWrite { path, content, LineRange { 1, std::max(lines, 1) }, false });
    if (!receipt)
        return std::unexpected(receipt.error());
    ToolResult result
        = ToolSupport::feedback(document.text, *receipt, std::nullopt, u"rewrote the document"_s);
    // Joins the feedback's closing sentence to the line before it. If the feedback does not
    // contain this exact wording, the text stays as it is, so the two must be changed together.
    result.text.replace(u"\nThe document now has"_s, u" The document now has"_s);
    return result;
}

} // namespace

ToolDefinition WriteFileTool::schema()
{
    using namespace ToolSupport::SchemaTypes;
    using Given = ToolDefinition::Given;
    // The parameter names here must match the keys that summary and perform look up. Only content
    // is listed as required; without path the tool works on the open document.
    return ToolDefinition::make(u"write_file"_s,
        u"Create a new document, or replace the entire content of an existing one, with the "
        u"complete Markdown in `content`. Use it for new files and full rewrites only; for "
        u"partial changes prefer str_replace, edit_section or insert_lines. Omit `path` to "
        u"rewrite the document currently open in the editor."_s,
        {
            { u"content"_s, kString, u"The complete Markdown content of the document."_s,
                Given::Present },
            { u"path"_s, kString,
                u"Document path relative to the workspace root (e.g. `notes/ideas.md`). Omit "
                u"for the document open in the editor."_s },
        },
        { u"content"_s });
}

ToolSummary WriteFileTool::summary(const ToolArgs& args) const
{
    const QString name = ToolSupport::displayName(args.nonEmptyString(u"path"_s));
    return { u"square.and.pencil"_s, L(u"ai.tool.write"_s).arg(name), std::nullopt };
}

// A coroutine that keeps args by value in its frame but env by reference, so env must live until
// the task has finished.
QCoro::Task<std::expected<ToolResult, ToolError>> WriteFileTool::perform(
    ToolArgs args, AgentEnvironment& env, CancellationToken) const
{
    QString content = args.text(u"content"_s).value_or(QString());
    const std::optional<QString> path = args.nonEmptyString(u"path"_s);
    // Non-empty content gets a final line break if it lacks one: "a" becomes "a\n". Empty content
    // stays empty.
    if (!content.isEmpty() && !content.endsWith(u'\n'))
        content.append(u'\n');

    // The read must come before the write: it supplies the old text for the comparison and shows
    // whether there is a document to replace.
    const auto document = env.read(path);
    if (document)
        co_return rewrite(env, path, *document, content);
    // Only a missing document is created: one that exists but could not be read (too large,
    // unreadable) must never be replaced unseen.
    if (!isNotFound(document.error()))
        co_return std::unexpected(document.error());
    // With no path and nothing open there is no name to create under. This check is also what
    // allows *path below.
    if (!path) {
        co_return ToolSupport::failure(u"No document is open. Pass `path` (e.g. notes/ideas.md) "
                                       u"to create a new file."_s);
    }
    co_return create(env, *path, content);
}

} // namespace wendroft
