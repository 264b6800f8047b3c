/*
 * Hands out a document's Markdown as closures that can run later and elsewhere. willLoad() stores
 * the text and meta, then didLoad() captures the baseline in the background and publishes a first
 * export tree to the history. Edits are reported through noteEdit(), noteChangedOrigins() and
 * textDidChange(). snapshotOf() copies all that a rendering needs, and each rendering publishes
 * its tree for later ones to start from.
 */
#include "Editor/DocumentMarkdown.h"

#include "BlockModel/AttributeKeys.h"
#include "BlockModel/BlockOrigin.h"
#include "Editor/MarkdownSnapshot.h"
#include "Platform/Text/UndoManager.h"
#include "Support/Dispatch.h"

namespace wendroft {

namespace {

// The extended baseline comes first because it includes the load's blocks. The empty one is
// static, so the reference returned stays valid.
const Baseline& baselineOf(
    const std::optional<BaselineCapture>& load, const std::shared_ptr<const Baseline>& extended)
{
    static const Baseline none;
    if (extended)
        return *extended;
    return load ? load->baseline() : none;
}

} // namespace

DocumentMarkdown::DocumentMarkdown(UndoManager& undo)
    : m_undo(undo)
    , m_history(std::make_shared<SnapshotHistory>())
{ }

DocumentMarkdown::~DocumentMarkdown() = default;

// One queue serves all documents.
SerialQueue& DocumentMarkdown::baselineQueue()
{
    static SerialQueue queue(QStringLiteral("wendroft.baseline"));
    return queue;
}

void DocumentMarkdown::release()
{
    m_loadBaseline.reset();
    m_extendedBaseline.reset();
    m_snapshot.reset();
    m_snapshotRevision.reset();
    // These are bare pointers that keep no origin alive, so they must not outlast the text they
    // came from.
    m_changedOrigins.clear();
    m_history->startGeneration();
}

void DocumentMarkdown::willLoad(const QString& markdown, SourceMeta meta)
{
    m_loadedText = markdown;
    m_meta = std::move(meta);
}

void DocumentMarkdown::didLoad(const AttributedString& text, std::function<void()> onCaptured)
{
    captureBaselineInBackground(text, std::move(onCaptured));
    m_snapshotRevision.reset();
    m_snapshot.reset();
    m_changedOrigins.clear();
}

void DocumentMarkdown::captureBaselineInBackground(
    const AttributedString& text, std::function<void()> onCaptured)
{
    // This comes before point() is taken below, so the tree is published into the new generation.
    // m_meta is copied here too, which is why willLoad() has to run first.
    m_history->startGeneration();
    // The loaded text's export tree comes with its baseline: the first snapshot after an edit
    // then renders only the edited blocks.
    m_loadBaseline.emplace(
        baselineQueue(), text,
        [history = m_history, at = m_history->point(), meta = m_meta](
            const AttributedString& captured, const Baseline& baseline) {
            // The set of changed origins is empty because nothing has been edited at load.
            history->publish(at,
                std::make_shared<const MarkdownExporter::Tree>(MarkdownExporter().exportTree(
                    captured, meta, baseline, std::unordered_set<const BlockOrigin*>())));
        },
        [onCaptured = std::move(onCaptured)] {
            if (onCaptured)
                runOnMain(onCaptured);
        });
    // It was built on the previous load's blocks.
    m_extendedBaseline.reset();
}

const Baseline& DocumentMarkdown::baseline() const
{
    return baselineOf(m_loadBaseline, m_extendedBaseline);
}

void DocumentMarkdown::extendBaseline(const AttributedString& added)
{
    // baseline() waits for the load's capture if that is still running. Renderings that hold the
    // previous extended baseline keep it alive by their shared pointer.
    m_extendedBaseline
        = std::make_shared<const Baseline>(m_exporter.captureBaseline(added, baseline()));
    // A tree depends on the baseline and the meta as well as the text, and noteEdit() reports text
    // changes alone. Changing either of the two therefore starts a generation.
    m_history->startGeneration();
}

void DocumentMarkdown::noteEdit(TextRange range, int changeInLength)
{
    m_history->noteEdit(range, changeInLength);
}

void DocumentMarkdown::noteChangedOrigins(const AttributedString& text, TextRange around)
{
    text.enumerateAttribute(kOriginAttribute, around,
        [this](const std::optional<AttributeValue>& value, TextRange, bool&) {
            if (const auto origin = value ? value->as<BlockOrigin>() : nullptr)
                m_changedOrigins.insert(origin.get());
        });
}

// Closures already handed out own their snapshot and still answer the older revision; only the
// next request makes a new one.
void DocumentMarkdown::textDidChange()
{
    m_snapshotRevision.reset();
    m_snapshot.reset();
}

void DocumentMarkdown::replaceMeta(SourceMeta meta)
{
    // The trailer, say, is no text of the storage, so undoing the text alone would lose it.
    m_undo.registerUndo([this, previous = m_meta] { replaceMeta(previous); });
    // The undo step runs this same method, which in turn registers the meta it replaces.
    m_meta = std::move(meta);
    m_history->startGeneration();
}

MarkdownExporter::Blocks DocumentMarkdown::blocks(const AttributedString& text) const
{
    return m_exporter.exportBlocks(text, m_meta, baseline(), std::nullopt);
}

std::function<QString()> DocumentMarkdown::snapshot(const AttributedString& text, int revision)
{
    // The text as read is returned without an export, so an unedited document is written back
    // unchanged.
    if (revision == 0 && m_loadedText)
        return [text = *m_loadedText] { return text; };
    return [snapshot = snapshotOf(text, revision)] { return snapshot->value(); };
}

std::function<TextPieces()> DocumentMarkdown::pieces(const AttributedString& text, int revision)
{
    if (revision == 0 && m_loadedText)
        return [text = *m_loadedText] { return TextPieces(text); };
    return [snapshot = snapshotOf(text, revision)] { return snapshot->pieces(); };
}

std::shared_ptr<MarkdownSnapshot> DocumentMarkdown::snapshotOf(
    const AttributedString& text, int revision)
{
    // The lock succeeds only while some closure still holds the snapshot. The revision has to
    // match as well.
    if (std::shared_ptr<MarkdownSnapshot> held = m_snapshot.lock();
        held && m_snapshotRevision == revision)
        return held;
    // Taken now, so the closure answers this revision whatever the live text does later. The
    // tree of an earlier rendering, when there is one, leaves only the edited blocks to render.
    auto snapshot = std::make_shared<MarkdownSnapshot>(
        [text, meta = m_meta, exporter = m_exporter, load = m_loadBaseline,
            extended = m_extendedBaseline, changed = m_changedOrigins, history = m_history,
            at = m_history->point()] {
            using Tree = MarkdownExporter::Tree;
            // Resolved inside the rendering, so a wait for the load's capture falls on the thread
            // that runs it and not on the caller of snapshotOf().
            const Baseline& baseline = baselineOf(load, extended);
            std::shared_ptr<const Tree> tree;
            // Three outcomes: an earlier tree with no edits since is reused as it is, one with
            // edits is updated over the edited range, and without a tree, or when the update
            // yields none, the whole text is exported.
            if (const std::optional<SnapshotHistory::Base> base = history->base(at)) {
                if (!base->edited) {
                    tree = base->tree;
                } else if (std::optional<Tree> updated = exporter.updateTree(*base->tree, text,
                               meta, baseline, changed, *base->edited, base->changeInLength)) {
                    tree = std::make_shared<const Tree>(std::move(*updated));
                }
            }
            if (!tree)
                tree = std::make_shared<const Tree>(
                    exporter.exportTree(text, meta, baseline, changed));
            history->publish(at, tree);
            return tree;
        });
    // Only a weak reference stays here, so the rendering is freed with the last closure that reads
    // it.
    m_snapshot = snapshot;
    m_snapshotRevision = revision;
    return snapshot;
}

} // namespace wendroft
