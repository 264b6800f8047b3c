#pragma once

#include "Markdown/BaselineCapture.h"
#include "Markdown/MarkdownExporter.h"
#include "Markdown/SourceMeta.h"
#include "Support/TextPieces.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <unordered_set>

namespace wendroft {

class AttributedString;
class MarkdownSnapshot;
class SerialQueue;
class SnapshotHistory;
class UndoManager;
struct TextRange;

// What a save writes of one document: the loaded text while it is unedited, else the export
// against the load's baseline, in which every block no edit touched keeps its source byte for
// byte. Snapshots render off the main thread, once per revision for as long as a reader holds
// one, each from the tree of the newest earlier one. Main thread only, except the baseline capture
// and the snapshots.
class DocumentMarkdown
{
public:
    explicit DocumentMarkdown(UndoManager& undo);
    ~DocumentMarkdown();

    // Lets go of the loaded document's baseline, export trees and snapshot before another loads.
    void release();
    // A new document: markdown as read and the meta of its import, before the text is installed.
    void willLoad(const QString& markdown, SourceMeta meta);
    // The installed text: its baseline is captured in the background; no block counts as edited.
    // onCaptured, when given, runs on the main thread once the capture is done and has let go of
    // its copy of the text.
    void didLoad(const AttributedString& text, std::function<void()> onCaptured = {});
    // A change of the storage, the styler's own included.
    void noteEdit(TextRange range, int changeInLength);
    // The imported blocks within around in text were edited.
    void noteChangedOrigins(const AttributedString& text, TextRange around);
    // The text moved on from the revision of the last snapshot.
    void textDidChange();

    // The Markdown of text at revision, rendered when the closure first runs (on any thread, any
    // number of times); revision 0 answers the loaded text.
    std::function<QString()> snapshot(const AttributedString& text, int revision);
    // The same Markdown read block by block, for writing it out without a whole copy.
    std::function<TextPieces()> pieces(const AttributedString& text, int revision);
    // The export of text block by block.
    MarkdownExporter::Blocks blocks(const AttributedString& text) const;

    const SourceMeta& meta() const { return m_meta; }
    // Inside an undo group: the old meta comes back when the group is undone.
    void replaceMeta(SourceMeta meta);
    const std::unordered_set<const BlockOrigin*>& changedOrigins() const
    {
        return m_changedOrigins;
    }
    // The blocks exports compare against: the load's capture (waited for) and the blocks
    // extendBaseline brought in since.
    const Baseline& baseline() const;
    // Blocks entering from elsewhere keep their canonical renderings, so later exports compare
    // them too.
    void extendBaseline(const AttributedString& added);

private:
    static SerialQueue& baselineQueue();
    // The rendering of text at revision that readers of this revision share.
    std::shared_ptr<MarkdownSnapshot> snapshotOf(const AttributedString& text, int revision);
    void captureBaselineInBackground(
        const AttributedString& text, std::function<void()> onCaptured = {});

    UndoManager& m_undo;
    MarkdownExporter m_exporter;
    SourceMeta m_meta { QStringLiteral("\n"), -1 };
    std::optional<BaselineCapture> m_loadBaseline;
    // Set once extendBaseline adds blocks; then it holds the load's blocks too.
    std::shared_ptr<const Baseline> m_extendedBaseline;
    std::optional<QString> m_loadedText;
    std::optional<int> m_snapshotRevision;
    // Shared while a reader holds it: a long document's Markdown is not kept once read.
    std::weak_ptr<MarkdownSnapshot> m_snapshot;
    std::shared_ptr<SnapshotHistory> m_history; // shared with the snapshots' renderings
    std::unordered_set<const BlockOrigin*> m_changedOrigins;
};

} // namespace wendroft
