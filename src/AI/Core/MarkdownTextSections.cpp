/*
 * Edits a Markdown text by section or by line number and reports which lines of the new text the
 * change covers. A section edit starts with findHeading, which turns heading text or a line number
 * into an index in the heading list; editSection takes that index, works out the section's range,
 * tidies the new content and lets applyOperation assemble the lines. insert and replaceLines work
 * from line numbers alone. Nothing is kept between calls, so the heading list must come from the
 * very text being edited. Line numbers count from 1, list indexes from 0.
 */
#include "AI/Core/MarkdownText.h"
#include "AI/Core/MarkdownTextInternal.h"
#include "AI/Core/UnicodeText.h"
#include "Markdown/LineText.h"

#include <array>

namespace wendroft::MarkdownText {

using namespace Qt::StringLiterals;

using namespace detail;

namespace {

std::unexpected<ToolFailure> failure(QString message)
{
    return std::unexpected(ToolFailure { std::move(message) });
}

// Bold markers, code spans, a leading "#" run and extra blanks make no difference.
QString normalizeHeading(QStringView text)
{
    // Both titles and search text pass through here, so they compare equal in this form: "## **Set
    // up**" becomes "set up". The "#" run is stripped only at the front, so a title such as "C#"
    // keeps its sign.
    QStringView title = trimmedLine(text);
    while (title.startsWith(u'#'))
        title = title.sliced(1);
    QString kept;
    kept.reserve(title.size());
    for (const QChar c : title) {
        if (c != u'*' && c != u'`')
            kept.append(c);
    }
    QStringList words;
    QString word;
    for (const QChar c : std::as_const(kept)) {
        if (!isHorizontalWhitespace(c)) {
            word.append(c);
        } else if (!word.isEmpty()) {
            words.append(word);
            word.clear();
        }
    }
    if (!word.isEmpty())
        words.append(word);
    return words.join(u' ').toLower();
}

// Goes through outlineText with a list of one, so an ambiguous match is listed in the same form as
// the full outline.
QString outlineEntry(const Heading& heading)
{
    return outlineText({ heading });
}

// Walks back from the candidate through the headings of ever lower level; each of them may match
// the innermost path piece still unmatched.
bool ancestorsMatch(const QList<Heading>& headings, const QStringList& normalized, int candidate,
    const QStringList& ancestors)
{
    // Counts down from the innermost ancestor. With no ancestors it starts at -1, the loop is
    // skipped and the candidate matches.
    qsizetype unmatched = ancestors.size() - 1;
    int level = headings[candidate].level;
    for (int index = candidate - 1; index >= 0 && unmatched >= 0; --index) {
        if (headings[index].level >= level)
            continue;
        // Lowering the level at each step keeps siblings of an ancestor out. For levels 1, 2, 2, 3
        // with the candidate last, the second level-2 heading is its parent, the first is skipped,
        // and the level-1 heading comes next.
        level = headings[index].level;
        // A heading that does not match is passed over, so a path may leave out levels: "A > C"
        // finds C under A > B > C. Ancestors match on a part of the title, even in the pass that
        // wants the target exact.
        if (normalized[index].contains(ancestors[unmatched]))
            --unmatched;
    }
    return unmatched < 0;
}

void dropLeadingBlankLines(QStringList& lines)
{
    while (!lines.isEmpty() && isBlank(lines.front()))
        lines.removeFirst();
}

void dropTrailingBlankLines(QStringList& lines)
{
    while (!lines.isEmpty() && isBlank(lines.back()))
        lines.removeLast();
}

// Takes 1-based line numbers, both inclusive: 3 to 5 becomes mid(2, 3). The guard matters because
// mid() reads a length of -1 as "to the end", so a reversed range could return lines instead of
// none.
QStringList slice(const QStringList& lines, int firstLine, int lastLine)
{
    if (lastLine < firstLine)
        return {};
    return lines.mid(firstLine - 1, lastLine - firstLine + 1);
}

struct SectionResult
{
    QStringList lines;
    // 1-based number, in the new lines, where the change begins.
    int firstLine = 1;
};

// Builds the new line list from the parts around the section. Prepend and Append read the first or
// last content line, so content must not be empty for them; editSection refuses that case
// beforehand.
SectionResult applyOperation(const QStringList& lines, const Heading& heading, SectionBounds bounds,
    SectionOperation operation, const QStringList& content)
{
    const int bodyStart = bounds.start + heading.span;
    const int last = int(lines.size());
    const QStringList before = slice(lines, 1, bounds.start - 1);
    const QStringList head = slice(lines, 1, bodyStart - 1);
    const QStringList body = slice(lines, bodyStart, bounds.end);
    const QStringList tail = slice(lines, bounds.end + 1, last);
    const QString blank;

    SectionResult result;
    QStringList& out = result.lines;
    switch (operation) {
    case SectionOperation::ReplaceContent:
        out = head;
        if (!content.isEmpty())
            out << blank << content;
        if (!tail.isEmpty())
            out << blank << tail;
        result.firstLine = content.isEmpty() ? bodyStart : bodyStart + 1;
        break;
    case SectionOperation::Prepend: {
        QStringList rest = body;
        dropLeadingBlankLines(rest);
        out = head;
        out << blank << content;
        // With no body left, the content meets the next section instead, so the blank line is
        // decided against that section's first line.
        const QStringList& next = rest.isEmpty() ? tail : rest;
        if (!next.isEmpty() && needsBlankLine(content.back(), next.front()))
            out << blank;
        out << rest << tail;
        result.firstLine = bodyStart + 1;
        break;
    }
    case SectionOperation::Append: {
        // Starts at the heading, so even a section without a body has a non-blank last line to
        // compare with the content.
        QStringList section = slice(lines, bounds.start, bounds.end);
        dropTrailingBlankLines(section);
        const bool separated = needsBlankLine(section.back(), content.front());
        out = before;
        out << section;
        if (separated)
            out << blank;
        out << content;
        if (!tail.isEmpty())
            out << blank << tail;
        result.firstLine = bounds.start + int(section.size()) + (separated ? 1 : 0);
        break;
    }
    case SectionOperation::InsertBefore: {
        QStringList previous = before;
        dropTrailingBlankLines(previous);
        out = previous;
        if (!previous.isEmpty())
            out << blank;
        out << content << blank << slice(lines, bounds.start, last);
        result.firstLine = int(previous.size()) + (previous.isEmpty() ? 0 : 1) + 1;
        break;
    }
    case SectionOperation::Delete: {
        QStringList previous = before;
        QStringList following = tail;
        if (!previous.isEmpty() && isBlank(previous.back()) && !following.isEmpty()
            && isBlank(following.front()))
            following.removeFirst();
        // When the last section goes, the blank lines that set it apart would otherwise be left at
        // the end of the text.
        if (following.isEmpty())
            dropTrailingBlankLines(previous);
        out = previous + following;
        result.firstLine = std::min(std::max(int(out.size()), 1), bounds.start);
        break;
    }
    }
    return result;
}

} // namespace

std::optional<SectionOperation> sectionOperation(QStringView rawValue)
{
    for (const SectionOperation operation :
        { SectionOperation::ReplaceContent, SectionOperation::Append, SectionOperation::Prepend,
            SectionOperation::InsertBefore, SectionOperation::Delete }) {
        // The parameter hides the function of the same name, hence the qualified call. The
        // comparison is exact, including case, and a new operation must be added to the list above
        // as well as to rawValue.
        if (rawValue == MarkdownText::rawValue(operation))
            return operation;
    }
    return std::nullopt;
}

QString rawValue(SectionOperation operation)
{
    switch (operation) {
    case SectionOperation::ReplaceContent:
        return QStringLiteral("replace_content");
    case SectionOperation::Append:
        return QStringLiteral("append");
    case SectionOperation::Prepend:
        return QStringLiteral("prepend");
    case SectionOperation::InsertBefore:
        return QStringLiteral("insert_before");
    case SectionOperation::Delete:
        return QStringLiteral("delete");
    }
    // A value outside the enumerators is undefined behaviour here, so an integer must not be cast
    // to the enum unchecked.
    Q_UNREACHABLE();
}

std::expected<int, ToolFailure> findHeading(
    QStringView heading, std::optional<int> line, const QList<Heading>& headings)
{
    if (headings.isEmpty())
        return failure(QStringLiteral("The document has no headings."));
    // A line number wins over the heading text, which is then not looked at. It must be the line
    // where a heading starts; a line inside a section does not count.
    if (line) {
        for (int index = 0; index < headings.size(); ++index) {
            if (headings[index].line == *line)
                return index;
        }
        return failure(u"No heading starts on line "_s + QString::number(*line) + u". Headings:\n"_s
            + outlineText(headings));
    }

    QStringList path;
    // "Guide > Setup" becomes the pieces "guide" and "setup". Pieces that normalize to nothing are
    // dropped, so a stray ">" at either end does no harm.
    for (const QStringView piece : heading.split(u'>')) {
        if (QString normalized = normalizeHeading(piece); !normalized.isEmpty())
            path.append(std::move(normalized));
    }
    if (path.isEmpty())
        return failure(QStringLiteral("heading must not be empty."));
    const QString target = path.takeLast();

    QStringList normalized;
    for (const Heading& h : headings)
        normalized.append(normalizeHeading(h.title));
    using Test = bool (*)(const QString&, const QString&);
    // From strict to loose: equal, starts with, contains. The first pass that finds something
    // decides, so "Setup" picks the heading "Setup" without being ambiguous with "Setup notes".
    const std::array<Test, 3> passes {
        [](const QString& title, const QString& wanted) { return title == wanted; },
        [](const QString& title, const QString& wanted) { return title.startsWith(wanted); },
        [](const QString& title, const QString& wanted) { return title.contains(wanted); },
    };
    QList<int> candidates;
    for (const Test test : passes) {
        for (int index = 0; index < headings.size(); ++index) {
            if (test(normalized[index], target)
                && ancestorsMatch(headings, normalized, index, path))
                candidates.append(index);
        }
        if (!candidates.isEmpty())
            break;
    }
    if (candidates.isEmpty()) {
        return failure(u"No heading matches \""_s + heading.toString() + u"\". Headings:\n"_s
            + outlineText(headings));
    }
    // Several hits in one pass are not resolved by position, since an edit in the wrong section
    // would be worse than a second call. The entries list just these hits.
    if (candidates.size() > 1) {
        QStringList entries;
        for (const int index : candidates)
            entries.append(outlineEntry(headings[index]));
        return failure(u"Heading \""_s + heading.toString()
            + u"\" is ambiguous. Pass the `line` argument with one of:\n"_s + entries.join(u'\n'));
    }
    return candidates.front();
}

SectionBounds sectionBounds(const QList<Heading>& headings, int index, int lineCount)
{
    const Heading& heading = headings[index];
    for (qsizetype next = index + 1; next < headings.size(); ++next) {
        if (headings[next].level <= heading.level)
            return { heading.line, headings[next].line - 1 };
    }
    return { heading.line, lineCount };
}

std::expected<LineEdit, ToolFailure> editSection(QStringView text, int headingIndex,
    const QList<Heading>& headings, SectionOperation operation, QStringView content)
{
    const Lines document(text);
    const Heading& heading = headings[headingIndex];
    const SectionBounds bounds = sectionBounds(headings, headingIndex, document.count());

    QStringList contentLines = splitLines(content);
    // Just these two operations write directly below the existing heading, where a repeated one
    // would appear twice. For the others a leading heading is real content.
    if ((operation == SectionOperation::ReplaceContent || operation == SectionOperation::Prepend)
        && !contentLines.isEmpty()) {
        // The model often repeats the section's own heading at the top of the new content.
        const std::optional<AtxHeading> repeated = atxHeading(contentLines.front());
        if (repeated && repeated->level == heading.level
            && normalizeHeading(repeated->title) == normalizeHeading(heading.title))
            contentLines.removeFirst();
    }
    // Runs after the repeated heading is removed, so the blank line that followed it goes too.
    // applyOperation puts in its own blank lines around the content.
    dropLeadingBlankLines(contentLines);
    dropTrailingBlankLines(contentLines);
    // Empty content stays allowed for ReplaceContent, which then clears the body, and for Delete,
    // which needs none.
    if (contentLines.isEmpty()
        && (operation == SectionOperation::Append || operation == SectionOperation::Prepend
            || operation == SectionOperation::InsertBefore))
        return failure(QStringLiteral("content is empty."));

    const SectionResult result
        = applyOperation(document.lines, heading, bounds, operation, contentLines);
    const bool endsWithNewline = text.isEmpty() || document.trailingNewline;
    const QString newText
        = result.lines.isEmpty() ? QString() : joinLines(result.lines, endsWithNewline);
    const int lastLine = result.firstLine + std::max(int(contentLines.size()), 1) - 1;
    return LineEdit { newText, result.firstLine, lastLine };
}

std::expected<LineEdit, ToolFailure> insert(
    QStringView text, int afterLine, QStringView insertedText)
{
    const Lines document(text);
    if (afterLine < 0) {
        return failure(QStringLiteral(
            "after_line must be 0 (start of the document) or a positive line number."));
    }
    const int at = std::min(afterLine, document.count());
    const QStringList inserted = splitLines(insertedText);
    if (inserted.isEmpty())
        return failure(QStringLiteral("text is empty; nothing to insert."));

    QStringList block = inserted;
    bool blankBefore = false;
    // Inside a fenced code block a blank line would become part of the code, so the text goes in
    // exactly as given.
    if (!isInsideFence(at, document.lines)) {
        if (at > 0 && needsBlankLine(document.lines[at - 1], inserted.front())) {
            block.prepend(QString());
            blankBefore = true;
        }
        if (at < document.count() && needsBlankLine(inserted.back(), document.lines[at]))
            block.append(QString());
    }
    QStringList lines = document.lines;
    for (qsizetype i = 0; i < block.size(); ++i)
        lines.insert(at + i, block[i]);

    const int firstLine = at + 1 + (blankBefore ? 1 : 0);
    const int lastLine = firstLine + std::max(int(inserted.size()), 1) - 1;
    return LineEdit { joinLines(lines, text.isEmpty() || document.trailingNewline), firstLine,
        lastLine };
}

std::expected<LineEdit, ToolFailure> replaceLines(
    QStringView text, int from, int to, QStringView replacement)
{
    const Lines document(text);
    const int count = document.count();
    if (count == 0) {
        return failure(
            QStringLiteral("The document is empty; use insert_lines or write_file to add text."));
    }
    if (from < 1 || from > count) {
        return failure(u"start_line "_s + QString::number(from)
            + u" is out of range; the document has "_s + QString::number(count) + u" lines."_s);
    }
    if (to < from) {
        return failure(u"end_line ("_s + QString::number(to) + u") must be >= start_line ("_s
            + QString::number(from) + u")."_s);
    }
    // An end past the last line is cut back to it, while a start out of range is refused above.
    // Unlike insert, no blank lines are added around the new lines.
    const int last = std::min(to, count);
    const QStringList newLines = splitLines(replacement);
    QStringList lines = document.lines;
    lines.remove(from - 1, last - from + 1);
    for (qsizetype i = 0; i < newLines.size(); ++i)
        lines.insert(from - 1 + i, newLines[i]);

    // Removing lines at the end can leave the start beyond the text: taking 8 to 10 out of 10
    // lines gives 7 for both ends. Replacing 3 to 5 with two lines gives 3 to 4.
    const int firstLine = std::min(std::max(int(lines.size()), 1), from);
    const int lastLine = std::max(from + int(newLines.size()) - 1, firstLine);
    const QString newText
        = lines.isEmpty() ? QString() : joinLines(lines, document.trailingNewline);
    return LineEdit { newText, firstLine, lastLine };
}

// Tells whether two neighbouring lines need a blank line between them to stay separate blocks.
// Items of one list, rows of one table and lines of one quote stay together, and a blank neighbour
// already separates.
bool needsBlankLine(QStringView upper, QStringView lower)
{
    const QStringView a = trimmedLine(upper);
    const QStringView b = trimmedLine(lower);
    if (a.isEmpty() || b.isEmpty())
        return false;
    if (isListItem(a) && isListItem(b))
        return false;
    if (a.startsWith(u'|') && b.startsWith(u'|'))
        return false;
    // Plain text right below a quote line would be read as a continuation of the quote, so it
    // needs the blank line.
    if (a.startsWith(u'>'))
        return !b.startsWith(u'>');
    // Without a blank line, two lines of plain text would run together into one paragraph.
    return true;
}

} // namespace wendroft::MarkdownText
