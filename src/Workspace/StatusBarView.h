#pragma once

#include <QTimer>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;

namespace wendroft {

class StatusIconButton;

// The bar along an editor pane's bottom: a transient message on the left, the word and character
// counts on the right, and the toggles of the sidebar, source mode, outline and assistant. Its host
// sets the callbacks and lights the buttons. Main thread only.
class StatusBarView : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(StatusBarView)

public:
    explicit StatusBarView(QWidget* parent = nullptr);

    // Shows the message; with a delay in seconds it is emptied then, unless replaced first.
    void setMessage(const QString& message, std::optional<double> clearAfter = std::nullopt);
    void setStatistics(int characters, int words);

    QString message() const;
    QString statistics() const;

    StatusIconButton* sidebarButton() const { return m_sidebarButton; }
    StatusIconButton* sourceButton() const { return m_sourceButton; }
    StatusIconButton* outlineButton() const { return m_outlineButton; }
    StatusIconButton* assistantButton() const { return m_assistantButton; }

    std::function<void()> onToggleSidebar;
    std::function<void()> onToggleOutline;
    std::function<void()> onToggleSource;
    std::function<void()> onToggleAssistant;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    StatusIconButton* makeButton(
        const QString& symbol, const char* tipKey, std::function<void()> StatusBarView::*callback);
    void applyTextColour();
    void fitStatistics();

    QLabel* m_messageLabel = nullptr;
    QLabel* m_statsLabel = nullptr;
    StatusIconButton* m_sidebarButton = nullptr;
    StatusIconButton* m_sourceButton = nullptr;
    StatusIconButton* m_outlineButton = nullptr;
    StatusIconButton* m_assistantButton = nullptr;
    QTimer m_clearMessage;
};

} // namespace wendroft
