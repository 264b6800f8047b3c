// The transcript: change notices turned into rows, coalesced updates, following the end.

#include "AI/UI/ChatSession.h"
#include "AI/UI/ChatSpinner.h"
#include "AI/UI/ChatViewController.h"
#include "AI/UI/ElidedLabel.h"
#include "Support/Localization.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>

namespace wendroft {

using namespace Qt::Literals::StringLiterals;

// Updates wait for the timer, while the other changes take effect at once. Appending and removing
// first empty the pending set, because its indexes refer to the rows as they stand; a reload drops
// the set inside rebuild().
void ChatViewController::handle(AgentSessionChange change)
{
    using Kind = AgentSessionChange::Kind;
    switch (change.kind) {
    case Kind::Update:
        m_pending.insert(change.index);
        scheduleFlush();
        return;
    case Kind::Append:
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
        refreshStatus();
        return;
    }
}

void ChatViewController::scheduleFlush()
{
    // Left running if active: the delay counts from the first update, so a long stream keeps being
    // shown at intervals.
    if (!m_flush.isActive())
        m_flush.start();
}

void ChatViewController::flushPending()
{
    m_flush.stop();
    if (m_pending.empty())
        return;
    // The position has to be read before any row grows, since the growth moves the end away from
    // the view.
    const bool atEnd = isAtEnd();
    const int limit = int(std::min<qsizetype>(m_rows.size(), m_session.items().size()));
    // An item updated many times since the last flush is in the set once and is configured once,
    // with its latest state.
    for (const int index : m_pending) {
        if (index >= 0 && index < limit)
            m_rows[size_t(index)]->configure(display(index));
    }
    m_pending.clear();
    if (atEnd)
        scrollToBottom();
}

void ChatViewController::append(int index)
{
    const QList<ChatItem>& items = m_session.items();
    // Only the index right after the last row can be appended: with three rows that is 3. Any
    // other means rows and items have diverged, and the column is built anew.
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
    // A message the user sent comes into view even if they had scrolled up; other items leave such
    // a reader in place.
    const bool follow = atEnd || items[index].kind == ChatItem::Kind::User;
    if (index > 0 && items[index - 1].kind == ChatItem::Kind::Notice)
        m_rows[size_t(index - 1)]->configure(display(index - 1));
    insertRow(index);
    updateEmptyState();
    if (follow)
        scrollToBottom();
}

void ChatViewController::remove(int index)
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

// Leaves the session's item untouched and adjusts a copy. Only the last notice may offer a retry,
// and only while no turn runs, so rows have to be configured again when either changes; append()
// and refreshStatus() do that.
ChatItem ChatViewController::display(int index) const
{
    const QList<ChatItem>& items = m_session.items();
    ChatItem item = items[index];
    if (item.kind == ChatItem::Kind::Notice && item.canRetry)
        item.canRetry = index == items.size() - 1 && !m_session.isRunning();
    return item;
}

void ChatViewController::insertRow(int index)
{
    std::unique_ptr<ChatRowView> made = m_makeRow(m_session.items()[index].kind);
    ChatRowView* row = made.release();
    // The row's callbacks hold a guarded pointer, so a call that arrives after the panel is gone
    // does nothing.
    QPointer<ChatViewController> panel(this);
    row->onOpen = [panel](const OpenTarget& target) {
        if (panel && panel->onOpenTarget)
            panel->onOpenTarget(target);
    };
    row->onRetry = [panel] {
        if (panel)
            panel->m_session.retry();
    };
    row->onRevert = [panel] {
        if (panel)
            panel->m_session.revert();
    };
    m_stack->insertWidget(index, row);
    row->configure(display(index));
    m_rows.insert(m_rows.begin() + index, row);
}

// Replaces all rows and goes to the end, wherever the user was reading. Pending updates are
// covered by the new rows.
void ChatViewController::rebuild()
{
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

bool ChatViewController::isAtEnd() const
{
    const QScrollBar* bar = m_scroll->verticalScrollBar();
    // The flag counts as being at the end because the bar's maximum may lag behind rows that were
    // just added.
    return m_followOnLayout || bar->value() >= bar->maximum() - kFollowDistance;
}

void ChatViewController::scrollToBottom()
{
    // The rows' layout settles in later passes; the range's changes are followed until then.
    m_followOnLayout = true;
    // Lays the rows out now, so that the maximum read next already reflects them as far as
    // possible.
    m_doc->layout()->activate();
    QScrollBar* bar = m_scroll->verticalScrollBar();
    bar->setValue(bar->maximum());
}

// Besides the status line, this updates the send button and the last row if it is a notice, as its
// retry depends on whether a turn runs.
void ChatViewController::refreshStatus()
{
    const std::optional<QString> status = m_session.status();
    m_statusLabel->setFullText(status.value_or(QString()));
    m_statusRow->setVisible(status.has_value());
    m_statusRow->setFixedHeight(status ? 20 : 0);
    if (status)
        m_spinner->start();
    else
        m_spinner->stop();
    updateSendButton();
    const QList<ChatItem>& items = m_session.items();
    if (!m_rows.empty() && items.size() >= qsizetype(m_rows.size())
        && items[qsizetype(m_rows.size()) - 1].kind == ChatItem::Kind::Notice) {
        const int last = int(m_rows.size()) - 1;
        m_rows.back()->configure(display(last));
    }
}

// Shown only while there are no rows. With a key it offers the suggestions, without one the button
// for setting it; the settings are read at each call, so a new key shows at the next one.
void ChatViewController::updateEmptyState()
{
    if (!m_rows.empty()) {
        m_emptyView->hide();
        return;
    }
    m_emptyView->show();
    const AISettings settings = m_settings();
    const bool hasKey = !settings.apiKey.isEmpty();
    m_emptyHint->setText(L(hasKey ? u"ai.empty.hint"_s : u"ai.empty.noKey"_s));
    for (QPushButton* button : m_suggestionButtons)
        button->setVisible(hasKey);
    m_keyButton->setVisible(!hasKey);
    const QUrl url(settings.baseURL);
    // Names just the host when the base URL has one; text that yields no host, such as a bare
    // path, is shown as entered.
    const QString host = url.isValid() && !url.host().isEmpty() ? url.host() : settings.baseURL;
    m_emptyPrivacy->setText(L(u"ai.empty.privacy"_s, false, host));
}

} // namespace wendroft
