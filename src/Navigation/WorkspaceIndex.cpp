/*
 * Lists a folder's documents on one serial queue and answers fuzzy queries over a copy of that
 * list on another. A rebuild walks the tree, works out the search keys of each document, sorts by
 * relative path and hands the list to the main thread, which installs it only while its token is
 * still the active one. A search reduces the query to a key, then ranks the entries by score, or
 * puts recent files first when the key is empty. Members are read and written on the main thread
 * only; the queues work on captured copies and poll their cancellation token.
 */
#include "Navigation/WorkspaceIndex.h"

#include "Navigation/FileTree.h"
#include "Navigation/Pinyin.h"
#include "Support/NativePath.h"

#include <QCollator>
#include <QHash>
#include <QPointer>
#include <QSet>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <numeric>
#include <optional>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

namespace wendroft {

namespace {

using Entry = WorkspaceIndex::Entry;

// Falls back to the path as given when realpath fails, as for a missing folder; the walk then
// cannot open it and finds nothing.
QString resolved(const QString& path)
{
    char buffer[PATH_MAX];
    if (realpath(NativePath::encode(path).constData(), buffer) == nullptr)
        return path;
    return NativePath::decode(buffer);
}

// Each unit sets the bit of its value modulo 64, so different units can share one: 'a' (97) and
// '!' (33) both set bit 33. A clear bit proves that a unit is absent; a set bit proves nothing.
quint64 unitsOf(QStringView text)
{
    quint64 units = 0;
    for (const QChar c : text)
        units |= quint64(1) << (c.unicode() % 64);
    return units;
}

Entry makeEntry(const QString& root, const QString& relative)
{
    Entry entry;
    entry.path = root + u'/' + relative;
    entry.relative = relative;
    const QString fileName = relative.mid(relative.lastIndexOf(u'/') + 1);
    // Only the last extension goes: plan.draft.md becomes plan.draft. Without a dot the index is
    // -1, and left(-1) keeps the whole name.
    entry.name = fileName.left(fileName.lastIndexOf(u'.'));
    entry.nameKey = entry.name.toLower();
    entry.pathKey = relative.toLower();
    auto pinyin = Pinyin::keys(entry.name);
    // A name without Han characters is its own pinyin and initials: the keys share one buffer,
    // which tells a search to score them once.
    entry.pinyinKey = pinyin.full == entry.nameKey ? entry.nameKey : std::move(pinyin.full);
    // Compared with the pinyin key, not the name key, because score() only checks a key against
    // the one just before it in its table.
    entry.initialsKey
        = pinyin.initials == entry.pinyinKey ? entry.pinyinKey : std::move(pinyin.initials);
    entry.nameUnits = unitsOf(entry.nameKey);
    entry.pathUnits = unitsOf(entry.pathKey);
    entry.pinyinUnits = unitsOf(entry.pinyinKey);
    entry.initialsUnits = unitsOf(entry.initialsKey);
    return entry;
}

// Walks a folder depth first in listing order, skipping hidden entries and ignored folders,
// never following symbolic links. Returns false once cancelled or full.
class Scanner
{
public:
    Scanner(QString root, const WorkCancellation& cancellation)
        : m_root(std::move(root))
        , m_cancellation(cancellation)
    { }

    // False stops every level above as well. A folder that cannot be opened counts as empty and
    // the walk goes on. Each level keeps its stream open while it descends, so a deep tree holds
    // one descriptor per level.
    bool walk(const QString& folder, const QString& relativeFolder)
    {
        DIR* stream = opendir(NativePath::encode(folder).constData());
        if (stream == nullptr)
            return true;
        bool going = true;
        while (going) {
            const dirent* item = readdir(stream);
            if (item == nullptr)
                break;
            if (m_cancellation.isCancelled()) {
                m_cancelled = true;
                going = false;
                break;
            }
            // This also drops "." and "..", which would otherwise send the walk round in circles.
            if (item->d_name[0] == '.')
                continue;
            const QString name = NativePath::decode(item->d_name);
            const QString relative = relativeFolder.isEmpty() ? name : relativeFolder + u'/' + name;
            if (isFolder(stream, *item)) {
                if (!FileTree::ignoredDirectories().contains(name))
                    going = walk(folder + u'/' + name, relative);
            } else if (FileTree::isDocumentName(name)) {
                found.append(makeEntry(m_root, relative));
                // The entry that reaches the limit is kept. A full list ends the walk without
                // setting m_cancelled, so scan() still sorts and returns it.
                going = found.size() < WorkspaceIndex::kMaxEntries;
            }
        }
        closedir(stream);
        return going && !m_cancelled;
    }

