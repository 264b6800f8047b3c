#pragma once

#include "AI/Core/ChatItem.h"
#include "AI/Core/OpenTarget.h"

#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QPushButton;

namespace wendroft {

// One entry of the chat's transcript. A row is configured again and again with newer states of
// its item while an answer streams in and re-renders only what changed; a change of appearance
// configures it again with the item it last showed. Main thread only.
class ChatRowView : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ChatRowView)

public:
    explicit ChatRowView(QWidget* parent = nullptr);

    // The row class for an item kind.
    static std::unique_ptr<ChatRowView> make(ChatItem::Kind kind);

    // Shows the item, as the panel adjusted it.
    void configure(const ChatItem& item);
    const std::optional<ChatItem>& item() const { return m_item; }

    std::function<void(const OpenTarget&)> onOpen;
    std::function<void()> onRetry;
    std::function<void()> onRevert;

    // A row that wraps is as tall as its text at the row's own width: a height measured at
    // another width would leave a gap under the last row, or cut a row short.
    QSize sizeHint() const override;

protected:
    virtual void present(const ChatItem& item) = 0;
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

    // A small push button with the localized title.
    static QPushButton* smallButton(const QString& title, QWidget* parent);

private:
    std::optional<ChatItem> m_item;
};

} // namespace wendroft
