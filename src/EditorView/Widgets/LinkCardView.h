#pragma once

#include <QTimer>
#include <QWidget>

#include <functional>
#include <vector>

class QLabel;

namespace wendroft {

class ToolbarButton;

// The card under a link: its destination, shown as stored and cut in the middle when long, and
// the buttons to open, copy, edit and remove it. It reports through its callbacks only.
class LinkCardView : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kHeight = 32;
    static constexpr int kMaxLabelWidth = 260;
    static constexpr int kCopiedMs = 1200;

    explicit LinkCardView(QWidget* parent);

    std::function<void()> onOpen;
    std::function<void()> onCopy;
    std::function<void()> onEdit;
    std::function<void()> onRemove;
    std::function<void()> onEnter;
    std::function<void()> onExit;

    // Shows the destination and lays the card out for it.
    void setURL(const QString& url);
    QSize preferredSize() const { return m_preferredSize; }
    // The copy button's confirmation, for kCopiedMs after the last copy.
    void showCopied();

    QLabel* label() const { return m_label; }
    ToolbarButton* openButton() const { return m_open; }
    ToolbarButton* copyButton() const { return m_copy; }
    ToolbarButton* editButton() const { return m_edit; }
    ToolbarButton* removeButton() const { return m_remove; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QLabel* m_label;
    ToolbarButton* m_open;
    ToolbarButton* m_copy;
    ToolbarButton* m_edit;
    ToolbarButton* m_remove;
    std::vector<int> m_dividers;
    QTimer m_restore;
    QString m_url;
    QSize m_preferredSize { 300, kHeight };
};

} // namespace wendroft
