#pragma once

#include <QTimer>
#include <QWidget>

#include <functional>
#include <vector>

namespace wendroft {

class ToolbarButton;

// The code-block corner's bar: the language button, the drawing editor's button on draw.io
// blocks and the copy button. It reports through its callbacks only.
class CodeCornerView : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kHeight = 22;
    static constexpr int kCopiedMs = 1200;

    explicit CodeCornerView(QWidget* parent);

    std::function<void(QWidget& button)> onLanguage;
    std::function<void()> onCopy;
    std::function<void()> onEdit;

    // The name to show and whether the edit button shows; lays the bar out.
    void setLanguage(const QString& name, bool editable);
    QSize preferredSize() const { return m_preferredSize; }
    void showCopied();

    ToolbarButton* languageButton() const { return m_language; }
    ToolbarButton* editButton() const { return m_edit; }
    ToolbarButton* copyButton() const { return m_copy; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ToolbarButton* m_language;
    ToolbarButton* m_edit;
    ToolbarButton* m_copy;
    bool m_editable = false;
    std::vector<int> m_dividers;
    QTimer m_restore;
    QSize m_preferredSize { 120, kHeight };
};

} // namespace wendroft
