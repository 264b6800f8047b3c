#pragma once

#include "AI/Core/DiffPreview.h"
#include "AI/Core/ToolFailure.h"
#include "Markdown/Fence.h"
#include "Markdown/LineText.h"

#include <QDeadlineTimer>
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <expected>
#include <optional>

// Pure functions over Markdown source text, as the assistant's tools and prompts see it: lines are
// the pieces between line feeds, numbered from 1; lengths and cuts count user-perceived characters;
// trimming removes tabs and Unicode space separators only. No state; safe on any thread.
namespace wendroft::MarkdownText {

// ---- Lines, headings and fences

// The line model of a whole text.
struct Lines
{
    Lines() = default;
    explicit Lines(QStringView text);
    // The text again: the lines joined with line feeds, plus one when trailingNewline is set.
    QString text() const;
    int count() const { return int(lines.size()); }

    QStringList lines;
    bool trailingNewline = false;

    friend bool operator==(const Lines&, const Lines&) = default;
};

struct Heading
{
    int level = 1; // 1-6 for "#" headings, 1 or 2 for underlined ones
    QString title;
    int line = 1; // the line holding the heading text
    int span = 1; // 2 for an underlined heading, whose underline is the next line

    friend bool operator==(const Heading&, const Heading&) = default;
};

// Where the listings shown to the model cut a long line.
inline constexpr int kListedLineLength = 2000;

// The lines of a text to be inserted: as Lines, without the trailing-newline flag.
QStringList splitLines(QStringView text);
// Lines `from` through `to` as "N| text", numbers right-aligned to the width of `to`; longer
// lines are cut after maxLineLength characters. Empty when the range does not fit the lines.
QString numbered(const QStringList& lines, int from, int to, int maxLineLength);
// Undoes numbered(): absent when a non-blank line lacks the prefix or no line had one.
std::optional<QString> strippingLineNumbers(QStringView text);
// Every heading outside front matter, fenced code and "$$" math blocks, in document order.
QList<Heading> headings(const QStringList& lines);
// One "L<line>  <#...> <title>" entry per heading, joined with line feeds.
QString outlineText(const QList<Heading>& headings);

// The fence rules are the importer's.
using wendroft::Fence;
using wendroft::hasUnclosedFence;
using wendroft::isClosingFence;
using wendroft::isInsideFence;
using wendroft::openingFence;
// So are the line rules for list items and trailing spaces.
using wendroft::isListItem;
using wendroft::trimmingTrailingSpaces;

// ---- Replacement and diff

struct ReplaceOutcome
{
    QString text; // the whole new document
    int count = 0; // passages replaced
    int firstLine = 1; // where the first replaced passage begins
    int lastLine = 1; // where the first replacement's text ends
    std::optional<QString> note; // how the passage was found, when not exactly

    friend bool operator==(const ReplaceOutcome&, const ReplaceOutcome&) = default;
};

enum class Occurrences { MustBeUnique, All };

// Replaces `old` by `replacement`: exactly, then without listing prefixes, then ignoring the
// blanks around every line. Failures carry the message for the model.
[[nodiscard]] std::expected<ReplaceOutcome, ToolFailure> replace(
    QStringView text, QString old, QString replacement, Occurrences occurrences);
// The line diff of two texts with `context` unchanged rows around each change and at most
// about maxLines preview rows.
DiffPreview diff(QStringView oldText, QStringView newText, int context, int maxLines);

// ---- Section and line edits

struct LineEdit
{
    QString text; // the whole new document
    int firstLine = 1; // the lines of the new text that were inserted or changed
    int lastLine = 1;

    friend bool operator==(const LineEdit&, const LineEdit&) = default;
};

enum class SectionOperation { ReplaceContent, Append, Prepend, InsertBefore, Delete };
// From the operation's wire name ("replace_content", "append", ...), matched exactly.
std::optional<SectionOperation> sectionOperation(QStringView rawValue);
QString rawValue(SectionOperation operation);

struct SectionBounds
{
    int start = 1; // the heading's line
    int end = 1; // the section's last line, sub-sections included

    friend bool operator==(const SectionBounds&, const SectionBounds&) = default;
};

// The position in `headings` of the heading named by a title, a "Parent > Child" path or a line.
[[nodiscard]] std::expected<int, ToolFailure> findHeading(
    QStringView heading, std::optional<int> line, const QList<Heading>& headings);
SectionBounds sectionBounds(const QList<Heading>& headings, int index, int lineCount);
// `headings` must be those of `text` and headingIndex a position in it (findHeading's answer).
[[nodiscard]] std::expected<LineEdit, ToolFailure> editSection(QStringView text, int headingIndex,
    const QList<Heading>& headings, SectionOperation operation, QStringView content);
// Inserts after line `afterLine` (0: at the top; past the end: appended).
[[nodiscard]] std::expected<LineEdit, ToolFailure> insert(
    QStringView text, int afterLine, QStringView insertedText);
[[nodiscard]] std::expected<LineEdit, ToolFailure> replaceLines(
    QStringView text, int from, int to, QStringView replacement);
// Whether a blank line must separate two adjacent Markdown lines.
bool needsBlankLine(QStringView upper, QStringView lower);

// ---- Search

struct SearchHit
{
    int line = 1;
    QString text; // the whole line

    friend bool operator==(const SearchHit&, const SearchHit&) = default;
};

enum class QueryKind { Literal, RegularExpression };

// Lines holding the query, at most one hit per line; stops after `limit` hits (always allowing
// one). A regular expression gives up at the deadline (2 s from the call when none is given),
// which the caller may share across several texts.
[[nodiscard]] std::expected<QList<SearchHit>, ToolFailure> search(QStringView query,
    QStringView text, QueryKind kind, Qt::CaseSensitivity caseSensitivity, int limit,
    std::optional<QDeadlineTimer> deadline = std::nullopt);

} // namespace wendroft::MarkdownText
