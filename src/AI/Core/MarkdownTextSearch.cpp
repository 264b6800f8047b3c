/*
 * Searches a text line by line for a plain string or an ICU regular expression. collectHits() does
 * the splitting, numbering and limiting, while literalSearch() and regexSearch() each hand it a
 * test for a single line. The test sees a line without its line feed, so no match can span two
 * lines. A failed test ends the search and discards the hits found so far.
 */
#include "AI/Core/MarkdownText.h"

#include <unicode/regex.h>
#include <unicode/utypes.h>

#include <memory>

namespace wendroft::MarkdownText {

using namespace Qt::StringLiterals;

namespace {

constexpr int kDefaultDeadlineMs = 2000;

std::unexpected<ToolFailure> tooSlow()
{
    return std::unexpected(ToolFailure { QStringLiteral(
        "The regular expression is too slow (it may backtrack catastrophically). Use a simpler "
        "pattern or a plain-text search.") });
}

// The result points into the memory of `text`, which must outlive it. The first argument says that
// the buffer need not end in a zero, as a view can stop in the middle of a string.
icu::UnicodeString aliasOf(QStringView text)
{
    // Read-only alias: no copy of the line.
    return icu::UnicodeString(
        false, reinterpret_cast<const char16_t*>(text.utf16()), int32_t(text.size()));
}

// ICU asks these while it matches; answering false stops the match with
// U_REGEX_STOPPED_BY_CALLER.
UBool U_CALLCONV beforeDeadline(const void* context, int32_t)
{
    return !static_cast<const QDeadlineTimer*>(context)->hasExpired();
}

// ICU calls this one as find() moves on to later start positions, and the other during a long
// match attempt, so both kinds of slowness meet the deadline.
UBool U_CALLCONV beforeDeadlineAt(const void* context, int64_t)
{
    return !static_cast<const QDeadlineTimer*>(context)->hasExpired();
}

QString compileErrorDescription(UErrorCode status, const UParseError& where)
{
    QString description = QString::fromLatin1(u_errorName(status));
    if (where.offset >= 0)
        description += u" at offset "_s + QString::number(where.offset);
    return description;
}

// One hit per matching line, in line order, until `limit` hits are in; the limit is tested after
// each hit, so one below 1 still allows one. `matches` may fail the whole search instead.
template <typename Matches>
std::expected<QList<SearchHit>, ToolFailure> collectHits(
    QStringView text, int limit, Matches matches)
{
    QList<SearchHit> hits;
    int number = 0;
    for (const QStringView line : text.split(u'\n')) {
        ++number;
        const std::expected<bool, ToolFailure> found = matches(line);
        if (!found)
            return std::unexpected(found.error());
        if (!*found)
            continue;
        hits.append({ number, line.toString() });
        if (hits.size() >= limit)
            break;
    }
    return hits;
}

std::expected<QList<SearchHit>, ToolFailure> literalSearch(
    QStringView query, QStringView text, Qt::CaseSensitivity caseSensitivity, int limit)
{
    // contains() is true for an empty query, so without this every line would be a hit.
    if (query.isEmpty())
        return QList<SearchHit>();
    return collectHits(text, limit, [&](QStringView line) -> std::expected<bool, ToolFailure> {
        return line.contains(query, caseSensitivity);
    });
}

std::expected<QList<SearchHit>, ToolFailure> regexSearch(QStringView query, QStringView text,
    Qt::CaseSensitivity caseSensitivity, int limit, const QDeadlineTimer& deadline)
{
    UErrorCode status = U_ZERO_ERROR;
    UParseError where {};
    const uint32_t flags = caseSensitivity == Qt::CaseInsensitive ? UREGEX_CASE_INSENSITIVE : 0;
    const std::unique_ptr<icu::RegexPattern> pattern(
        icu::RegexPattern::compile(aliasOf(query), flags, where, status));
    // This has to come before the matcher is made, because a failed compile leaves no pattern to
    // call.
    if (U_FAILURE(status)) {
        return std::unexpected(ToolFailure {
            u"Invalid regular expression: "_s + compileErrorDescription(status, where) });
    }
    const std::unique_ptr<icu::RegexMatcher> matcher(pattern->matcher(status));
    // Both callbacks keep the address of `deadline`, which therefore has to live as long as the
    // matcher; the default made in search() lasts until this function returns.
    matcher->setMatchCallback(beforeDeadline, &deadline, status);
    matcher->setFindProgressCallback(beforeDeadlineAt, &deadline, status);
    Q_ASSERT(U_SUCCESS(status));

    return collectHits(text, limit, [&](QStringView line) -> std::expected<bool, ToolFailure> {
        const icu::UnicodeString input = aliasOf(line);
        // The matcher refers to `input` instead of copying it, so the string is a named local that
        // lives through find(). One matcher serves all lines, and the pattern is compiled only
        // once.
        matcher->reset(input);
        const bool found = matcher->find(0, status);
        // Besides the deadline, ICU stops a match that outgrows its backtracking stack: the same
        // catastrophic pattern, so the same answer.
        if (U_FAILURE(status))
            return tooSlow();
        return found;
    });
}

} // namespace

std::expected<QList<SearchHit>, ToolFailure> search(QStringView query, QStringView text,
    QueryKind kind, Qt::CaseSensitivity caseSensitivity, int limit,
    std::optional<QDeadlineTimer> deadline)
{
    if (kind == QueryKind::Literal)
        return literalSearch(query, text, caseSensitivity, limit);
    // The default deadline starts here, once for the whole text and not anew for each line. The
    // literal search above takes no deadline.
    return regexSearch(
        query, text, caseSensitivity, limit, deadline.value_or(QDeadlineTimer(kDefaultDeadlineMs)));
}

} // namespace wendroft::MarkdownText
