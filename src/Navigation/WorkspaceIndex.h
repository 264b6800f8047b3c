#pragma once

#include "Support/Dispatch.h"
#include "Support/WorkCancellation.h"

#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

namespace wendroft {

// The documents of a workspace folder with precomputed search keys, behind quick open. Scans run
// on "wendroft.index", searches on "wendroft.index-search" over a copy of the list taken at the
// call; everything else, and every completion, on the main thread.
class WorkspaceIndex : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(WorkspaceIndex)

public:
    static constexpr int kMaxEntries = 100'000;

    struct Entry
    {
        QString path; // the root as the caller gave it, joined with `relative`
        QString relative; // below the root, with extension: notes/plan.md
        QString name; // file name without extension
        // Matching compares these unit by unit.
        QString nameKey; // `name` lowercased
        QString pathKey; // `relative` lowercased
        QString pinyinKey;
        QString initialsKey;
        // The units each key holds, folded into 64 bits: a query unit missing from a key rules
        // that key out without a walk over it. 0: not worked out, the key is walked.
        quint64 nameUnits = 0;
        quint64 pathUnits = 0;
        quint64 pinyinUnits = 0;
        quint64 initialsUnits = 0;
    };

    using Cancellation = std::shared_ptr<WorkCancellation>;

    WorkspaceIndex();
    ~WorkspaceIndex() override;

    const QList<Entry>& entries() const { return m_entries; }
    // True once a scan completed and nothing invalidated or restarted it since.
    bool isReady() const { return m_isReady; }
    bool isScanning() const { return m_activeScan != nullptr; }
    // The folder of the last requested scan; empty before the first.
    const QString& root() const { return m_scanningRoot; }
    // The queues the scans and the searches run on, for whoever must know they are done.
    SerialQueue& scanQueue() { return m_queue; }
    SerialQueue& searchQueue() { return m_searchQueue; }

    // Scans the folder in the background, keeping a running scan of the same folder (whose
    // completion stays the only one called). A new folder's entries are dropped at once; the
    // same folder's stay searchable meanwhile.
    void rebuild(const QString& root, std::function<void()> completion);
    // Not ready until the next rebuild; cancels the scan in flight. Entries are kept.
    void invalidate();
    // Calls completion with at most `limit` entries, unless the token is cancelled first. An
    // empty query answers the recent files that are in the list, then the list's first files.
    void search(const QString& query, const QStringList& recents, int limit,
        const Cancellation& cancellation, std::function<void(QList<Entry>)> completion);

    // The sorted entries of a folder; empty when cancelled.
    static QList<Entry> scan(const QString& root, const WorkCancellation& cancellation);
    // The best `limit` entries for a non-empty query key, best first; empty when cancelled.
    static QList<Entry> match(const QString& query, const QList<Entry>& entries, int limit,
        const WorkCancellation& cancellation);
    // An entry's score for a query key (lowercased, without white space): the best weighted
    // score of its keys, plus 400 when its name starts with the query; std::nullopt: no match.
    static std::optional<int> score(const Entry& entry, const QString& queryKey);

signals:
    // The list went stale (and a scan in flight was dropped); whoever shows results may rebuild.
    void invalidated();

private:
    QList<Entry> m_entries;
    bool m_isReady = false;
    Cancellation m_activeScan;
    QString m_scanningRoot;
    SerialQueue m_queue;
    SerialQueue m_searchQueue;
};

} // namespace wendroft
