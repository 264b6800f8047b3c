/*
 * Replaces an exact piece of text in a document, either its single occurrence or all of them.
 * perform() reads the document and calls replaceRetryingEscapes(), which tries the text as given
 * and, if that fails, may try once more with written-out escapes turned into real characters. The
 * outcome carries the new text, the changed lines, a count and an optional note; these go into the
 * reply and to ToolSupport::writeAndConfirm. Up to that call the work is done on text in memory,
 * so a failed match changes nothing.
 */
#include "AI/Tools/StrReplaceTool.h"

#include "AI/Core/AgentEnvironment.h"
#include "AI/Core/MarkdownText.h"
#include "AI/Tools/ToolSupport.h"
#include "Support/Localization.h"

namespace wendroft {

using namespace Qt::StringLiterals;

namespace {

// Models sometimes write line breaks as the two characters backslash and n.
QString unescaped(QString text)
{
    // `text` is taken by value, so these replacements in place leave the caller's string alone.
    return text.replace(u"\\n"_s, u"\n"_s).replace(u"\\t"_s, u"\t"_s);
}

// Tries the strings literally first, so a document that really contains a backslash followed by n
// can still be edited. The retry runs on the original text, not on a partly changed one.
std::expected<MarkdownText::ReplaceOutcome, ToolFailure> replaceRetryingEscapes(const QString& text,
    const QString& old, const QString& replacement, MarkdownText::Occurrences occurrences)
{
    auto outcome = MarkdownText::replace(text, old, replacement, occurrences);
    // No retry if the first try worked, if `old` already has a real line break, which suggests its
    // backslashes are meant, or if it has no written-out \n. A written-out \t alone does not start
    // a retry.
    if (outcome || old.contains(u'\n') || !old.contains(u"\\n"_s))
        return outcome;
    // The replacement is judged by the same test on its own. With old `a\nb` and new `c\nd`, both
    // get real line breaks; a new text that already has a real one is kept as it is, along with
    // any backslashes in it.
    const QString newReplacement = replacement.contains(u'\n') || !replacement.contains(u"\\n"_s)
        ? replacement
        : unescaped(replacement);
    auto retried = MarkdownText::replace(text, unescaped(old), newReplacement, occurrences);
    // If both tries fail, the first error is returned, because it concerns the text the model
    // actually sent.
    return retried ? retried : outcome;
}

} // namespace

ToolDefinition StrReplaceTool::schema()
{
    using namespace ToolSupport::SchemaTypes;
    using Given = ToolDefinition::Given;
    ToolDefinition definition = ToolDefinition::make(u"str_replace"_s,
        u"Replace an exact piece of text in a document. `old_string` must match the document "
        u"text exactly (punctuation, spacing, line breaks) and must be unique unless "
        u"replace_all is true. Copy it from read_file output WITHOUT the `N| ` line-number "
        u"prefixes. Best for small targeted edits: fix a sentence, change a word, update a "
        u"list item. Include enough surrounding text to make old_string unique."_s,
        {
            { u"old_string"_s, kString, u"The exact text to find."_s, Given::Present },
            { u"new_string"_s, kString, u"The replacement text (may be empty to delete)."_s,
                Given::Present,
                u"new_string is required. Pass an empty string to delete the text."_s },
            { u"path"_s, kString, kDocumentPath },
            { u"replace_all"_s, kBoolean,
                u"Replace every occurrence instead of requiring a unique match. Default "
                u"false."_s },
        },
        { u"old_string"_s, u"new_string"_s });
    definition.firstCheck = ToolDefinition::FirstCheck::Document;
    return definition;
}

ToolSummary StrReplaceTool::summary(const ToolArgs& args) const
{
    const QString name = ToolSupport::displayName(args.nonEmptyString(u"path"_s));
    return { u"pencil"_s, L(u"ai.tool.replace"_s).arg(name), std::nullopt };
}

QCoro::Task<std::expected<ToolResult, ToolError>> StrReplaceTool::perform(
    ToolArgs args, AgentEnvironment& env, CancellationToken) const
{
    const std::optional<QString> path = args.nonEmptyString(u"path"_s);
    const auto document = env.read(path);
    if (!document)
        co_return std::unexpected(document.error());
    const QString old = args.string(u"old_string"_s).value_or(QString());
    const QString replacement = args.string(u"new_string"_s).value_or(QString());
    // Uniqueness is the default, so an ambiguous old_string fails instead of changing a place the
    // model did not mean.
    const auto occurrences = args.boolean(u"replace_all"_s).value_or(false)
        ? MarkdownText::Occurrences::All
        : MarkdownText::Occurrences::MustBeUnique;

    const auto outcome = replaceRetryingEscapes(document->text, old, replacement, occurrences);
    if (!outcome)
        co_return std::unexpected(ToolError(outcome.error()));
    QString message = u"replaced "_s + ToolSupport::counted(outcome->count, u"occurrence");
    // The note comes from MarkdownText::replace and is passed on in brackets after the count.
    if (outcome->note)
        message += u" ("_s + *outcome->note + u")"_s;
    co_return ToolSupport::writeAndConfirm(
        env, path, *document, outcome->text, { outcome->firstLine, outcome->lastLine }, message);
}

} // namespace wendroft
