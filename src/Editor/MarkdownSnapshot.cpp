/*
 * Renders a revision's Markdown on first use and lets later revisions build on earlier trees. A
 * renderer takes the point() of its text, asks base() for a tree and the edits since, and hands
 * its own tree to publish(). Each class guards its state with its own lock; MarkdownSnapshot keeps
 * its lock while rendering, SnapshotHistory only for short bookkeeping.
 */
#include "Editor/MarkdownSnapshot.h"

#include <algorithm>

namespace wendroft {

MarkdownSnapshot::MarkdownSnapshot(std::function<std::shared_ptr<const Tree>()> render)
    : m_render(std::move(render))
{ }

std::shared_ptr<const MarkdownSnapshot::Tree> MarkdownSnapshot::tree()
{
    if (m_render) {
        m_tree = m_render();
        m_render = nullptr; // frees the copy of the text it held
    }
    return m_tree;
}

QString MarkdownSnapshot::value()
{
    const std::lock_guard lock(m_lock);
    if (!m_value) {
        m_value = MarkdownExporter::markdown(*tree());
        m_tree.reset(); // the text answers every later reader
    }
    return *m_value;
}

TextPieces MarkdownSnapshot::pieces()
{
    const std::lock_guard lock(m_lock);
    if (m_value)
        return TextPieces(*m_value);
    return MarkdownExporter::pieces(tree());
}

void SnapshotHistory::noteEdit(TextRange range, int changeInLength)
{
    const std::lock_guard lock(m_lock);
    m_edits.push_back({ range, changeInLength });
    ++m_point.edits;
    // The 4,097th edit of a generation pushes out edit 0 and m_firstKept becomes 1, so a tree from
    // before that edit can no longer serve as a base.
    if (m_edits.size() > kKeptEdits) {
        m_edits.pop_front();
        ++m_firstKept;
    }
}

void SnapshotHistory::startGeneration()
{
    const std::lock_guard lock(m_lock);
    ++m_point.generation;
    m_point.edits = 0;
    m_firstKept = 0;
    m_edits.clear();
    m_tree.reset();
}

SnapshotHistory::Point SnapshotHistory::point() const
{
    const std::lock_guard lock(m_lock);
    return m_point;
}

std::optional<SnapshotHistory::Base> SnapshotHistory::base(Point at) const
{
    const std::lock_guard lock(m_lock);
    if (!m_tree || m_treePoint.generation != at.generation || at.generation != m_point.generation
        || m_treePoint.edits > at.edits || m_treePoint.edits < m_firstKept)
        return std::nullopt;
    Base base { m_tree, {}, 0 };
    // The union of the edits, each in the coordinates after it, as one range after all of them.
    std::optional<TextRange> dirty;
    for (quint64 i = m_treePoint.edits; i < at.edits; ++i) {
        const Edit& edit = m_edits[std::size_t(i - m_firstKept)];
        base.changeInLength += edit.changeInLength;
        if (!dirty) {
            dirty = edit.range;
            continue;
        }
        int dirtyEnd = dirty->end();
        // The dirty end shifts only if the edit's old end lay at or before it. Three characters
        // typed at 10 make 10 to 13 dirty; one then typed at 2 moves the end to 14, and the union
        // is 2 to 14.
        if (dirtyEnd >= edit.range.end() - edit.changeInLength)
            dirtyEnd += edit.changeInLength;
        const int start = std::min(dirty->location, edit.range.location);
        dirty = TextRange { start, std::max(0, std::max(edit.range.end(), dirtyEnd) - start) };
    }
    base.edited = dirty;
    return base;
}

void SnapshotHistory::publish(Point at, std::shared_ptr<const Tree> tree)
{
    const std::lock_guard lock(m_lock);
    // A tree rendered for an earlier generation comes too late: its edit count means nothing in
    // this one.
    if (at.generation != m_point.generation)
        return;
    if (m_tree && m_treePoint.generation == at.generation && m_treePoint.edits > at.edits)
        return;
    m_tree = std::move(tree);
    m_treePoint = at;
}

} // namespace wendroft
