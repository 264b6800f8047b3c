/*
 * Builds the line-by-line preview of a change between two texts. diff() splits both into lines,
 * gets the positions of removed and inserted lines as an edit script, has rowsOf() merge the two
 * lists into one sequence of marked rows, and then keeps the rows near a change.
 */
#include "AI/Core/EditScript.h"
#include "AI/Core/MarkdownText.h"
#include "AI/Core/UnicodeText.h"

namespace wendroft::MarkdownText {

using namespace Qt::StringLiterals;

namespace {

constexpr qsizetype kMaxDiffedLines = 20000;
constexpr qsizetype kMaxRowLength = 300;

struct Row
{
    QChar mark; // '-', '+' or ' '
    // Views the line lists held by diff(), so a row must not outlive them.
    QStringView text;
};

// One walk over both lists: removed old lines first, then inserted new lines, then one unchanged
// line, so the "-" rows of a change precede its "+" rows.
QList<Row> rowsOf(
    const QStringList& oldLines, const QStringList& newLines, const EditScript& script)
{
    std::vector<bool> removed(size_t(oldLines.size()), false);
    std::vector<bool> inserted(size_t(newLines.size()), false);
    for (const int position : script.removals)
        removed[size_t(position)] = true;
    for (const int position : script.insertions)
        inserted[size_t(position)] = true;

    QList<Row> rows;
    qsizetype o = 0;
    qsizetype n = 0;
    // With old lines a, b, c and new lines a, x, c, position 1 is both removed and inserted, and
    // the rows come out as " a", "-b", "+x", " c".
    while (o < oldLines.size() || n < newLines.size()) {
        while (o < oldLines.size() && removed[size_t(o)]) {
            rows.append({ u'-', oldLines[o] });
            ++o;
        }
        if (n < newLines.size() && inserted[size_t(n)]) {
            rows.append({ u'+', newLines[n] });
            ++n;
            continue;
        }
        // Both counters now stand on the same unchanged line and advance together, unless a
        // removal has just used up the old lines.
        if (o < oldLines.size()) {
            rows.append({ u' ', oldLines[o] });
            ++o;
        }
        ++n;
    }
    return rows;
}

} // namespace

DiffPreview diff(QStringView oldText, QStringView newText, int context, int maxLines)
{
    const Lines oldLines(oldText);
    const Lines newLines(newText);
    // Past the limit no script is computed: the counts treat every line as replaced, and the
    // preview has no rows.
    if (oldLines.count() + newLines.count() > kMaxDiffedLines)
        return DiffPreview { newLines.count(), oldLines.count(), {}, true };

    const EditScript script = shortestEditScript(oldLines.lines, newLines.lines);
    // Texts that differ only in their final line feed also end here, because only the line lists
    // are compared.
    if (script.removals.empty() && script.insertions.empty())
        return {};
    const QList<Row> rows = rowsOf(oldLines.lines, newLines.lines, script);

    std::vector<bool> visible(size_t(rows.size()), false);
    for (qsizetype row = 0; row < rows.size(); ++row) {
        if (rows[row].mark == u' ')
            continue;
        const qsizetype from = std::max<qsizetype>(row - context, 0);
        const qsizetype to = std::min<qsizetype>(row + context, rows.size() - 1);
        for (qsizetype shown = from; shown <= to; ++shown)
            visible[size_t(shown)] = true;
    }

    DiffPreview preview { int(script.insertions.size()), int(script.removals.size()), {}, false };
    qsizetype previous = -1;
    for (qsizetype row = 0; row < rows.size(); ++row) {
        if (!visible[size_t(row)])
            continue;
        // The limit is tested before the gap marker and the row are added, so a marker can push
        // the preview one line past maxLines.
        if (preview.lines.size() >= maxLines) {
            preview.isTruncated = true;
            break;
        }
        if (previous >= 0 && row != previous + 1)
            preview.lines.append(QStringLiteral("  …"));
        preview.lines.append(QString(rows[row].mark) + u' '
            + UnicodeText::truncated(rows[row].text, kMaxRowLength, u"…"_s));
        previous = row;
    }
    return preview;
}

} // namespace wendroft::MarkdownText
