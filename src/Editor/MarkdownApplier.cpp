/*
 * Swaps the document's text for a new Markdown text while touching as few blocks as it can, and
 * translates between Markdown lines and text positions. applyMarkdown() exports the current
 * blocks, imports the new text and replaces the span that differs; it then exports again and
 * replaces everything if the result does not match. replaceStorage() makes each change and keeps
 * the selection sensible, and reveal() shows the reader the place. The line methods count line
 * feeds over the same exported blocks.
 */
#include "Editor/MarkdownApplier.h"

#include "BlockModel/AttributeKeys.h"
#include "BlockModel/BlockOrigin.h"
#include "Editor/DocumentMarkdown.h"
#include "Editor/EditorController.h"
#include "Editor/EditorViewHooks.h"
#include "Editor/MarkdownSnapshot.h"
#include "Markdown/MarkdownImporter.h"
#include "Platform/Text/TextView.h"
#include "Support/Dispatch.h"
#include "Support/Localization.h"

namespace wendroft {

namespace {

// A block of an imported text: where it stands and the source it was read from.
struct NewBlock
{
    TextRange range;
    std::shared_ptr<const BlockOrigin> origin;
};

// Stretches of text without an origin are left out, since there is no source to compare them by.
std::vector<NewBlock> blocksOf(const AttributedString& text)
{
    std::vector<NewBlock> blocks;
    text.enumerateAttribute(kOriginAttribute, TextRange { 0, text.length() },
        [&blocks](const std::optional<AttributeValue>& value, TextRange range, bool&) {
            if (auto origin = value ? value->as<BlockOrigin>() : nullptr)
                blocks.push_back({ range, std::move(origin) });
        });
    return blocks;
}

// The gap counts too: a block with unchanged text but more blank lines before it is a different
// block.
bool sameBlock(const MarkdownExporter::ExportedBlock& old, const NewBlock& now)
{
    return old.body == now.origin->source() && old.gap == now.origin->gapBefore();
}

QStringView withoutTrailingNewlines(const QString& text)
{
    QStringView view(text);
    while (view.endsWith(u'\n'))
        view.chop(1);
    return view;
}

void highlight(EditorLayoutManager& manager, TextView* view, std::optional<TextRange> range)
{
    if (manager.blockHighlight() == range)
        return;
    manager.setBlockHighlight(range);
    if (view)
        view->viewport()->update();
}

int lineFeeds(const QString& text)
{
    return int(text.count(u'\n'));
}

} // namespace

MarkdownApplier::MarkdownApplier(EditorController& editor, DocumentMarkdown& markdown)
    : m_editor(editor)
    , m_markdown(markdown)
{ }

MarkdownApplyResult MarkdownApplier::applyMarkdown(const QString& markdown)
{
    TextStorage& storage = m_editor.storage();
    UndoManager& undo = m_editor.undo();
    const MarkdownExporter::Blocks current = m_markdown.blocks(storage.text());
    QString before;
    for (const MarkdownExporter::ExportedBlock& block : current.blocks)
        before += block.gap + block.body;
    before += current.trailer;
    if (before == markdown)
        return { before, false };

    MarkdownImporter::Result imported
        = MarkdownImporter(m_editor.baseURL()).importDocument(markdown);
    const AttributedString& content = imported.content;
    const std::vector<NewBlock> now = blocksOf(content);
    const std::vector<MarkdownExporter::ExportedBlock>& old = current.blocks;
    const int b = int(old.size());
    const int n = int(now.size());

    // Only the differing middle of the block list is replaced.
    int p = 0;
    while (p < std::min(b, n) && sameBlock(old[p], now[p]))
        ++p;
    int s = 0;
    // The suffix may not reach into the prefix. With old blocks A A and the single new block A, p
    // is 1 and s has to stay 0, or the one new A would be matched twice.
    while (s < std::min(b, n) - p && sameBlock(old[b - 1 - s], now[n - 1 - s]))
        ++s;
    // Old A B C against new A X C gives p = 1 and s = 1: v is the end of A, w the start of C, and
    // the replacement is X. Without a common block on one side, the span runs to that edge of the
    // storage.
    const int v = p > 0 ? old[p - 1].range.end() : 0;
    const int w = s > 0 ? old[b - s].range.location : storage.length();
    AttributedString replacement;
    if (p < n - s) {
        const int from = now[p].range.location;
        replacement
            = content.attributedSubstring(TextRange { from, now[n - s - 1].range.end() - from });
    }
    if (w == v && replacement.isEmpty())
        return { before, false };

    // The new blocks enter with their canonical renderings, so later exports compare them.
    m_markdown.extendBaseline(replacement);
    undo.beginGroup();
    if (!replaceStorage(TextRange { v, w - v }, replacement)) {
        undo.endGroup();
        return { before, false };
    }
    if (b == 0 || n == 0)
        m_markdown.replaceMeta(imported.meta);

    QString after = m_editor.markdownSnapshot()();
    TextRange revealed { v, replacement.length() };
    // Blocks were matched by their source alone, so the export of the mixed text can still differ
    // from what was asked. The whole imported content then goes in, within the same undo group. If
    // that is refused, the first change stands and its export is returned.
    if (withoutTrailingNewlines(after) != withoutTrailingNewlines(markdown)) {
        const AttributedString whole = content;
        m_markdown.extendBaseline(whole);
        if (replaceStorage(TextRange { 0, storage.length() }, whole)) {
            after = m_editor.markdownSnapshot()();
            revealed = TextRange { 0, whole.length() };
        }
    }
    undo.setActionName(L(QStringLiteral("ai.undo.edit")));
    reveal(revealed);
    undo.endGroup();
    return { after, true };
}

bool MarkdownApplier::replaceStorage(TextRange range, const AttributedString& text)
{
    TextView* view = m_editor.textView();
    const TextRange selection = view->selectedRange();
    // Keeps typing just before this change from merging with it into one undo step; the call at
    // the end does the same for typing after it.
    view->undoRecording().breakCoalescing();
    if (!view->shouldChangeText(range, text.string()))
        return false;
    m_editor.storage().replaceCharacters(range, text);
    view->didChangeText();
    // When five characters at 10 become eight, a caret at 20 moves to 23, one at 12 goes to 10 and
    // one at 3 stays. A caret exactly where text is purely inserted ends up behind it.
    TextRange placed = selection;
    if (selection.location < range.end() && range.location < selection.end())
        placed = TextRange { range.location, 0 };
    else if (selection.location >= range.end())
        placed.location += text.length() - range.length;
    // As after any edit but typing, the next character takes the text's own style, not one
    // picked for it before the text changed.
    if (EditorViewHooks* hooks = EditorViewHooks::of(view))
        hooks->clearTypingOverride();
    view->setSelectedRange(placed);
    view->undoRecording().breakCoalescing();
    return true;
}

void MarkdownApplier::reveal(TextRange range)
{
    const int length = m_editor.storage().length();
    if (length == 0 || range.location < 0 || range.location >= length)
        return;
    m_editor.textView()->scrollRangeToVisible(
        TextRange { range.location, std::min({ range.length, length - range.location, 200 }) });
    // Shows the reader what the assistant changed; a long replacement would light up everything.
    if (range.length < 1 || range.length > kMaxHighlightLength)
        return;
    highlight(m_editor.layoutManager(), m_editor.textView(), range);
    // The work holds the editor and not this applier, so it does not need the applier to live that
    // long. A highlight set since for another range is left alone.
    afterDelay(kHighlightMs, &m_editor, [&editor = m_editor, range] {
        if (editor.layoutManager().blockHighlight() == range)
            highlight(editor.layoutManager(), editor.textView(), std::nullopt);
    });
}

std::optional<std::pair<int, int>> MarkdownApplier::markdownLines(TextRange range) const
{
    const MarkdownExporter::Blocks list = m_markdown.blocks(m_editor.storage().text());
    if (list.blocks.empty())
        return std::nullopt;
    std::optional<int> first;
    int last = 0;
    int fallback = 1;
    int line = 1; // where the previous block ended
    for (const MarkdownExporter::ExportedBlock& block : list.blocks) {
        const int firstLine = line + lineFeeds(block.gap);
        const int lastLine = firstLine + lineFeeds(block.body);
        line = lastLine;
        const bool matches = range.isEmpty() ? block.range.contains(range.location)
                                             : !range.intersection(block.range).isEmpty();
        if (matches) {
            if (!first)
                first = firstLine;
            last = lastLine;
        } else if (block.range.location < range.location) {
            // Serves a range that touches no block: the last line of the latest block starting
            // before it, or 1 if there is none.
            fallback = lastLine;
        }
    }
    if (!first)
        return std::pair { fallback, fallback };
    return std::pair { *first, last };
}

std::optional<int> MarkdownApplier::location(int markdownLine) const
{
    const MarkdownExporter::Blocks list = m_markdown.blocks(m_editor.storage().text());
    if (list.blocks.empty())
        return std::nullopt;
    int line = 1;
    for (const MarkdownExporter::ExportedBlock& block : list.blocks) {
        const int lastLine = line + lineFeeds(block.gap) + lineFeeds(block.body);
        // A line inside a gap counts for the block below it, and zero or a negative line yields
        // the first block. A line past the end falls through to the start of the last block.
        if (lastLine >= markdownLine)
            return block.range.location;
        line = lastLine;
    }
    return list.blocks.back().range.location;
}

} // namespace wendroft
