/*
 * Switches a pane between its rich and Markdown source editors. A request notes the switch ID and
 * revision, converts the text on a serial queue and returns to the main thread, where the result
 * is installed only if neither number has moved. Installing reads the caret and its viewport
 * offset from the outgoing editor first, then fills and shows the other one, maps the caret across
 * and restores the scroll. The revision comes out the same, so a switch does not count as an edit.
 */
#include "Workspace/EditorViewController.h"

#include "Navigation/CaretMapper.h"
#include "Navigation/SourceTextView.h"
#include "Platform/Text/TextView.h"
#include "Support/Dispatch.h"
#include "Workspace/StatusBarView.h"

#include <QLayout>
#include <QPointer>
#include <QScrollBar>

#include <algorithm>
#include <memory>

namespace wendroft {

namespace {

// How far the top of the line of location lies below the top of the visible part of the view.
std::optional<qreal> viewportOffset(TextView& view, int location)
{
    const std::optional<qreal> top = lineTop(view, location);
    if (!top)
        return std::nullopt;
    // Negative for a line scrolled off above: top 300 with the bar at 350 gives -50, which
    // restoreViewport raises to 40.
    return *top - view.verticalScrollBar()->value();
}

// Scrolls so that the line of location keeps its earlier distance from the top, but stands at
// least 40 points below the top and no more than 100 points above the bottom.
void restoreViewport(TextView& view, int location, std::optional<qreal> offset)
{
    const std::optional<qreal> top = lineTop(view, location);
    if (!top)
        return;
    const qreal room = view.viewport()->height() - 100;
    qreal wanted = 40;
    // With a viewport 600 high, room is 500: an offset of 300 stays, 700 becomes 500, and no
    // offset gives 120. When room is 40 or less, the 40 from the top wins.
    if (!offset && room > 40)
        wanted = std::min<qreal>(room, 120);
    else if (offset && *offset > 40 && room > 40)
        wanted = std::min(*offset, room);
    view.horizontalScrollBar()->setValue(0);
    view.verticalScrollBar()->setValue(int(std::round(std::max<qreal>(0, *top - wanted))));
}

} // namespace

SerialQueue& EditorViewController::modeQueue()
{
    static SerialQueue queue(QStringLiteral("wendroft.editor-mode"));
    return queue;
}

void EditorViewController::setSourceMode(bool on)
{
    // Raised before the early return, so asking for the mode already shown cancels a switch still
    // converting.
    const int id = ++m_modeChangeID;
    if (on == m_isSourceMode || !activeTextView()->isEditable())
        return;
    // What a composition shows goes over with the text.
    activeTextView()->composition().finish();
    // A result is installed only if no other switch, load or edit came meanwhile.
    const auto stillCurrent = [self = QPointer(this), id, noted = revision()] {
        return self && self->m_modeChangeID == id && self->revision() == noted;
    };
    if (on) {
        modeQueue().async([self = QPointer(this), snapshot = markdownSnapshot(), stillCurrent] {
            QString markdown = snapshot();
            runOnMain([self, markdown = std::move(markdown), stillCurrent] {
                if (stillCurrent())
                    self->enterSourceMode(markdown);
            });
        });
        return;
    }
    const QString text = m_source.textView()->textStorage().string();
    // The rich editor still holds the document this text came from, so it is kept without an
    // import and the switch finishes before returning.
    if (!m_richNeedsLoad && m_source.isLoadedText(text)) {
        exitSourceMode(text, std::nullopt);
        return;
    }
    modeQueue().async([self = QPointer(this), text, baseURL = m_editor.baseURL(), stillCurrent] {
        // Shared so that the closure below, which is not mutable, can still move the result out.
        auto prepared = std::make_shared<MarkdownImporter::Result>(
            MarkdownImporter(baseURL).importDocument(text));
        runOnMain([self, text, prepared, stillCurrent] {
            if (stillCurrent())
                self->exitSourceMode(text, std::move(*prepared));
        });
    });
}

void EditorViewController::enterSourceMode(const QString& markdown)
{
    TextView& rich = *m_editor.textView();
    const QString richText = m_editor.storage().string();
    const int caret = rich.selectedRange().location;
    const std::optional<qreal> offset = viewportOffset(rich, caret);

    m_source.setText(markdown);
    // Edits are counted from the text just set; the rich editor's revision and the offset carry
    // the rest.
    m_sourceEdits = 0;
    m_isSourceMode = true;
    showActiveEditor();

    const int mapped
        = std::clamp(CaretMapper::map(caret, richText, markdown), 0, int(markdown.size()));
    TextView& source = *m_source.textView();
    source.setSelectedRange(TextRange { mapped, 0 });
    // Lays out the swapped editors now, since restoreViewport reads the viewport's height.
    layout()->activate();
    restoreViewport(source, mapped, offset);
    modeDidChange();
}

void EditorViewController::exitSourceMode(
    const QString& markdown, std::optional<MarkdownImporter::Result> prepared)
{
    TextView& source = *m_source.textView();
    // Read before the source text is cleared further down.
    const int caret = source.selectedRange().location;
    const std::optional<qreal> offset = viewportOffset(source, caret);
    const int noted = revision();

    if (prepared)
        m_editor.load(markdown, m_editor.baseURL(), std::move(prepared));
    m_richNeedsLoad = false;
    // With a noted revision of 10 and the rich editor now at 6, the offset becomes 4, so
    // revision() still gives 10.
    m_revisionOffset = noted - m_editor.revision();
    m_sourceEdits = 0;
    m_isSourceMode = false;
    showActiveEditor();
    m_source.setText(QString());

    const QString richText = m_editor.storage().string();
    const int mapped
        = std::clamp(CaretMapper::map(caret, markdown, richText), 0, int(richText.size()));
    TextView& rich = *m_editor.textView();
    rich.setSelectedRange(TextRange { mapped, 0 });
    layout()->activate();
    restoreViewport(rich, mapped, offset);
    modeDidChange();
}

void EditorViewController::modeDidChange()
{
    refreshStatistics();
    if (window()->isVisible())
        activeTextView()->setFocus();
    // Called last, when the mode, caret and scroll position are already settled.
    if (onModeChange)
        onModeChange();
}

} // namespace wendroft
