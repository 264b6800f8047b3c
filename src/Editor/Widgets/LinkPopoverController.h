#pragma once

#include <QWidget>

#include <functional>
#include <optional>

class QLineEdit;
class QPushButton;

namespace wendroft {

class MarkdownTextView;

// The small popover with one address field under a link's text. It changes nothing itself: the
// user's choice goes to exactly one of the callbacks, or to none when a click elsewhere closes
// it. Main thread only.
class LinkPopoverController : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kHeight = 48;
    static constexpr int kMinimumWidth = 360;

    LinkPopoverController(const std::optional<QString>& url,
        std::function<void(const QString& text)> onCommit, std::function<void()> onRemove,
        std::function<void()> onClose, QWidget* parent = nullptr);

    // Shows the popover under anchor (the view's viewport coordinates); it deletes itself when
    // closed.
    void present(QWidget& viewport, const QRectF& anchor);
    // Makes view show this popover for its link command and its context menu.
    static void install(MarkdownTextView& view);

    QLineEdit* field() const { return m_field; }
    QPushButton* applyButton() const { return m_apply; }
    QPushButton* removeButton() const { return m_remove; }

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void commit();

    QLineEdit* m_field;
    QPushButton* m_remove;
    QPushButton* m_apply;
    QString m_initial;
    bool m_hasExisting;
    std::function<void(const QString&)> m_onCommit;
    std::function<void()> m_onRemove;
    std::function<void()> m_onClose;
};

} // namespace wendroft
