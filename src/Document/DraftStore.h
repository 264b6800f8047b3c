#pragma once

#include "Document/DraftJournal.h"
#include "Document/FileSystem.h"
#include "Document/MarkdownFile.h"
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
// A draft of a text loaded from its file and edited since may instead hold a copy of that file
// ("<UUID>.<token>.base", taken only while the file is still as it was read) and the edits made
// since the load, so that the first pause of typing in a long document copies its file in the
// kernel rather than writing its text as JSON.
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

// The file a text was loaded from, as it was read then.
struct Base
{
    QString path;
    MarkdownFile::Stamp stamp;
    QByteArray digest; // SHA-256 of its bytes
};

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
// The same for the first store after the text was loaded from base: edits are all those made
// since the load. The draft is a copy of base's file and the edits while the file is still as
// it was read and the edits are few; otherwise it is written whole.
void store(const QUuid& id, const std::optional<QString>& file, std::function<TextPieces()> render,
    std::vector<DraftJournal::Edit> editsSinceLoad, Base base, StoreCompletion completion = {});
// The drafts still to recover, oldest first, read from the files named as drafts. A draft made of
// a copy of its file takes the file itself when the copy is gone, if the file still holds those
// bytes. Drafts equal to their file are deleted on the way; files that do not decode as drafts,
// and drafts whose text cannot be rebuilt, are skipped and left alone.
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
