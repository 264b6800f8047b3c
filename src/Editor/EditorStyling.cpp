#include "Editor/EditorStyling.h"

#include "BlockModel/BlockInfo.h"
#include "BlockModel/BlockOrigin.h"
#include "Editor/DocumentMarkdown.h"
#include "Editor/EditorController.h"
#include "Editor/Operations/EditorOps.h"
#include "Support/LowPriorityCall.h"

#include <QPointer>
#include <QScreen>

#include <utility>

namespace wendroft {

namespace {

// The union of two edits' dirty ranges: the old end moves with the edit when it lies after it.
TextRange widened(std::optional<TextRange> dirty, const TextStorageEdit& edit)
{
    if (!dirty)
        return edit.range;
    const int editedEnd = edit.range.end();
    int dirtyEnd = dirty->end();
    if (dirtyEnd >= editedEnd - edit.changeInLength)
        dirtyEnd += edit.changeInLength;
    const int start = std::min(dirty->location, edit.range.location);
    return { start, std::max(0, std::max(editedEnd, dirtyEnd) - start) };
}

} // namespace

EditorStyling::EditorStyling(EditorController& editor, DocumentMarkdown& markdown)
    : m_editor(editor)
    , m_markdown(markdown)
{ }

// Loading ------------------------------------------------------------------------------------

void EditorStyling::install(AttributedString content)
{
    applyTrailingParagraphRule(content);
    m_editor.styler().reset();
    prepareStyler();
    ++m_loads;
    TextStorage& storage = m_editor.storage();
    storage.setAttributedString(styledStart(std::move(content)));
    if (!m_editor.rendersOffscreen)
        styleFirstScreen();
    // The capture holds the text as loaded until it is done; styling the rest meanwhile would
    // keep its attributes and the styled ones alive side by side.
    m_awaitsBaseline = true;
    m_markdown.didLoad(storage.text(), [self = QPointer(this), load = m_loads] {
        if (!self || self->m_loads != load)
            return;
        self->m_awaitsBaseline = false;
        self->styleRemainderSoon();
    });

    m_dirtyRange.reset();
}

AttributedString EditorStyling::styledStart(AttributedString content)
{
    // Styled before it is installed, so the view takes it in one edit.
    TextStorage styling;
    // Handed over, not shared: styling the start then edits the imported runs in place.
    styling.setAttributedString(content);
    content = AttributedString();
    const int length = styling.length();
    m_unstyledFrom = length;
    if (length > 0) {
        const int first = m_editor.rendersOffscreen
            ? length
            : pastTable(styling.text(), std::min(length, kFirstScreenStep));
        m_editor.styler().restyle(
            styling, TextRange { 0, first }, std::nullopt, BlockStyler::Neighbors::Included);
        m_unstyledFrom = styling.text().paragraphRange(TextRange { first - 1, 0 }).end();
    }
    return styling.text();
}

void EditorStyling::styleFirstScreen()
{
    // As far as the laid-out text reaches past a screen's height: the window may still grow to
    // the screen before its first paint. The lines laid out here are the ones the paint draws.
    TextView* view = m_editor.textView();
    qreal height = view ? view->viewport()->height() : 0;
    if (view && view->screen())
        height = std::max<qreal>(height, view->screen()->geometry().height());
    EditorLayoutManager& layout = m_editor.layoutManager();
    const QRectF screen(0, 0, m_editor.container().width(), height);
    while (m_unstyledFrom < m_editor.storage().length()
        && layout.glyphRangeForBoundingRect(screen).end() > m_unstyledFrom)
        styleNext(kFirstScreenStep);
}

void EditorStyling::didLoad()
{
    m_isLoading = false;
    styleRemainderSoon();
}

void EditorStyling::styleRemainderSoon()
{
    // Behind any paint already waiting, so the first screen shows before the rest is styled.
    if (!m_awaitsBaseline && m_unstyledFrom < m_editor.storage().length())
        afterPendingEvents(this, [this, load = m_loads] { styleRemainderStep(load); });
}

void EditorStyling::styleRemainderStep(quint64 load)
{
    if (load != m_loads || m_unstyledFrom >= m_editor.storage().length())
        return;
    styleNext(kStylingStep);
    styleRemainderSoon();
}

void EditorStyling::styleNext(int characters)
{
    const TextStorage& storage = m_editor.storage();
    // A table is styled whole: its layout takes every cell, and a table styled in slices would
    // be laid out again for each.
    const int end
        = pastTable(storage.text(), std::min(storage.length(), m_unstyledFrom + characters));
    m_isStylingRemainder = true;
    restyle(
        { TextRange { m_unstyledFrom, end - m_unstyledFrom } }, BlockStyler::Neighbors::Excluded);
    m_isStylingRemainder = false;
    m_unstyledFrom = storage.text().paragraphRange(TextRange { end - 1, 0 }).end();
}

int EditorStyling::pastTable(const AttributedString& text, int end)
{
    if (end <= 0 || end >= text.length())
        return end;
    const Leaf::Cell* cell = blockInfo(text, end - 1)->leaf().as<Leaf::Cell>();
    if (!cell)
        return end;
    const int table = cell->table;
    const auto inTable = [&](int at) {
        const int start = text.paragraphRange(TextRange { at, 0 }).location;
        const Leaf::Cell* other = blockInfo(text, start)->leaf().as<Leaf::Cell>();
        return other && other->table == table;
    };
    // A table's cells lie together, so its last character is found by strides that double and
    // then by halving, not by stepping over thousands of cells.
    int inside = end - 1;
    int stride = 1;
    while (stride < text.length() - inside && inTable(inside + stride)) {
        inside += stride;
        stride *= 2;
    }
    int outside = inside + std::min(stride, text.length() - inside);
    while (outside - inside > 1) {
        const int middle = inside + (outside - inside) / 2;
        (inTable(middle) ? inside : outside) = middle;
    }
    return text.paragraphRange(TextRange { inside, 0 }).end();
}

bool EditorStyling::needsTrailingParagraph(const AttributedString& text)
{
    if (text.isEmpty() || text.string().back() != u'\n')
        return true;
    const Leaf& last = blockInfo(text, text.length() - 1)->leaf();
    return !last.is<Leaf::Paragraph>() && !last.is<Leaf::Heading>();
}

void EditorStyling::applyTrailingParagraphRule(AttributedString& text)
{
    if (needsTrailingParagraph(text))
        text.append(EditorOps::newlineString(BlockInfo::plain(), std::nullopt));
}

void EditorStyling::ensureTrailingParagraph()
{
    TextStorage& storage = m_editor.storage();
    if (!needsTrailingParagraph(storage.text()))
        return;
    UndoManager& undo = m_editor.undo();
    undo.disableRegistration();
    storage.append(EditorOps::newlineString(BlockInfo::plain(), std::nullopt));
    undo.enableRegistration();
    restylePending(BlockStyler::Neighbors::Included);
}

// Styling ------------------------------------------------------------------------------------

bool EditorStyling::isDark() const
{
    if (m_editor.darkOverride)
        return *m_editor.darkOverride;
    TextView* view = m_editor.textView();
    return view && view->isDarkAppearance();
}

void EditorStyling::prepareStyler()
{
    BlockStyler& styler = m_editor.styler();
    styler.setDark(isDark());
    styler.setContainerWidth(m_editor.container().width());
    styler.setExpandedDiagram(m_isLoading ? std::nullopt : m_editor.rendering().focusedDiagram());
}

void EditorStyling::trackEdit(const TextStorageEdit& edit)
{
    // Every change counts for the snapshots: the styler's own, too, may touch the block model.
    // Styling a loaded text for the first time does not: loading styles without counting.
    if ((edit.mask & (TextEditFlag::Characters | TextEditFlag::Attributes))
        && !m_isStylingRemainder)
        m_markdown.noteEdit(edit.range, edit.changeInLength);
    if (m_isRestyling || !(edit.mask & (TextEditFlag::Characters | TextEditFlag::Attributes)))
        return;
    // Text before the unstyled rest moves it; an edit across its start is restyled on its own.
    if (!m_isLoading && edit.range.location < m_unstyledFrom) {
        const int replacedEnd = edit.range.end() - edit.changeInLength;
        m_unstyledFrom = replacedEnd <= m_unstyledFrom ? m_unstyledFrom + edit.changeInLength
                                                       : edit.range.location;
    }
    const TextStorage& storage = m_editor.storage();
    const int length = storage.length();
    if (!m_isLoading && length > 0) {
        // One character on each side: an edit at a block's edge also changes its neighbour.
        const int from = std::max(0, std::min(length - 1, edit.range.location - 1));
        const int to = std::min(edit.range.end() + 1, length);
        m_markdown.noteChangedOrigins(storage.text(), TextRange { from, std::max(1, to - from) });
    }
    m_dirtyRange = widened(m_dirtyRange, edit);
}

void EditorStyling::restylePending(BlockStyler::Neighbors neighbors)
{
    if (!m_dirtyRange || m_isRestyling)
        return;
    const TextRange dirty = *std::exchange(m_dirtyRange, std::nullopt);
    const int length = m_editor.storage().length();
    if (length == 0)
        return;
    restyle({ dirty.clamped(length) }, neighbors);
}

void EditorStyling::restyle(const QList<TextRange>& ranges, BlockStyler::Neighbors neighbors)
{
    TextStorage& storage = m_editor.storage();
    if (m_isRestyling || storage.length() == 0)
        return;
    m_isRestyling = true;
    TextView* view = m_editor.textView();
    const std::optional<TextRange> marked = view && view->composition().isActive()
        ? std::optional(view->composition().range())
        : std::nullopt;
    prepareStyler();
    BlockStyler& styler = m_editor.styler();
    storage.beginEditing();
    for (const TextRange range : ranges)
        styler.restyle(storage, range, marked, neighbors);
    storage.endEditing();
    m_editor.rendering().scheduleDiagramRenders();
    m_isRestyling = false;
}

void EditorStyling::restyleWhole()
{
    const int length = m_editor.storage().length();
    m_dirtyRange.reset();
    m_unstyledFrom = length;
    if (length > 0)
        restyle({ TextRange { 0, length } }, BlockStyler::Neighbors::Included);
}

} // namespace wendroft
