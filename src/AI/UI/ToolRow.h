#pragma once

#include "AI/UI/ChatRowView.h"

#include <optional>

class QLabel;
class QTextDocument;
class QToolButton;
class QWidget;

namespace wendroft {

class ChatSpinner;
class ChatTextView;
class ElidedLabel;
class PanelView;

// A card for one tool call: its icon, title and detail, a spinner while it runs and its outcome
// after, an open button for the document it touched, and the edit's line diff, folded open and
// shut by a click on the header. The diff is rendered once, when the call first has one. In a
// narrow panel the detail is cut first, so that the title stays readable.
class ToolRow final : public ChatRowView
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ToolRow)

public:
    explicit ToolRow(QWidget* parent = nullptr);

    PanelView* card() const { return m_card; }
    QWidget* header() const { return m_header; }
    ElidedLabel* title() const { return m_title; }
    ElidedLabel* detail() const { return m_detail; }
    ChatSpinner* spinner() const { return m_spinner; }
    QLabel* state() const { return m_state; }
    QToolButton* openButton() const { return m_openButton; }
    ChatTextView* diff() const { return m_diff; }

    // The diff's text: green added and red removed lines, an ellipsis when it was cut short.
    static void render(const DiffPreview& preview, bool dark, QTextDocument& document);

protected:
    void present(const ChatItem& item) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void headerClicked();
    void fitTitle();
    void openTarget();

    PanelView* m_card;
    QWidget* m_header;
    QLabel* m_icon;
    ElidedLabel* m_title;
    ElidedLabel* m_detail;
    ChatSpinner* m_spinner;
    QLabel* m_state;
    QToolButton* m_openButton;
    ChatTextView* m_diff;
    QString m_symbol = QStringLiteral("wrench");
    bool m_expanded = false;
    std::optional<bool> m_renderedDiffDark; // the appearance the diff was rendered for
};

} // namespace wendroft