    bool isCancelled() const { return m_cancelled; }

    QList<Entry> found;

private:
    // Some file systems leave the type unknown, and only then is the entry looked up. A symbolic
    // link is not a folder either way, so it is not descended into, but one with a document's name
    // is listed as a file. A failed lookup counts as not a folder.
    static bool isFolder(DIR* stream, const dirent& item)
    {
        if (item.d_type != DT_UNKNOWN)
            return item.d_type == DT_DIR;
        struct stat info
        {
        };
        return fstatat(dirfd(stream), item.d_name, &info, AT_SYMLINK_NOFOLLOW) == 0
            && S_ISDIR(info.st_mode);
    }

    QString m_root;
    const WorkCancellation& m_cancellation;
    bool m_cancelled = false;
};

// Collation keys are made once per entry, so the comparisons need not collate the same path again.
// The sort moves indices and leaves the entries in place until the order is known; paths that
// collate equal keep their listing order.
void sortByRelative(QList<Entry>& entries)
{
    const QCollator collator = FileTree::nameCollator();
    std::vector<QCollatorSortKey> keys;
    keys.reserve(entries.size());
    for (const auto& entry : entries)
        keys.push_back(collator.sortKey(entry.relative));
    std::vector<qsizetype> order(entries.size());
    std::iota(order.begin(), order.end(), 0);
    std::ranges::stable_sort(
        order, [&](qsizetype a, qsizetype b) { return keys[a].compare(keys[b]) < 0; });
    QList<Entry> sorted;
    sorted.reserve(entries.size());
    for (const auto i : order)
        sorted.append(std::move(entries[i]));
    entries = std::move(sorted);
}

bool isSeparator(QChar c)
{
    return c == u' ' || c == u'-' || c == u'.' || c == u'/' || c == u'_';
}

// The fuzzy subsequence score of one key, before its weight; std::nullopt when Q is not a
// subsequence of K.
std::optional<int> keyScore(
    const QString& key, quint64 keyUnits, const QString& query, quint64 queryUnits)
{
    // The query must not be empty, as its first unit is read below; the length check then ensures
    // that the key has a first unit too.
    const qsizetype length = key.size();
    if (length < query.size() || (keyUnits != 0 && (queryUnits & ~keyUnits) != 0))
        return std::nullopt;
    int score = 0;
    qsizetype next = 0;
    qsizetype last = -1;
    // A hit on the key's first unit is worth 22 instead of 10. Each query unit takes the earliest
    // place it can, with no search for a better one: "pl" in "plan" gives 22, then 10 + 15 for the
    // adjacent l, less 4 / 4 for length, so 46.
    if (key[0] == query[0]) {
        score = 22;
        next = 1;
        last = 0;
    }
    for (qsizetype p = 1; p < length && next < query.size(); ++p) {
        if (key[p] != query[next])
            continue;
        score += 10;
        // Before the first hit last is -1 and p is at least 1, so the adjacency bonus needs a real
        // previous hit.
        if (p == last + 1)
            score += 15;
        if (isSeparator(key[p - 1]))
            score += 12;
        last = p;
        ++next;
    }
    if (next < query.size())
        return std::nullopt;
    // Longer keys lose a point for every four units, which can take the score below zero.
    return score - static_cast<int>(length / 4);
}

} // namespace

std::optional<int> WorkspaceIndex::score(const Entry& entry, const QString& query)
{
    struct Weighted
    {
        const QString* key;
        quint64 units;
        int weight;
    };
    // The order matters: keys that may share a buffer stand next to each other, so remembering one
    // previous key is enough.
    const Weighted weighted[] = { { &entry.nameKey, entry.nameUnits, 4 },
        { &entry.pinyinKey, entry.pinyinUnits, 3 }, { &entry.initialsKey, entry.initialsUnits, 3 },
        { &entry.pathKey, entry.pathUnits, 1 } };
    const quint64 queryUnits = unitsOf(query);
    std::optional<int> best;
    // A key sharing the previous key's buffer holds the same units: it is scored once.
    const QString* previous = nullptr;
    std::optional<int> previousScore;
    for (const auto& [key, units, weight] : weighted) {
        // Buffer address and size are compared, not the text. The remembered score is the one
        // before weighting, so a shared key still gets its own weight.
        const std::optional<int> score = previous && key->constData() == previous->constData()
                && key->size() == previous->size()
            ? previousScore
            : keyScore(*key, units, query, queryUnits);
        previous = key;
        previousScore = score;
        // The first score must replace the empty best rather than compete with 0: a single plain
        // hit in a key of 44 units scores 10 - 11 = -1.
        if (score)
            best = std::max(best.value_or(INT_MIN), *score * weight);
    }
    // For "pl" and "plan" the name key gives 46 * 4 = 184, and the prefix raises that to 584.
    if (best && entry.nameKey.startsWith(query))
        *best += 400;
    return best;
}

namespace {

// A UTF-16 unit's place in Unicode scalar order: surrogates, which make up the characters beyond
// the first plane, come after the rest of that plane.
char16_t scalarRank(char16_t unit)
{
    // Surrogates move up to 0xF800-0xFFFF and the units from 0xE000 down to 0xD800-0xF7FF, so the
    // two ranges swap places without overlapping.
    if (unit >= 0xD800 && unit < 0xE000)
        return char16_t(unit + 0x2000);
    if (unit >= 0xE000)
        return char16_t(unit - 0x800);
    return unit;
}

// A strict order: false for equal texts, and a text comes before any longer one it begins.
bool scalarsBefore(QStringView a, QStringView b)
{
    return std::ranges::lexicographical_compare(
        a, b, [](QChar x, QChar y) { return scalarRank(x.unicode()) < scalarRank(y.unicode()); });
}

// Below the first combining mark every text is already in canonical composed form.
bool isComposed(QStringView text)
{
    return std::ranges::all_of(text, [](QChar c) { return c.unicode() < 0x300; });
}

// A relative path as ties compare it: in canonical composed form, shared when it already is.
QString tieOrder(const QString& relative)
{
    return isComposed(relative) ? relative : relative.normalized(QString::NormalizationForm_C);
}

// The recents that are in the list come first, in their own order and without duplicates. The
// first `limit` entries are then enough to fill up, since those skipped there are already in the
// result: with limit 3, list a b c d e and recents e, b, the result e b a c is cut to e b a.
QList<Entry> recentsFirst(const QList<Entry>& entries, const QStringList& recents, int limit,
    const WorkCancellation& cancellation, bool& cancelled)
{
    const QSet<QString> wanted(recents.cbegin(), recents.cend());
    QHash<QString, const Entry*> byPath;
    if (!wanted.isEmpty()) {
        for (const auto& entry : entries) {
            if (cancellation.isCancelled()) {
                cancelled = true;
                return {};
            }
            if (wanted.contains(entry.path))
                byPath.insert(entry.path, &entry);
            // Once every recent file is found the rest of the list need not be read.
            if (byPath.size() == wanted.size())
                break;
        }
    }
    QList<Entry> result;
    QSet<QString> taken;
    for (const auto& path : recents) {
        const auto* entry = byPath.value(path);
        if (entry != nullptr && !taken.contains(path)) {
            taken.insert(path);
            result.append(*entry);
        }
    }
    for (const auto& entry : entries.first(std::min<qsizetype>(limit, entries.size()))) {
        if (!taken.contains(entry.path))
            result.append(entry);
    }
    return result.first(std::min<qsizetype>(limit, result.size()));
}

} // namespace

WorkspaceIndex::WorkspaceIndex()
    : m_queue(QStringLiteral("wendroft.index"))
    , m_searchQueue(QStringLiteral("wendroft.index-search"))
{ }

WorkspaceIndex::~WorkspaceIndex()
{
    // Its result would be dropped; cancelling lets the queue's thread end soon.
    if (m_activeScan)
        m_activeScan->cancel();
}

void WorkspaceIndex::rebuild(const QString& root, std::function<void()> completion)
{
    if (m_activeScan) {
        if (m_scanningRoot == root)
            return;
        m_activeScan->cancel();
    }
    auto token = std::make_shared<WorkCancellation>();
    m_activeScan = token;
    // Must run before m_scanningRoot is overwritten, as it compares with the previous root.
    if (m_scanningRoot != root)
        m_entries.clear();
    m_scanningRoot = root;
    m_isReady = false;
    // The worker calls only the static scan(); the guarded pointer is followed on the main thread
    // alone, where it is null if the index was destroyed meanwhile.
    m_queue.async([self = QPointer(this), root, token, completion = std::move(completion)] {
        if (token->isCancelled())
            return;
        auto result = scan(root, *token);
        runOnMain([self, token, completion, result = std::move(result)]() mutable {
            // A later rebuild() or an invalidate() has changed m_activeScan, so an outdated result
            // fails the token comparison.
            if (!self || self->m_activeScan != token || token->isCancelled())
                return;
            // The state is complete before the completion runs, so that it can read the entries or
            // start another rebuild; with the token still set, a rebuild of the same root would
            // return at once.
            self->m_activeScan.reset();
            self->m_entries = std::move(result);
            self->m_isReady = true;
            completion();
        });
    });
}

void WorkspaceIndex::invalidate()
{
    m_isReady = false;
    // The scan is dropped before the signal goes out: a slot that rebuilds the same root would
    // otherwise find it running and start nothing.
    if (m_activeScan) {
        m_activeScan->cancel();
        m_activeScan.reset();
    }
    emit invalidated();
}

void WorkspaceIndex::search(const QString& query, const QStringList& recents, int limit,
    const Cancellation& cancellation, std::function<void(QList<Entry>)> completion)
{
    // QList is implicitly shared, so the capture costs little, and replacing m_entries later does
    // not disturb a search under way.
    m_searchQueue.async(
        [entries = m_entries, query, recents, limit, cancellation, completion]() mutable {
            if (cancellation->isCancelled())
                return;
            // All white space goes, inner spaces too: "Plan B" searches for "planb".
            QString key;
            for (const QChar c : query.toLower()) {
                if (!c.isSpace())
                    key += c;
            }
            bool cancelled = false;
            auto result = key.isEmpty()
                ? recentsFirst(entries, recents, limit, *cancellation, cancelled)
                : match(key, entries, limit, *cancellation);
            // A cancelled match() leaves this flag false; the token is checked again on the main
            // thread.
            if (cancelled)
                return;
            runOnMain([cancellation, completion, result = std::move(result)]() mutable {
                if (!cancellation->isCancelled())
                    completion(std::move(result));
            });
        });
}

QList<Entry> WorkspaceIndex::scan(const QString& root, const WorkCancellation& cancellation)
{
    Scanner scanner(root, cancellation);
    // The result is not needed: it is false for a full list as well, and only a cancelled scan
    // gives up its entries.
    scanner.walk(resolved(root), QString());
    if (scanner.isCancelled())
        return {};
    sortByRelative(scanner.found);
    return std::move(scanner.found);
}

QList<Entry> WorkspaceIndex::match(const QString& query, const QList<Entry>& entries, int limit,
    const WorkCancellation& cancellation)
{
    // Ties are ordered by plain scalar order of the normalized relative paths; each kept entry
    // holds its normalized path, so a comparison never normalizes.
    struct Scored
    {
        int score;
        const Entry* entry;
        QString order;
    };
    std::vector<Scored> kept;
    // Past this point a full list is never empty, which the reads of kept.back() below rely on.
    if (limit <= 0)
        return {};
    // One place more than the limit, because an entry is inserted before the last one is dropped.
    kept.reserve(static_cast<std::size_t>(std::min<qsizetype>(limit, entries.size())) + 1);
    const auto full = [&] { return static_cast<int>(kept.size()) == limit; };
    for (const auto& entry : entries) {
        if (cancellation.isCancelled())
            return {};
        const auto score = WorkspaceIndex::score(entry, query);
        // Entries that cannot enter the list leave before the cost of normalizing their path.
        if (!score || (full() && *score < kept.back().score))
            continue;
        QString order = tieOrder(entry.relative);
        // A full list's last entry is the first to compare with: most ties end there.
        if (full() && *score == kept.back().score && !scalarsBefore(order, kept.back().order))
            continue;
        // After every kept entry that scores higher, or the same with a `relative` not after.
        const auto place = std::ranges::partition_point(kept, [&](const Scored& k) {
            return k.score > *score || (k.score == *score && !scalarsBefore(order, k.order));
        });
        if (place - kept.begin() >= limit)
            continue;
        // The list stays sorted and within the limit after each round: with limit 2 and scores 50
        // and 40, a 45 goes between them and the 40 drops out. Only pointers into `entries` are
        // held, and the winners are copied at the end.
        kept.insert(place, { *score, &entry, std::move(order) });
        if (static_cast<int>(kept.size()) > limit)
            kept.pop_back();
    }
    QList<Entry> result;
    result.reserve(static_cast<qsizetype>(kept.size()));
    for (const auto& k : kept)
        result.append(*k.entry);
    return result;
}

} // namespace wendroft
