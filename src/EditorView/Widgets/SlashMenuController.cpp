/*
 * Runs the menu from the typed slash to the chosen command. Opening records where the slash
 * stands; each refresh then reads the query anew from the text between slash and caret, filters
 * the catalog with it and passes the matches to the list and the panel. While the menu is active,
 * an event filter on the application routes the text view's keys to the handler that moves,
 * confirms or closes. The matches and the selected index are held both here and in the list, so a
 * change to either must reach both.
 */
#include "EditorView/Widgets/SlashMenuController.h"

#include "BlockModel/AttributeKeys.h"
#include "Editor/Operations/EditorOps.h"
#include "EditorView/MarkdownTextView.h"
#include "EditorView/Widgets/OverlayPanel.h"
#include "EditorView/Widgets/SlashCatalog.h"
#include "EditorView/Widgets/SlashListView.h"
#include "Platform/Text/TextStorage.h"

#include <QApplication>
#include <QKeyEvent>
#include <QVBoxLayout>

namespace wendroft {

namespace {

constexpr qreal kPanelRadius = 10;
constexpr int kGap = 6; // between the slash and the panel
constexpr int kInset = 8; // from the window's edges
// After a last match at a query length of 3, a query without matches keeps the menu open up to
// length 5 and closes it at 6.
constexpr qsizetype kUnmatchedAllowance = 2;

// The keypad modifier is left out on purpose of comparison: Qt sets it on the keypad's Enter and,
// on macOS, on the arrow keys, which must still count as unmodified.
constexpr Qt::KeyboardModifiers kConsidered
    = Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;

bool isReturn(int key)
{
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}

// The keys the menu may take before any shortcut sees them.
bool isMenuKey(const QKeyEvent& event)
{
    const int key = event.key();
    const Qt::KeyboardModifiers held = event.modifiers() & kConsidered;
    // Wider than what handleKey takes: Shift+Tab passes here, for example, and handleKey then
    // declines it, so the key goes on to the text.
    return isReturn(key) || key == Qt::Key_Tab || key == Qt::Key_Escape || key == Qt::Key_Up
        || key == Qt::Key_Down
        || (held == Qt::ControlModifier && (key == Qt::Key_N || key == Qt::Key_P));
}

} // namespace

SlashMenuController::SlashMenuController(MarkdownTextView& view)
    : m_view(&view)
    , m_panel(new OverlayPanel(kPanelRadius))
    , m_list(new SlashListView(m_panel))
{
    auto* layout = new QVBoxLayout(m_panel);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_list);
    m_panel->resize(SlashListView::listWidth(), 200);
    m_list->onChoose = [this](int row) {
        // confirm performs whatever m_selected points at, so the clicked row has to be selected
        // first.
        select(row);
        confirm();
    };
    m_list->onHover = [this](int row) {
        if (row != m_selected)
            select(row);
    };
}

SlashMenuController::~SlashMenuController()
{
    close();
    // If the window has already deleted the panel, the QPointer is null and this does nothing. The
    // list is the panel's child and goes with it.
    delete m_panel;
}

bool SlashMenuController::shouldTrigger(const MarkdownTextView& view, int location)
{
    const AttributedString& text = view.textStorage().text();
    if (location < 0 || location >= text.length())
        return false;
    const ParagraphEntry para = EditorOps::Doc(text).para(location);
    const Leaf& leaf = para.info->leaf();
    if (!leaf.is<Leaf::Heading>() && !leaf.is<Leaf::Paragraph>())
        return false;
    // A slash that opens the paragraph qualifies whatever stands before it in the text.
    if (location == para.content.location)
        return true;
    const QChar before = text.string().at(location - 1);
    // at() reads a single UTF-16 unit, and half of a surrogate pair cannot be judged as a space.
    if (before.isSurrogate())
        return false;
    // In "and/or" the character before the slash is "d", so no menu opens; in "and /" it is a
    // space, so one does.
    return before.isSpace() || before == kHardBreakString.front();
}

