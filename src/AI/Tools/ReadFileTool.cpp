/*
 * Returns a numbered range of a document's lines and tells the model how to fetch the rest.
 * perform() reads the document, settles the first and last line in steps that depend on each
 * other, and joins a header, the listing and, if lines remain, a note with the next start_line.
 * Bad ranges end in a failure that names the numbers involved, so the model can correct its call.
 */
#include "AI/Tools/ReadFileTool.h"

#include "AI/Core/AgentEnvironment.h"
#include "AI/Core/MarkdownText.h"
#include "AI/Core/ToolOutput.h"
#include "AI/Tools/ToolSupport.h"
#include "Support/Localization.h"

namespace wendroft {

using namespace Qt::StringLiterals;

namespace {

// Upper limit for an explicit range; a call without end_line gets the smaller kPageLines.
constexpr qint64 kMaxLinesShown = 1200;

} // namespace

ToolDefinition ReadFileTool::schema()
{
    using namespace ToolSupport::SchemaTypes;
    return ToolDefinition::make(u"read_file"_s,
        u"Read a Markdown document with line numbers. Omit `path` to read the document open in "
        u"the editor (this includes unsaved changes). Lines are returned as `N| text`; the "
        u"`N| ` prefix is NOT part of the document, never copy it into edits. Long documents "
        u"are paged: pass start_line / end_line to read a range."_s,
        {
            { u"path"_s, kString, kDocumentPath },
            { u"start_line"_s, kInteger, u"First line to read (1-based). Default 1."_s },
            { u"end_line"_s, kInteger,
                u"Last line to read, inclusive. Default: up to "_s + QString::number(kPageLines)
                    + u" lines after start_line."_s },
        },
        {});
}

ToolSummary ReadFileTool::summary(const ToolArgs& args) const
{
    const QString name = ToolSupport::displayName(args.nonEmptyString(u"path"_s));
    return { u"doc.text"_s,
        ToolSupport::lineRangeTitle(
            args, name, u"ai.tool.read"_s, u"ai.tool.read.line"_s, u"ai.tool.read.lines"_s),
        std::nullopt };
}

QCoro::Task<std::expected<ToolResult, ToolError>> ReadFileTool::perform(
    ToolArgs args, AgentEnvironment& env, CancellationToken) const
{
    const auto document = env.read(args.nonEmptyString(u"path"_s));
    if (!document)
        co_return std::unexpected(document.error());
    const MarkdownText::Lines lines(document->text);
    const qint64 count = lines.count();
    QString header = u"File: "_s + document->path + u" — "_s + ToolSupport::counted(count, u"line");
    if (document->isDirty)
        header += u", has unsaved changes in the editor"_s;
    // Handled before the range checks, since with no lines even the default start_line of 1 would
    // be reported as past the end.
    if (count == 0) {
        co_return ToolResult { header + u"\n(the document is empty)"_s, L(u"ai.tool.read.empty"_s),
            std::nullopt, std::nullopt, false, false, std::nullopt };
    }

    // Zero and negative values are raised to 1; a start past the end is refused instead of being
    // moved.
    const qint64 first = std::max<qint64>(args.integer(u"start_line"_s).value_or(1), 1);
    if (first > count) {
        co_return ToolSupport::failure(u"start_line "_s + QString::number(first)
            + u" is past the end; the document has "_s + QString::number(count) + u" lines."_s);
    }
    // With 2000 lines and no arguments this gives 1 to 600. As `first` is at most `count` here,
    // the check below can fail only through the given end_line, so its message shows the caller's
    // own number.
    qint64 last = std::min(count, args.integer(u"end_line"_s).value_or(first + kPageLines - 1));
    if (last < first) {
        co_return ToolSupport::failure(u"end_line ("_s + QString::number(last)
            + u") must be >= start_line ("_s + QString::number(first) + u")."_s);
    }
    // Applied after the order check: start_line=1 with end_line=2000 is cut to 1200.
    last = std::min(last, first + kMaxLinesShown - 1);

    // Only the listing goes through the clamp; the header and the paging note are added outside it
    // and stay whole.
    const QString listing = ToolOutput::clamp(
        MarkdownText::numbered(lines.lines, int(first), int(last), MarkdownText::kListedLineLength),
        u"Read a smaller range with start_line / end_line."_s);
    QString text = header + u"\nShowing lines "_s + QString::number(first) + u"–"_s
        + QString::number(last) + u":\n"_s + listing;
    // For 2000 lines shown up to 1200 the note says 800 more and start_line=1201, so pages neither
    // overlap nor leave a gap.
    if (last < count) {
        text += u"\n…("_s + QString::number(count - last)
            + u" more lines; call read_file again with start_line="_s + QString::number(last + 1)
            + u")"_s;
    }
    co_return ToolResult { text,
        ToolSupport::countDetail(u"ai.tool.read.count"_s, last - first + 1), std::nullopt,
        OpenTarget { document->path, int(first) }, false, false, std::nullopt };
}

} // namespace wendroft
