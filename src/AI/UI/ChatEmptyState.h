#pragma once

#include "AI/Core/AISettings.h"

#include <QWidget>

#include <functional>
#include <vector>

class QLabel;
class QPushButton;

namespace wendroft {

// What the transcript shows while it has no rows: a greeting, suggestions to send once a key is
// set, else a button to the settings, and where the messages go.
class ChatEmptyState : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ChatEmptyState)

public:
    static constexpr int kTextWidth = 240; // the most the texts take

    explicit ChatEmptyState(QWidget* parent = nullptr);

    std::function<void(const QString& message)> onSuggestion;
    std::function<void()> onSetKey;

    // Offers the suggestions or the key button, and names the service's host.
    void present(const AISettings& settings);
    // Gives the wrapping texts a width that fits the space the state is shown in.
    void fitTexts(int available);

    QLabel* hint() const { return m_hint; }
    QLabel* privacy() const { return m_privacy; }
    const std::vector<QPushButton*>& suggestionButtons() const { return m_suggestionButtons; }
    QPushButton* keyButton() const { return m_keyButton; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void applyColours();

    QLabel* m_emblem = nullptr;
    QLabel* m_title = nullptr;
    QLabel* m_hint = nullptr;
    QLabel* m_privacy = nullptr;
    std::vector<QPushButton*> m_suggestionButtons;
    QPushButton* m_keyButton = nullptr;
};

} // namespace wendroft
