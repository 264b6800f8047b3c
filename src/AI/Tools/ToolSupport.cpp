/*
 * Turns what an editing tool did into the text the model reads and the strings and diff its card
 * shows. An edit goes through `writeAndConfirm`, which compares the new text with the document
 * that was read, writes it through the environment, and hands the receipt to `feedback`. The
 * confirmation is built from the receipt's text rather than the text asked for. Nothing here keeps
 * state between calls.
 */
#include "AI/Tools/ToolSupport.h"

#include "AI/Core/MarkdownText.h"
#include "Support/Localization.h"

namespace wendroft::ToolSupport {

using namespace Qt::StringLiterals;

namespace {

constexpr int kContextLines = 2;
constexpr int kMaxSnippetLines = 40;
constexpr int kDiffContext = 1;
constexpr int kMaxDiffLines = 60;

QString focusedLines(const MarkdownText::Lines& lines, LineRange focus)
{
    const int count = lines.count();
    const int lo = std::min(focus.lower, count);
    const int hi = std::min(std::max(focus.upper, lo), count);
    const int from = std::max(lo - kContextLines, 1);
    int to = std::min(hi + kContextLines, count);
    QString note;
    // The cap counts context lines too: focus 10–100 in 200 lines would show 8 to 102, so the end
    // moves to 47. The heading still names 10–100.
    if (to - from + 1 > kMaxSnippetLines) {
        to = from + kMaxSnippetLines - 1;
        note = u"\n…(snippet truncated; use read_file for the rest)"_s;
    }
    return u" Lines "_s + QString::number(lo) + u"–"_s + QString::number(hi) + u" now read:\n"_s
        + MarkdownText::numbered(lines.lines, from, to, MarkdownText::kListedLineLength) + note;
}

} // namespace

QString displayName(const std::optional<QString>& path)
{
    if (!path || path->isEmpty())
        return L(u"ai.tool.currentDoc"_s);
    QStringView name = *path;
    // Trailing slashes go first, or "docs/" would give an empty name instead of "docs".
    while (name.size() > 1 && name.endsWith(u'/'))
        name.chop(1);
    // Without a slash `lastIndexOf` gives -1, so the slice starts at 0 and keeps the whole name.
    return name.sliced(name.lastIndexOf(u'/') + 1).toString();
}

ToolResult feedback(const QString& old, const AgentWriteReceipt& receipt,
    std::optional<LineRange> focus, const QString& message)
{
    const MarkdownText::Lines lines(receipt.text);
    QString text = u"OK: "_s + message + u" in "_s + receipt.path + u"."_s;
    if (focus && lines.count() > 0)
        text += focusedLines(lines, *focus);
    text += u"\nThe document now has "_s + QString::number(lines.count()) + u" lines."_s;
    // The warning needs a fence that was closed before the edit, so one already open in the old
    // text is not blamed on this edit.
    if (!MarkdownText::hasUnclosedFence(MarkdownText::Lines(old).lines)
        && MarkdownText::hasUnclosedFence(lines.lines))
        text += u"\nWarning: a fenced code block (```) is not closed. Fix it with another edit."_s;

    DiffPreview diff = MarkdownText::diff(old, receipt.text, kDiffContext, kMaxDiffLines);
    ToolResult result;
    result.text = text;
    // The counts must be read before `diff` is moved into the result.
    result.detail = u"+"_s + QString::number(diff.added) + u" −"_s + QString::number(diff.removed);
    result.diff = std::move(diff);
    result.target = OpenTarget { receipt.path, focus ? std::optional(focus->lower) : std::nullopt };
    return result;
}

QString lineRangeTitle(const ToolArgs& args, const QString& name, const QString& plainKey,
    const QString& lineKey, const QString& linesKey)
{
    const std::optional<qint64> start = args.integer(u"start_line"_s);
    const std::optional<qint64> end = args.integer(u"end_line"_s);
    if (!start || !end)
        return L(plainKey).arg(name);
    if (*start == *end)
        return L(lineKey).arg(name).arg(*start);
    return L(linesKey).arg(name).arg(*start).arg(*end);
}

ToolResult noChange()
{
    ToolResult result;
    result.text = u"No change: the document already has this content."_s;
    result.detail = L(u"ai.tool.noChange"_s);
    return result;
}

// Compares canonical forms when the plain comparison fails: "é" as one code point equals "e" plus
// a combining accent, so an edit changing only that is not written.
bool isSameText(const QString& a, const QString& b)
{
    return a == b
        || a.normalized(QString::NormalizationForm_C) == b.normalized(QString::NormalizationForm_C);
}

std::expected<ToolResult, ToolError> writeAndConfirm(AgentEnvironment& env,
    const std::optional<QString>& path, const AgentDocument& document, const QString& newText,
    LineRange focus, const QString& message)
{
    if (isSameText(newText, document.text))
        return noChange();
    const LineRange reported { focus.lower, std::max(focus.lower, focus.upper) };
    const auto receipt = env.write(AgentWrite { path, newText, reported, false });
    if (!receipt)
        return std::unexpected(receipt.error());
    return feedback(document.text, *receipt, reported, message);
}

std::unexpected<ToolError> failure(const QString& message)
{
    return std::unexpected(ToolError(ToolFailure { message }));
}

QString counted(qint64 count, QStringView noun)
{
    return QString::number(count) + u' ' + noun.toString() + (count == 1 ? u""_s : u"s"_s);
}

QString countDetail(const QString& key, qint64 count)
{
    return L(key, count == 1, count);
}

} // namespace wendroft::ToolSupport
