/*
 * Keeps a row widget for each item of the session in the same order, so that an index means the
 * same in m_rows, the layout and the session's items. Change notices enter through apply():
 * updates gather in m_pending until a timer flushes them, while appends and removals flush first
 * and then change the rows at once. An append or removal whose index does not fit the rows leads
 * to rebuild(), which starts over from the session. m_followOnLayout holds the view at its end
 * while layout passes still change the heights.
 */
#include "AI/UI/ChatTranscript.h"

#include "AI/UI/ChatEmptyState.h"
#include "AI/UI/ChatSession.h"

#include <QGridLayout>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>

namespace wendroft {

ChatTranscript::ChatTranscript(
    ChatSession& session, RowMaker makeRow, std::function<AISettings()> settings, QWidget* parent)
    : QWidget(parent)
    , m_session(session)
    , m_makeRow(std::move(makeRow))
    , m_settings(std::move(settings))
{
    buildColumn();
    m_emptyState = new ChatEmptyState(this);
    m_emptyState->onSuggestion = [this](const QString& message) { m_session.send(message); };
    auto* layout = new QGridLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_scroll, 0, 0);
    // Shares the grid cell with the scroll area and, created after it, lies on top.
    layout->addWidget(m_emptyState, 0, 0, Qt::AlignCenter);

    m_flush.setSingleShot(true);
    m_flush.setInterval(kFlushDelayMs);
    connect(&m_flush, &QTimer::timeout, this, &ChatTranscript::flushPending);
    // Comes last: it needs the column, the empty state and the flush timer set up above.
    rebuild();
}

void ChatTranscript::buildColumn()
{
    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_scroll->viewport()->setAutoFillBackground(false);
    m_doc = new QWidget;
    m_doc->setAutoFillBackground(false);
    m_stack = new QVBoxLayout(m_doc);
    m_stack->setContentsMargins(14, 8, 14, 10);
    m_stack->setSpacing(4);
    // The column is never shorter than its rows: a row shown or grown is laid out at once, before
    // the scroll area fits the column again, and would otherwise squeeze the rows above it.
    m_stack->setSizeConstraint(QLayout::SetMinimumSize);
    // Rows are inserted before this stretch, so it stays last and takes the spare height; a short
    // transcript sits at the top.
    m_stack->addStretch(1);
    m_scroll->setWidget(m_doc);
    QScrollBar* bar = m_scroll->verticalScrollBar();
    // Content that grows after the view went to its end is followed until the user scrolls.
    connect(bar, &QScrollBar::rangeChanged, this, [this, bar](int, int maximum) {
        if (m_followOnLayout)
            bar->setValue(maximum);
    });
    // The bar's setValue() does not emit actionTriggered, so scrolling from code leaves the
    // following on and only the user's own scrolling ends it.
    connect(bar, &QScrollBar::actionTriggered, this, [this] { m_followOnLayout = false; });
}

void ChatTranscript::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    m_emptyState->fitTexts(width());
}

void ChatTranscript::apply(AgentSessionChange change)
{
    using Kind = AgentSessionChange::Kind;
    switch (change.kind) {
    case Kind::Update:
        m_pending.insert(change.index);
        scheduleFlush();
        return;
    case Kind::Append:
        // Pending indexes are row positions, so the set is emptied before the rows change.
        flushPending();
        append(change.index);
        return;
    case Kind::Remove:
        flushPending();
        remove(change.index);
        return;
    case Kind::Reload:
        rebuild();
        return;
    case Kind::Status:
        return;
    }
}

void ChatTranscript::scheduleFlush()
{
    // A running timer is not started again, or a steady stream of updates would put the flush off
    // for as long as it lasts. Updates at 0, 10 and 30 ms are all shown at 40 ms.
    if (!m_flush.isActive())
        m_flush.start();
}

void ChatTranscript::flushPending()
{
    m_flush.stop();
    if (m_pending.empty())
        return;
    // Asked before the rows are configured: a row that grows raises the bar's maximum, and the
    // view would no longer count as being at its end.
    const bool atEnd = isAtEnd();
    // Rows and items may differ in number while a change is being applied; an index outside either
    // is skipped.
    const int limit = int(std::min<qsizetype>(m_rows.size(), m_session.items().size()));
    for (const int index : m_pending) {
        if (index >= 0 && index < limit)
            m_rows[size_t(index)]->configure(display(index));
    }
    m_pending.clear();
    if (atEnd)
        scrollToBottom();
}

