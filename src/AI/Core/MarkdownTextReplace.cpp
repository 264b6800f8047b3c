/*
 * Replaces a quoted passage in a document even when the quotation is slightly off. replace() looks
 * for the exact text with ranges(), then for the text without listing prefixes, and last for whole
 * lines with looseMatches(). Each way yields offsets into the same unchanged text, so one splice
 * loop serves them all. When nothing matches, notFoundMessage() names the line that shares the
 * most words with the quotation.
 */
#include "AI/Core/MarkdownText.h"
#include "AI/Core/MarkdownTextInternal.h"
#include "AI/Core/UnicodeText.h"
#include "Markdown/LineText.h"

#include <QSet>

namespace wendroft::MarkdownText {

using namespace Qt::StringLiterals;

using namespace detail;

namespace {

// A half-open span of UTF-16 offsets into the document: `end` is the first position after the
// passage.
struct Range
{
    qsizetype start = 0;
    qsizetype end = 0;
};

// Exact occurrences, left to right, without overlap.
QList<Range> ranges(QStringView needle, QStringView text)
{
    QList<Range> found;
    // An empty needle matches everywhere with a length of 0, so the loop below would never
    // advance.
    if (needle.isEmpty())
        return found;
    // The search resumes behind each match, which keeps the ranges apart as the splice in
    // replace() requires: "aa" in "aaaaa" gives 0 to 2 and 2 to 4.
    for (qsizetype at = text.indexOf(needle); at >= 0;
         at = text.indexOf(needle, at + needle.size()))
        found.append({ at, at + needle.size() });
    return found;
}

// Runs of whole lines equal to the needle's lines once both are trimmed; matches may overlap.
QList<Range> looseMatches(QStringView needle, QStringView text)
{
    QList<QStringView> pieces;
    for (const QStringView piece : needle.split(u'\n'))
        pieces.append(trimmedLine(piece));
    // Blank lines at either edge of the needle are dropped, while those between its other lines
    // must still have a blank counterpart in the text.
    while (!pieces.isEmpty() && pieces.front().isEmpty())
        pieces.removeFirst();
    while (!pieces.isEmpty() && pieces.back().isEmpty())
        pieces.removeLast();
    QList<Range> found;
    // With no pieces left, k would be 0 and lines[first + k - 1] would reach before the start of
    // the list.
    if (pieces.isEmpty())
        return found;

    QList<Range> lines;
    QList<QStringView> trimmedLines;
    qsizetype start = 0;
    for (const QStringView line : text.split(u'\n')) {
        lines.append({ start, start + line.size() });
        trimmedLines.append(trimmedLine(line));
        // The extra one stands for the line feed that the split removed, so the offsets stay valid
        // in `text`.
        start += line.size() + 1;
    }
    const qsizetype k = pieces.size();
    for (qsizetype first = 0; first + k <= lines.size(); ++first) {
        // The range covers the indentation and trailing blanks of the matched lines, but not the
        // line feed after the last one.
        if (std::equal(pieces.begin(), pieces.end(), trimmedLines.begin() + first))
            found.append({ lines[first].start, lines[first + k - 1].end });
    }
    return found;
}

int lineNumber(qsizetype position, QStringView text)
{
    return int(lineFeedCount(text.first(position))) + 1;
}

QString lineList(const QList<Range>& found, QStringView text, qsizetype shown)
{
    QStringList numbers;
    for (qsizetype i = 0; i < std::min(shown, found.size()); ++i)
        numbers.append(QString::number(lineNumber(found[i].start, text)));
    return numbers.join(u", "_s);
}

// The lower-case words of a text as a set, so order and repetition do not count. Whole characters
// are judged by their first code point, which keeps a combining accent inside its word. "Don't
// stop" gives "don", "t" and "stop".
QSet<QString> tokens(QStringView text)
{
    const QString lower = text.toString().toLower();
    const std::vector<qsizetype> boundaries = UnicodeText::characterBoundaries(lower);
    QSet<QString> words;
    QString word;
    for (size_t i = 0; i + 1 < boundaries.size(); ++i) {
        const QStringView character
            = QStringView(lower).sliced(boundaries[i], boundaries[i + 1] - boundaries[i]);
        if (QChar::isLetterOrNumber(character.toUcs4().front())) {
            word += character;
        } else if (!word.isEmpty()) {
            words.insert(word);
            word.clear();
        }
    }
    // A word that reaches the end of the text has no separator behind it to store it.
    if (!word.isEmpty())
        words.insert(word);
    return words;
}

struct ClosestLine
{
    qsizetype index = 0;
    QStringView text;
};

// Scores each line by the words it shares with the probe, divided by the distinct words of both.
// "the quick fox" and "the slow fox" share 2 of 4, which is 0.5 and above the threshold; one
// shared word out of three is not enough. A later line must score strictly higher, so the first of
// equals wins.
std::optional<ClosestLine> closestLine(QStringView probe, const QList<QStringView>& lines)
{
    const QSet<QString> probeTokens = tokens(probe);
    if (probeTokens.isEmpty())
        return std::nullopt;
    constexpr double kThreshold = 0.34;
    std::optional<ClosestLine> best;
    double bestScore = kThreshold;
    for (qsizetype index = 0; index < lines.size(); ++index) {
        const QSet<QString> lineTokens = tokens(lines[index]);
        if (lineTokens.isEmpty())
            continue;
        // intersect() changes the set it is called on, hence the copy.
        const qsizetype shared = QSet<QString>(lineTokens).intersect(probeTokens).size();
        const qsizetype either = lineTokens.size() + probeTokens.size() - shared;
        const double score = double(shared) / double(either);
        if (score > bestScore) {
            best = ClosestLine { index, lines[index] };
            bestScore = score;
        }
    }
    return best;
}

QString notFoundMessage(QStringView old, QStringView text)
{
    QString message = QStringLiteral("old_string was not found in the document.");
    QStringView probe = old;
    // The first non-blank line stands for the whole passage. If all are blank, the probe has no
    // words and no closest line is named.
    for (const QStringView line : old.split(u'\n')) {
        if (!isBlank(line)) {
            probe = line;
            break;
        }
    }
    if (const std::optional<ClosestLine> closest = closestLine(probe, text.split(u'\n'))) {
        message += u" The closest line is "_s + QString::number(closest->index + 1) + u": \""_s
            + UnicodeText::truncated(closest->text, 160, u"…"_s) + u"\"."_s;
    }
    message += QStringLiteral(" Re-read the file with read_file and copy the text exactly (do not "
                              "include the 'NN| ' line-number prefixes).");
    return message;
}

} // namespace

std::expected<ReplaceOutcome, ToolFailure> replace(
    QStringView text, QString old, QString replacement, Occurrences occurrences)
{
    if (old.isEmpty()) {
        return std::unexpected(ToolFailure { QStringLiteral(
            "old_string must not be empty. To add text, use insert_lines, edit_section or "
            "write_file instead.") });
    }
    // Line endings are unified before the comparison, so strings that differ only in CRLF against
    // LF count as identical.
    old.replace(u"\r\n"_s, u"\n"_s);
    replacement.replace(u"\r\n"_s, u"\n"_s);
    if (old == replacement) {
        return std::unexpected(ToolFailure {
            QStringLiteral("old_string and new_string are identical; nothing to change.") });
    }

    std::optional<QString> note;
    QList<Range> found = ranges(old, text);
    if (found.isEmpty()) {
        // Prefixes are stripped only after the exact search has failed, so a document that really
        // contains "5| " is matched as it stands.
        if (const std::optional<QString> stripped = strippingLineNumbers(old)) {
            if (QList<Range> strippedFound = ranges(*stripped, text); !strippedFound.isEmpty()) {
                found = std::move(strippedFound);
                // `old` changes only when its stripped form was found; otherwise the loose search
                // below gets the unstripped text.
                old = *stripped;
                // A replacement written without prefixes is used unchanged.
                replacement = strippingLineNumbers(replacement).value_or(replacement);
                note = QStringLiteral("old_string contained 'NN| ' line-number prefixes; they were "
                                      "ignored. Never include them.");
            }
        }
    }
    if (found.isEmpty()) {
        found = looseMatches(old, text);
        if (found.isEmpty())
            return std::unexpected(ToolFailure { notFoundMessage(old, text) });
        // Several loose matches are refused even when all occurrences are wanted. They may
        // overlap, which the splice below could not handle.
        if (found.size() > 1) {
            return std::unexpected(
                ToolFailure { u"old_string matches "_s + QString::number(found.size())
                    + u" places when whitespace is ignored (lines "_s + lineList(found, text, 6)
                    + u"). Include more surrounding lines to make it unique."_s });
        }
        note = QStringLiteral(
            "Matched ignoring whitespace differences (indentation / trailing spaces).");
    } else if (found.size() > 1 && occurrences == Occurrences::MustBeUnique) {
        return std::unexpected(ToolFailure { u"old_string appears "_s
            + QString::number(found.size()) + u" times (lines "_s + lineList(found, text, 8)
            + (found.size() > 8 ? u", …"_s : u""_s)
            + u"). Include more surrounding text to make it unique, or pass replace_all=true to "_s
              u"change every occurrence."_s });
    }

    // The ranges must be ascending and separate, since each step copies the text between the last
    // range and the next. Replacing "-" by "+" in "a-b-c" uses 1 to 2 and 3 to 4, copies "a", "b"
    // and "c", and gives "a+b+c".
    QString result;
    qsizetype copied = 0;
    for (const Range& range : found) {
        result += text.sliced(copied, range.start - copied);
        result += replacement;
        copied = range.end;
    }
    result += text.sliced(copied);
    const int firstLine = lineNumber(found.front().start, text);
    return ReplaceOutcome { result, int(found.size()), firstLine,
        firstLine + int(lineFeedCount(replacement)), note };
}

} // namespace wendroft::MarkdownText