void SlashMenuController::begin(int location)
{
    if (!m_view || !m_view->window())
        return;
    m_triggerLocation = location;
    m_query.clear();
    m_selected = 0;
    m_lastMatchedLength = 0;
    if (!m_active)
        qApp->installEventFilter(this);
    // Must be set before refresh, which returns at once while the menu is inactive. refresh may
    // also close the menu again right away.
    m_active = true;
    refresh();
}

void SlashMenuController::refresh()
{
    if (!m_active || !m_view)
        return;
    const QString& text = m_view->textStorage().string();
    const TextRange selection = m_view->selectedRange();
    const int caret = selection.location;
    // The menu lives only while the slash is still at its recorded place and a bare caret stands
    // somewhere after it.
    if (!selection.isEmpty() || m_triggerLocation >= text.size()
        || text.at(m_triggerLocation) != u'/' || caret <= m_triggerLocation) {
        close();
        return;
    }
    // With the slash at 10 and the caret at 13, this takes the 13 - 10 - 1 = 2 characters from 11
    // on.
    const QString query = text.mid(m_triggerLocation + 1, caret - m_triggerLocation - 1);
    if (query.contains(u'\n') || query.contains(kHardBreakString)) {
        close();
        return;
    }
    const QString old = std::exchange(m_query, query);
    m_items = SlashCatalog::filter(m_query);
    if (!m_items.empty()) {
        m_lastMatchedLength = m_query.size();
    } else if (m_query.size() > m_lastMatchedLength + kUnmatchedAllowance) {
        close();
        return;
    }
    // A refresh that leaves the query as it was, such as one after a selection change, keeps the
    // chosen row.
    if (m_query != old)
        m_selected = 0;
    // With no matches the upper bound is max(-1, 0) = 0, so the index never turns negative.
    m_selected = std::min(std::max(int(m_items.size()) - 1, 0), m_selected);
    m_list->set(m_items, m_selected);
    reposition();
}

bool SlashMenuController::handleKey(const QKeyEvent& event)
{
    if (!m_active)
        return false;
    const int key = event.key();
    const Qt::KeyboardModifiers held = event.modifiers() & kConsidered;
    const bool controlOnly = held == Qt::ControlModifier;
    if (isReturn(key) || (key == Qt::Key_Tab && held == Qt::NoModifier)) {
        // Shift is not among these, so Shift+Return confirms like Return. Returning false lets the
        // key go on to the text view, with the menu already closed.
        if (held & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) {
            close();
            return false;
        }
        if (m_items.empty()) {
            close();
            return false;
        }
        confirm();
        return true;
    }
    if (key == Qt::Key_Escape) {
        close();
        return true;
    }
    if ((key == Qt::Key_Down || key == Qt::Key_Up) && held == Qt::NoModifier) {
        move(key == Qt::Key_Down ? 1 : -1);
        return true;
    }
    if (controlOnly && (key == Qt::Key_N || key == Qt::Key_P)) {
        move(key == Qt::Key_N ? 1 : -1);
        return true;
    }
    return false;
}

void SlashMenuController::move(int delta)
{
    const int count = int(m_items.size());
    if (count == 0)
        return;
    // Adding count keeps the left side of % from going negative: with 5 rows, up from row 0 gives
    // (0 - 1 + 5) % 5 = 4, and down from row 4 gives 0.
    m_selected = (m_selected + delta + count) % count;
    m_list->select(m_selected, SlashListView::Scroll::Yes);
}

void SlashMenuController::select(int index)
{
    m_selected = index;
    // The row comes from the pointer, so it is already in view; scrolling would slide another row
    // under the pointer.
    m_list->select(index, SlashListView::Scroll::No);
}