// Adds a row for a new last item; any other index rebuilds the column. The view follows if it was
// at its end, and for a user's message wherever it was.
void ChatTranscript::append(int index)
{
    const QList<ChatItem>& items = m_session.items();
    if (index != int(m_rows.size()) || index >= items.size()) {
        rebuild();
        return;
    }
    const bool atEnd = isAtEnd();
    if (atEnd && index == 0) {
        insertRow(0);
        updateEmptyState();
        scrollToBottom();
        return;
    }
    const bool follow = atEnd || items[index].kind == ChatItem::Kind::User;
    // The notice before the new item is no longer the last one, so display() now withdraws its
    // retry button.
    if (index > 0 && items[index - 1].kind == ChatItem::Kind::Notice)
        m_rows[size_t(index - 1)]->configure(display(index - 1));
    insertRow(index);
    updateEmptyState();
    if (follow)
        scrollToBottom();
}

void ChatTranscript::remove(int index)
{
    if (index < 0 || index >= int(m_rows.size())) {
        rebuild();
        return;
    }
    ChatRowView* row = m_rows[size_t(index)];
    m_rows.erase(m_rows.begin() + index);
    m_stack->removeWidget(row);
    delete row;
    updateEmptyState();
}

// Returns a copy of the item, adjusted for showing. A retry is only ever taken away, never added:
// of five items, a notice at index 4 keeps its retry while no turn runs, and one at index 3 loses
// it.
ChatItem ChatTranscript::display(int index) const
{
    const QList<ChatItem>& items = m_session.items();
    ChatItem item = items[index];
    if (item.kind == ChatItem::Kind::Notice && item.canRetry)
        item.canRetry = index == items.size() - 1 && !m_session.isRunning();
    return item;
}

void ChatTranscript::insertRow(int index)
{
    std::unique_ptr<ChatRowView> made = m_makeRow(m_session.items()[index].kind);
    // From insertWidget() on, the column widget owns the row as its Qt parent; m_rows holds plain
    // pointers, so remove() and rebuild() drop the pointer along with the row.
    ChatRowView* row = made.release();
    QPointer<ChatTranscript> transcript(this);
    row->onOpen = [transcript](const OpenTarget& target) {
        if (transcript && transcript->onOpenTarget)
            transcript->onOpenTarget(target);
    };
    row->onRetry = [transcript] {
        if (transcript)
            transcript->m_session.retry();
    };
    row->onRevert = [transcript] {
        if (transcript)
            transcript->m_session.revert();
    };
    m_stack->insertWidget(index, row);
    row->configure(display(index));
    m_rows.insert(m_rows.begin() + index, row);
}

void ChatTranscript::rebuild()
{
    // Updates still waiting are dropped, since the new rows are made from the current items
    // anyway.
    m_pending.clear();
    m_flush.stop();
    for (ChatRowView* row : m_rows) {
        m_stack->removeWidget(row);
        delete row;
    }
    m_rows.clear();
    for (int index = 0; index < m_session.items().size(); ++index)
        insertRow(index);
    updateEmptyState();
    scrollToBottom();
}

bool ChatTranscript::isAtEnd() const
{
    const QScrollBar* bar = m_scroll->verticalScrollBar();
    // With a maximum of 500 and a follow distance of 40, a value of 460 counts as the end and 459
    // does not. While following, the view counts as at its end even if the layout has not caught
    // up.
    return m_followOnLayout || bar->value() >= bar->maximum() - kFollowDistance;
}

void ChatTranscript::scrollToBottom()
{
    // The rows' layout settles in later passes; the range's changes are followed until then.
    m_followOnLayout = true;
    m_doc->layout()->activate();
    QScrollBar* bar = m_scroll->verticalScrollBar();
    bar->setValue(bar->maximum());
}

// Goes by the last row, not the last item: if an item was added whose row does not exist yet, the
// row is still configured with its own item.
void ChatTranscript::refreshLastNotice()
{
    const QList<ChatItem>& items = m_session.items();
    if (!m_rows.empty() && items.size() >= qsizetype(m_rows.size())
        && items[qsizetype(m_rows.size()) - 1].kind == ChatItem::Kind::Notice) {
        const int last = int(m_rows.size()) - 1;
        m_rows.back()->configure(display(last));
    }
}

void ChatTranscript::updateEmptyState()
{
    if (!m_rows.empty()) {
        m_emptyState->hide();
        return;
    }
    m_emptyState->show();
    m_emptyState->present(m_settings());
}

} // namespace wendroft
