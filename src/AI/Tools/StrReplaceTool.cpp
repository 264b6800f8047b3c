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
    return text.replace(u"\\n"_s, u"\n"_s).replace(u"\\t"_s, u"\t"_s);
}

std::expected<MarkdownText::ReplaceOutcome, ToolFailure> replaceRetryingEscapes(const QString& text,
    const QString& old, const QString& replacement, MarkdownText::Occurrences occurrences)
{
    auto outcome = MarkdownText::replace(text, old, replacement, occurrences);
    if (outcome || old.contains(u'\n') || !old.contains(u"\\n"_s))
        return outcome;
    const QString newReplacement = replacement.contains(u'\n') || !replacement.contains(u"\\n"_s)
        ? replacement
        : unescaped(replacement);
    auto retried = MarkdownText::replace(text, unescaped(old), newReplacement, occurrences);
    return retried ? retried : outcome;
}

} // namespace

ToolSummary StrReplaceTool::summary(const ToolArgs& args) const
{
    const QString name = ToolSupport::displayName(args.nonEmptyString(u"path"_s));
    return { u"pencil"_s, L(u"ai.tool.replace"_s).arg(name), std::nullopt };
}

QCoro::Task<std::expected<ToolResult, ToolError>> StrReplaceTool::run(
    ToolArgs args, AgentEnvironment& env, CancellationToken) const
{
    const std::optional<QString> path = args.nonEmptyString(u"path"_s);
    const auto document = env.read(path);
    if (!document)
        co_return std::unexpected(document.error());
    const std::optional<QString> old = args.string(u"old_string"_s);
    if (!old)
        co_return ToolSupport::failure(u"old_string is required."_s);
    const std::optional<QString> replacement = args.string(u"new_string"_s);
    if (!replacement) {
        co_return ToolSupport::failure(
            u"new_string is required. Pass an empty string to delete the text."_s);
    }
    const auto occurrences = args.boolean(u"replace_all"_s).value_or(false)
        ? MarkdownText::Occurrences::All
        : MarkdownText::Occurrences::MustBeUnique;

    const auto outcome = replaceRetryingEscapes(document->text, *old, *replacement, occurrences);
    if (!outcome)
        co_return std::unexpected(ToolError(outcome.error()));
    QString message = u"replaced "_s + ToolSupport::counted(outcome->count, u"occurrence");
    if (outcome->note)
        message += u" ("_s + *outcome->note + u")"_s;
    co_return ToolSupport::writeAndConfirm(
        env, path, *document, outcome->text, { outcome->firstLine, outcome->lastLine }, message);
}

} // namespace wendroft
