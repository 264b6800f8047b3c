#pragma once

#include "Document/DraftJournal.h"
#include "Document/FileSystem.h"
#include "Support/TextPieces.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QUuid>

#include <functional>
#include <optional>
#include <vector>

namespace wendroft {

// Keeps the unsaved text of open documents on disk, one JSON file per draft ("<UUID>.json") in the
// Drafts folder of the program's data folder, so that it survives an abnormal end. A draft is
// written whole once; later stores append only what changed to its journal ("<UUID>.edits"), until
// the journal grows past a share of the text and the draft is written whole again. All file work
// runs in order on one serial queue ("wendroft.drafts"); completions are posted to the main thread.
// Listing and storing first remove what killed writes left in the folder.
namespace DraftStore {

struct Draft
{
    QUuid id;
    std::optional<QString> file; // the document's path; none for an untitled document
    QString text;
    QDateTime updated;

    friend bool operator==(const Draft&, const Draft&) = default;
};

using StoreCompletion = std::function<void(std::optional<SystemError>)>;

// Calls render on the drafts queue and writes the draft atomically, or appends to its journal what
// changed since its last store, found by comparing with that text's fingerprint (the text itself is
// not kept); the completion, when given, gets no error or the error of the step that failed.
void store(const QUuid& id, const std::optional<QString>& file, std::function<QString()> render,
    StoreCompletion completion = {});
// The same for a text rendered in pieces, which are fingerprinted and written as they come.
void store(const QUuid& id, const std::optional<QString>& file, std::function<TextPieces()> render,
    StoreCompletion completion = {});
// The same, told the edits made since the previous store of this draft, or none when they are not
// known (the draft is then written whole): they are appended to its journal as they are, and
// render is called only when the draft is written whole. No text is held or compared.
void store(const QUuid& id, const std::optional<QString>& file, std::function<QString()> render,
    std::optional<std::vector<DraftJournal::Edit>> edits, StoreCompletion completion = {});
// The same for a text rendered in pieces, written as they come when the draft is written whole.
void store(const QUuid& id, const std::optional<QString>& file, std::function<TextPieces()> render,
    std::optional<std::vector<DraftJournal::Edit>> edits, StoreCompletion completion = {});
// The drafts still to recover, oldest first, read from the files named as drafts. Drafts equal to
// their file are deleted on the way; files that do not decode as drafts are skipped and left alone.
void pending(std::function<void(QList<Draft>)> completion);
// Deletes the draft's files; every failure is ignored.
void remove(const QUuid& id);
// The document's text as last stored is on disk in its file: the draft holds nothing to recover
// until the next store, which goes on appending to its journal.
void markSaved(const QUuid& id);
// Posts the completion once every operation queued before it has finished.
void flush(std::function<void()> completion);

} // namespace DraftStore
} // namespace wendroft
