/*
 * Looks for a text or regular expression in the workspace's documents and returns one `path:line:
 * text` entry per hit. perform() gets the list of documents from documentsToSearch(), then reads
 * and searches them one after another until the list, the result limit or the time limit is used
 * up. It pauses at intervals so that the main thread can do other work. Hits found before an early
 * stop are kept, and notes at the end tell the model what was left out.
 */
#include "AI/Tools/SearchFilesTool.h"

#include "AI/Core/AgentEnvironment.h"
#include "AI/Core/MarkdownText.h"
#include "AI/Core/UnicodeText.h"
#include "AI/Tools/ToolSupport.h"
#include "Markdown/LineText.h"
#include "Support/EventLoopPause.h"
#include "Support/Localization.h"

#include <QDeadlineTimer>

namespace wendroft {

using namespace Qt::StringLiterals;

namespace {

constexpr qint64 kDefaultLimit = 50;
// Highest value max_results can reach, whatever the call asks for.
constexpr qint64 kMaxLimit = 200;
constexpr qsizetype kYieldInterval = 8; // documents searched between two yields of the main thread
constexpr qsizetype kMaxLineShown = 200;

// The documents a search covers: the one named by `path`, else those below the folder.
std::expected<QStringList, ToolError> documentsToSearch(
    const std::optional<QString>& path, const AgentEnvironment& env)
{
    // A path that can be read as a document is searched alone. If the read fails, the path is
    // taken as a folder, so for a path that is neither, the error comes from listFiles().
    if (path) {
        if (const auto document = env.read(path))
            return QStringList { document->path };
    }
    const auto entries = env.listFiles(path, AgentEnvironment::Depth::Recursive);
    if (!entries)
        return std::unexpected(entries.error());
    QStringList documents;
    for (const AgentFileEntry& entry : *entries) {
        if (!entry.isDirectory)
            documents.append(entry.path);
    }
    return documents;
}

QString shownLine(const QString& line)
{
    // The cut comes before the trim, so what the trim drops has already counted towards
    // kMaxLineShown. `cut` is a named variable because the trimmed text is taken from it before
    // toString().
    const QString cut = UnicodeText::truncated(line, kMaxLineShown, u"…");
    return trimmedLine(cut).toString();
}

} // namespace

ToolDefinition SearchFilesTool::schema()
{
    using namespace ToolSupport::SchemaTypes;
    return ToolDefinition::make(u"search_files"_s,
        u"Search for text in the workspace documents (unsaved editor buffers included). "
        u"Returns `path:line: text` for each matching line. Plain, case-insensitive text by "
        u"default."_s,
        {
            { u"query"_s, kString,
                u"Text to look for (or a regular expression when `regex` is true)."_s },
            { u"path"_s, kString,
                u"Limit the search to this folder or file (relative to the workspace root)."_s },
            { u"regex"_s, kBoolean, u"Treat query as a regular expression. Default false."_s },
            { u"case_sensitive"_s, kBoolean, u"Default false."_s },
            { u"max_results"_s, kInteger, u"Maximum matching lines to return. Default 50."_s },
        },
        { u"query"_s });
}

ToolSummary SearchFilesTool::summary(const ToolArgs& args) const
{
    return { u"magnifyingglass"_s,
        L(u"ai.tool.search"_s).arg(args.nonEmptyString(u"query"_s).value_or(QString())),
        std::nullopt };
}

QCoro::Task<std::expected<ToolResult, ToolError>> SearchFilesTool::perform(
    ToolArgs args, AgentEnvironment& env, CancellationToken cancel) const
{
    const QString query = args.nonEmptyString(u"query"_s).value_or(QString());
    // max_results=0 becomes 1 and 1000 becomes 200. A limit of at least 1 also keeps the remaining
    // number passed to search() positive.
    const qint64 limit
        = std::clamp<qint64>(args.integer(u"max_results"_s).value_or(kDefaultLimit), 1, kMaxLimit);
    const auto documents = documentsToSearch(args.nonEmptyString(u"path"_s), env);
    if (!documents)
        co_return std::unexpected(documents.error());
    // Answered separately, so that an empty folder does not read like a query without matches.
    if (documents->isEmpty()) {
        co_return ToolResult { u"(no documents to search)"_s,
            ToolSupport::countDetail(u"ai.tool.search.count"_s, 0), std::nullopt, std::nullopt,
            false, false, std::nullopt };
    }

    const auto kind = args.boolean(u"regex"_s).value_or(false)
        ? MarkdownText::QueryKind::RegularExpression
        : MarkdownText::QueryKind::Literal;
    const auto caseSensitivity = args.boolean(u"case_sensitive"_s).value_or(false)
        ? Qt::CaseSensitive
        : Qt::CaseInsensitive;
    // One deadline covers the whole call. It is checked between documents and also handed to each
    // search, so one slow expression does not get a fresh allowance per document.
    const QDeadlineTimer deadline(m_searchTime);
    QStringList found;
    qsizetype searched = 0;
    qsizetype unreadable = 0;
    bool limitReached = false;
    bool timedOut = false;
    for (qsizetype j = 0; j < documents->size() && !limitReached; ++j) {
        // Checked on each round because cancelling can happen during the pause below. It drops the
        // hits found so far, whereas running out of time keeps them.
        if (cancel.isCancelled())
            co_return std::unexpected(ToolError(ToolCancellation {}));
        if (deadline.hasExpired()) {
            timedOut = true;
            break;
        }
        // With an interval of 8 the pauses come at j = 7, 15, 23 and so on, before that document
        // is read; a search of up to seven documents never pauses.
        if (j % kYieldInterval == kYieldInterval - 1)
            co_await EventLoopPause(std::chrono::milliseconds(0));
        const QString& path = (*documents)[j];
        const auto document = env.read(path);
        // The list was made before the loop, so a file may have become unreadable since. It is
        // counted and skipped, and the remaining documents are still searched.
        if (!document) {
            ++unreadable;
            continue;
        }
        ++searched;
        // Only the places still free are asked for: with a limit of 50 and 48 hits found, this
        // document may add 2.
        const auto hits = MarkdownText::search(
            query, document->text, kind, caseSensitivity, int(limit - found.size()), deadline);
        // A search error ends the whole call, even if earlier documents gave hits.
        if (!hits)
            co_return std::unexpected(ToolError(hits.error()));
        for (const MarkdownText::SearchHit& hit : *hits) {
            found.append(
                document->path + u':' + QString::number(hit.line) + u": "_s + shownLine(hit.text));
            // The break leaves only the inner loop; the flag is what stops the outer one.
            if (found.size() >= limit) {
                limitReached = true;
                break;
            }
        }
    }

    QStringList notes;
    if (limitReached) {
        notes.append(u"…(stopped at "_s + QString::number(limit)
            + u" results; narrow the query or pass `path`)"_s);
    }
    // `searched` leaves out unreadable files, while the total is the size of the full list.
    if (timedOut) {
        notes.append(u"…(stopped after "_s
            + QString::number(
                std::chrono::duration_cast<std::chrono::seconds>(m_searchTime).count())
            + u" seconds; searched "_s + QString::number(searched) + u" of "_s
            + QString::number(documents->size())
            + u" documents. Pass `path` to narrow the search)"_s);
    }
    if (unreadable > 0)
        notes.append(u"("_s + ToolSupport::counted(unreadable, u"file") + u" could not be read)"_s);

    ToolResult result;
    // The notes are added in both cases, so “No matches” after a timeout is not taken for a
    // complete search.
    if (found.isEmpty()) {
        result.text = (QStringList { u"No matches for “"_s + query + u"” in "_s
                           + ToolSupport::counted(searched, u"document") + u"."_s }
            + notes)
                          .join(u'\n');
    } else {
        result.text = (found + notes).join(u'\n');
    }
    result.detail = ToolSupport::countDetail(u"ai.tool.search.count"_s, found.size());
    co_return result;
}

} // namespace wendroft
