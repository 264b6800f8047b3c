#pragma once

#include "AI/Core/AISettings.h"
#include "AI/Core/AgentSessionChange.h"
#include "AI/Core/OpenTarget.h"
#include "AI/UI/ChatRowView.h"

#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>
#include <set>
#include <vector>

class QScrollArea;
class QVBoxLayout;

namespace wendroft {

class ChatEmptyState;
class ChatSession;

// The session's transcript as a column of rows, over the empty state while there is none.
// Streaming updates of a row are coalesced into one reconfiguration per 40 ms; the view follows
// the newest row while the user reads the end. Holds the session, which must outlive it.
class ChatTranscript : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ChatTranscript)

public:
    static constexpr int kFlushDelayMs = 40;
    static constexpr int kFollowDistance = 40; // how near the end the user reads the end

    using RowMaker = std::function<std::unique_ptr<ChatRowView>(ChatItem::Kind)>;

    ChatTranscript(ChatSession& session, RowMaker makeRow, std::function<AISettings()> settings,
        QWidget* parent = nullptr);

    std::function<void(const OpenTarget&)> onOpenTarget;

    // Follows a change of the session's rows; status changes are not the transcript's.
    void apply(AgentSessionChange change);
    // Whether the last notice offers a retry depends on whether a turn runs.
    void refreshLastNotice();
    void updateEmptyState();

    const std::vector<ChatRowView*>& rows() const { return m_rows; }
    QScrollArea* scrollArea() const { return m_scroll; }
    ChatEmptyState* emptyState() const { return m_emptyState; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void buildColumn();
    void scheduleFlush();
    void flushPending();
    void append(int index);
    void remove(int index);
    ChatItem display(int index) const;
    void insertRow(int index);
    void rebuild();
    bool isAtEnd() const;
    void scrollToBottom();

    ChatSession& m_session;
    RowMaker m_makeRow;
    std::function<AISettings()> m_settings;
    QTimer m_flush;
    std::set<int> m_pending;
    std::vector<ChatRowView*> m_rows;
    bool m_followOnLayout = false; // scrolled to the end, and the user has not scrolled since

    QScrollArea* m_scroll = nullptr;
    QWidget* m_doc = nullptr;
    QVBoxLayout* m_stack = nullptr;
    ChatEmptyState* m_emptyState = nullptr;
};

} // namespace wendroft