void SlashMenuController::confirm()
{
    if (!m_active || m_selected < 0 || m_selected >= int(m_items.size()) || !m_view) {
        close();
        return;
    }
    MarkdownTextView& view = *m_view;
    // A copy, so the command outlives any change to m_items while it runs.
    const SlashItem item = m_items[std::size_t(m_selected)];
    const AttributedString& text = view.textStorage().text();
    const int caret = view.selectedRange().location;
    TextRange range { m_triggerLocation, std::max(caret - m_triggerLocation, 0) };
    // A space typed before the slash at the end of a paragraph goes with it.
    if (m_triggerLocation >= 1 && !text.isEmpty()) {
        // The caret may stand just past the last character; the clamp then looks up the paragraph
        // of that character.
        const ParagraphEntry para
            = EditorOps::Doc(text).para(std::clamp(caret, 0, text.length() - 1));
        // With the slash at 10 and the caret at 13, the range of 3 from 10 becomes 4 from 9. The
        // contains check keeps the removal inside this paragraph.
        if (caret == para.content.end() && text.string().at(m_triggerLocation - 1) == u' '
            && para.content.contains(m_triggerLocation - 1))
            range = { range.location - 1, range.length + 1 };
    }
    // Closing comes before the edit, so a refresh set off by the text change finds the menu
    // inactive and returns.
    close();
    UndoManager* undo = view.undoRecording().manager();
    if (undo)
        undo->beginGroup();
    // Separates the removal from the typing before it; the second call below does the same for
    // what is typed afterwards.
    view.undoRecording().breakCoalescing();
    view.replaceCharacters(range, AttributedString(), TextSelection::caret(range.location));
    item.perform(view);
    view.undoRecording().breakCoalescing();
    if (undo)
        undo->endGroup();
}

void SlashMenuController::close()
{
    if (!m_active)
        return;
    m_active = false;
    qApp->removeEventFilter(this);
    if (m_panel)
        m_panel->dismiss();
}

void SlashMenuController::reposition()
{
    if (!m_active || !m_view || !m_panel)
        return;
    QWidget* window = m_view->window();
    const int height
        = SlashListView::height(int(m_list->items().size()), SlashListView::kVisibleRows);
    const int width = SlashListView::listWidth();
    const QRectF anchorInView = m_view->textGeometry().viewRect({ m_triggerLocation, 1 });
    if (anchorInView.isNull())
        return;
    const QRect anchor(m_view->viewport()->mapTo(window, anchorInView.topLeft().toPoint()),
        anchorInView.size().toSize());
    const QRect visible = window->rect();
    int x = anchor.left() - 8;
    // QRect::bottom() is the last row inside the rect, hence the + 1. In a window 600 high, a
    // slash at top 500 and 20 high gives y = 526; a panel of 318 would pass 592, so it opens at
    // 500 - 6 - 318 = 176 instead.
    int y = anchor.bottom() + 1 + kGap;
    // Near the window's bottom the panel opens above the slash.
    if (y + height > visible.bottom() + 1 - kInset)
        y = anchor.top() - kGap - height;
    if (x <= visible.left() + kInset)
        x = visible.left() + kInset;
    // The right limit comes last and wins over the left one, so in a window narrower than the
    // panel and its insets x can fall below the left inset.
    x = std::min(visible.right() + 1 - width - kInset, x);
    m_panel->present(*window, QRect(x, y, width, height));
}

// While the menu is open, its keys reach it before the main menu's shortcuts and the text.
bool SlashMenuController::eventFilter(QObject* watched, QEvent* event)
{
    // The filter sits on the application and sees every object's events, so others are let
    // through. During composition the input method needs Return, Escape and the arrows itself.
    if (watched != m_view || !m_view || m_view->composition().isActive())
        return false;
    if (event->type() == QEvent::ShortcutOverride && isMenuKey(*static_cast<QKeyEvent*>(event))) {
        // Accepting the override makes Qt send the key as an ordinary KeyPress instead of firing a
        // shortcut, and that event then reaches the branch below.
        event->accept();
        return true;
    }
    if (event->type() == QEvent::KeyPress)
        return handleKey(*static_cast<QKeyEvent*>(event));
    return false;
}

} // namespace wendroft
