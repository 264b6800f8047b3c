/*
 * Finds which Markdown lines a selection covers and remembers the last answer under the tab,
 * revision, range and mode it was found for. lines() answers source selections and single-line
 * blocks directly, and sends longer rich blocks to a background queue. The result returns to the
 * main thread, where it is stored only if it is still the awaited one, and m_onFound then lets the
 * owner ask again.
 */
#include "AI/Window/SelectionLines.h"

#include "AI/Window/WorkspaceTabEditor.h"
#include "Editor/EditorController.h"
#include "Navigation/SourceEditor.h"
#include "Platform/Text/TextStorage.h"
#include "Platform/Text/TextView.h"
#include "Support/Dispatch.h"
#include "Workspace/DocumentTab.h"
#include "Workspace/EditorViewController.h"

#include <QPointer>

namespace wendroft {

SelectionLines::SelectionLines(std::function<void()> onFound, QObject* parent)
    : QObject(parent)
    , m_onFound(std::move(onFound))
{ }

SelectionLines::~SelectionLines() = default;

SerialQueue& SelectionLines::queue()
{
    static SerialQueue queue(QStringLiteral("wendroft.assistant-context"));
    return queue;
}

std::optional<ChatContext::Lines> SelectionLines::stale(const Key& key) const
{
    // An answer for an older range or revision will do for the meantime, but never one from
    // another tab.
    return m_found && m_found->key.tab == key.tab ? m_found->lines : std::nullopt;
}

std::optional<ChatContext::Lines> SelectionLines::lines(DocumentTab& tab)
{
    if (!tab.residentEditor)
        return std::nullopt;
    EditorViewController& pane = *tab.residentEditor;
    const TextRange range = pane.activeTextView()->selectedRange();
    if (range.isEmpty())
        return std::nullopt;
    const Key key { &tab, pane.revision(), range, pane.isSourceMode() };
    if (m_found && m_found->key == key)
        return m_found->lines;
    // The same selection is already being worked out, so asking repeatedly queues no second job.
    if (m_pending == key)
        return stale(key);

    std::optional<ChatContext::Lines> lines;
    if (key.sourceMode) {
        const QString text = pane.source().textView()->textStorage().string();
        if (range.end() <= text.size())
            lines = ChatContext::Lines { WorkspaceTabEditor::lineNumber(range.location, text),
                WorkspaceTabEditor::lineNumber(range.end() - 1, text) };
    } else {
        EditorController& rich = pane.editor();
        const QString text = rich.textView()->textStorage().string();
        const auto block = range.end() <= text.size() ? rich.markdownApplier().markdownLines(range)
                                                      : std::nullopt;
        if (block && block->second > block->first) {
            // The rich text shows no Markdown of part of a block: the selected text stands in.
            QString selected = text.sliced(range.location, range.length);
            selected.replace(QChar(0x2029), u'\n');
            selected.replace(QChar(0x2028), u'\n');
            narrowInBackground(key, *block, selected, rich.markdownSnapshot());
            return stale(key);
        }
        if (block)
            lines = ChatContext::Lines { block->first, block->second };
    }
    // Clearing m_pending makes a job still running for an earlier selection drop its result when
    // it arrives.
    m_pending.reset();
    m_found = Found { key, lines };
    return lines;
}

void SelectionLines::narrowInBackground(const Key& key, std::pair<int, int> blockLines,
    const QString& selected, std::function<QString()> snapshot)
{
    m_pending = key;
    // The job works on copies and calls the snapshot on the queue; self is only passed along there
    // and is looked at on the main thread.
    queue().async(
        [self = QPointer(this), key, blockLines, selected, snapshot = std::move(snapshot)] {
            const std::pair<int, int> found
                = WorkspaceTabEditor::narrowed(blockLines, selected, snapshot());
            runOnMain([self, key, found] {
                // The object may be gone by now, or another selection may have taken this one's
                // place.
                if (!self || self->m_pending != key)
                    return;
                self->m_pending.reset();
                // The result is stored before the callback, so that a call to lines() from there
                // finds it.
                self->m_found = Found { key, ChatContext::Lines { found.first, found.second } };
                if (self->m_onFound)
                    self->m_onFound();
            });
        });
}

} // namespace wendroft
