/*
 * Edits one Markdown section found by its heading. `perform` reads the document, finds the
 * heading, checks the content against the operation, computes the new text and hands it to
 * `writeAndConfirm` with the range of changed lines. The heading list and line count come from the
 * text as read, so they describe the document before the edit.
 */
#include "AI/Tools/EditSectionTool.h"

#include "AI/Core/AgentEnvironment.h"
#include "AI/Core/MarkdownText.h"
#include "AI/Core/UnicodeText.h"
#include "AI/Tools/ToolSupport.h"
#include "Support/Localization.h"

#include <algorithm>
#include <climits>

namespace wendroft {

using namespace Qt::StringLiterals;
using MarkdownText::SectionOperation;

namespace {

// Returns the problem, or nothing when the content suits the operation. Missing content and blank
// content are judged separately, because an empty string is a valid way to clear a section.
std::optional<ToolFailure> contentProblem(
    SectionOperation operation, const std::optional<QString>& content)
{
    if (operation == SectionOperation::Delete)
        return std::nullopt;
    const QString start = u"content is required for "_s + MarkdownText::rawValue(operation);
    if (!content) {
        return ToolFailure { start
            + (operation == SectionOperation::ReplaceContent
                    ? u" (pass an empty string to clear the section)"_s
                    : QString())
            + u"."_s };
    }
    // Adding only blanks is refused: `append` with "\n" trims to nothing and fails, while
    // `replace_content` with an empty string passes.
    if (operation != SectionOperation::ReplaceContent
        && UnicodeText::trimmedWhitespaceAndNewlines(*content).isEmpty())
        return ToolFailure { start + u"."_s };
    return std::nullopt;
}

// What replacing or deleting a section took with it besides its own text.
QString subHeadingNote(SectionOperation operation, const QList<MarkdownText::Heading>& headings,
    int index, int lineCount)
{
    // The remaining operations only add text, so no sub-heading is lost and the note stays empty.
    if (operation != SectionOperation::ReplaceContent && operation != SectionOperation::Delete)
        return {};
    const MarkdownText::SectionBounds bounds
        = MarkdownText::sectionBounds(headings, index, lineCount);
    qint64 subHeadings = 0;
    for (qsizetype i = index + 1; i < headings.size(); ++i) {
        if (headings[i].line > headings[index].line && headings[i].line <= bounds.end)
            ++subHeadings;
    }
    if (subHeadings == 0)
        return {};
    return u" (it contained "_s + ToolSupport::counted(subHeadings, u"sub-heading") + u", now "_s
        + (operation == SectionOperation::Delete ? u"deleted"_s : u"replaced"_s) + u" too)"_s;
}

} // namespace

ToolDefinition EditSectionTool::schema()
{
    using namespace ToolSupport::SchemaTypes;
    ToolDefinition definition = ToolDefinition::make(u"edit_section"_s,
        u"Edit a whole section addressed by its heading. A section runs from its heading to "
        u"the next heading of the same or a higher level (sub-sections included). operation: "
        u"replace_content = replace everything under the heading (the heading line stays); "
        u"append = add at the end of the section; prepend = add right after the heading; "
        u"insert_before = add new content before the heading (e.g. a new sibling section, "
        u"write its own heading in `content`); delete = remove the heading and all its "
        u"content. `heading` is the heading text, e.g. `Background` or `## Background`; write "
        u"`Parent > Child` or pass `line` when titles repeat."_s,
        {
            { u"heading"_s, kString, u"Heading text of the section."_s },
            { u"operation"_s, kString, u"What to do with the section."_s },
            { u"content"_s, kString, u"Markdown to write (not needed for delete)."_s },
            { u"path"_s, kString, kDocumentPath },
            { u"line"_s, kInteger,
                u"Line number of the heading, to disambiguate repeated titles."_s },
        },
        { u"heading"_s, u"operation"_s },
        { { u"operation"_s,
            { u"replace_content"_s, u"append"_s, u"prepend"_s, u"insert_before"_s,
                u"delete"_s } } });
    definition.firstCheck = ToolDefinition::FirstCheck::Document;
    return definition;
}

ToolSummary EditSectionTool::summary(const ToolArgs& args) const
{
    return { u"pencil"_s,
        L(u"ai.tool.section"_s).arg(args.nonEmptyString(u"heading"_s).value_or(QString())),
        std::nullopt };
}

QCoro::Task<std::expected<ToolResult, ToolError>> EditSectionTool::perform(
    ToolArgs args, AgentEnvironment& env, CancellationToken) const
{
    const std::optional<QString> path = args.nonEmptyString(u"path"_s);
    const auto document = env.read(path);
    if (!document)
        co_return std::unexpected(document.error());
    const QString heading = args.nonEmptyString(u"heading"_s).value_or(QString());
    // The schema allows exactly the operations there are.
    const SectionOperation operation = *MarkdownText::sectionOperation(
        args.nonEmptyString(u"operation"_s).value_or(QString()).toLower());

    // Headings are taken from the same text that `editSection` receives below, so the index found
    // here stays valid for it.
    const MarkdownText::Lines lines(document->text);
    const QList<MarkdownText::Heading> headings = MarkdownText::headings(lines.lines);
    const std::optional<qint64> line = args.integer(u"line"_s);
    const auto index = MarkdownText::findHeading(heading,
        line ? std::optional(int(std::clamp<qint64>(*line, INT_MIN, INT_MAX))) : std::nullopt,
        headings);
    if (!index)
        co_return std::unexpected(ToolError(index.error()));
    const std::optional<QString> content = args.text(u"content"_s);
    // Checked after the heading lookup, so a call with both faults is told about the heading
    // first.
    if (const std::optional<ToolFailure> problem = contentProblem(operation, content))
        co_return std::unexpected(ToolError(*problem));
    // Only a delete can get here without content, so the empty default never stands in for text
    // the model forgot.
    const auto edit = MarkdownText::editSection(
        document->text, *index, headings, operation, content.value_or(QString()));
    if (!edit)
        co_return std::unexpected(ToolError(edit.error()));

    // The result reads like "replace content on section “Background”". The title and the
    // sub-heading count come from the old headings, so a deleted section can still be named.
    const QString message = MarkdownText::rawValue(operation).replace(u'_', u' ')
        + u" on section “"_s + headings[*index].title + u"”"_s
        + subHeadingNote(operation, headings, *index, lines.count());
    // Nothing in this body waits between the read and this call, so the edit is based on the text
    // just read.
    co_return ToolSupport::writeAndConfirm(
        env, path, *document, edit->text, { edit->firstLine, edit->lastLine }, message);
}

} // namespace wendroft
