#pragma once

#include "Markdown/MarkdownExporter.h"
#include "Platform/Text/TextRange.h"
#include "Support/TextPieces.h"

#include <QString>

#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace wendroft {

// The Markdown of one revision, its export tree rendered at most once: the first reader renders
// under the lock, every other reader (on any thread) waits for it and gets the same text.
class MarkdownSnapshot
{
public:
    using Tree = MarkdownExporter::Tree;

    explicit MarkdownSnapshot(std::function<std::shared_ptr<const Tree>()> render);
    MarkdownSnapshot(const MarkdownSnapshot&) = delete;
    MarkdownSnapshot& operator=(const MarkdownSnapshot&) = delete;

    QString value();
    // The same text read block by block from the tree, never joined: what writes a long
    // document to disk holds no copy of it.
    TextPieces pieces();

private:
    std::shared_ptr<const Tree> tree(); // under the lock

    std::mutex m_lock;
    std::function<std::shared_ptr<const Tree>()> m_render; // dropped once it has run
    std::shared_ptr<const Tree> m_tree;
    std::optional<QString> m_value;
};

// What one document's snapshots share: the export tree of the newest text rendered so far and
// the storage edits since, so that a snapshot after a keystroke renders only the blocks around
// it. Edits are noted on the main thread; trees are published and read on any thread.
class SnapshotHistory
{
public:
    using Tree = MarkdownExporter::Tree;

    // Where a text stands: the document generation (a new one for every load, baseline or
    // meta) and the number of storage edits noted in it.
    struct Point
    {
        quint64 generation = 0;
        quint64 edits = 0;
    };
    // A tree to start from and the edits since its text, in the coordinates after them; none
    // when the tree is of this very text.
    struct Base
    {
        std::shared_ptr<const Tree> tree;
        std::optional<TextRange> edited;
        int changeInLength = 0;
    };

    static constexpr std::size_t kKeptEdits = 4096;

    // Main thread.
    void noteEdit(TextRange range, int changeInLength);
    void startGeneration(); // drops every tree and edit
    Point point() const;

    // Any thread: the newest tree of the point's generation written at or before it.
    std::optional<Base> base(Point at) const;
    void publish(Point at, std::shared_ptr<const Tree> tree);

private:
    struct Edit
    {
        TextRange range;
        int changeInLength = 0;
    };

    mutable std::mutex m_lock;
    Point m_point;
    quint64 m_firstKept = 0; // the index of m_edits.front() among the generation's edits
    std::deque<Edit> m_edits;
    std::shared_ptr<const Tree> m_tree;
    Point m_treePoint;
};

} // namespace wendroft
