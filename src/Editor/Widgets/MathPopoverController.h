#pragma once

#include "Editor/Theme/DiagramRenderRequest.h"

#include <QTimer>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;

namespace wendroft {

class MarkdownTextView;

// The editor of one inline formula: its TeX source, a live preview from the shared renderer and
// the renderer's error. It changes nothing itself: the user's choice goes to exactly one of the
// callbacks, or to none when a click elsewhere closes it. Main thread only.
class MathPopoverController : public QWidget
{
    Q_OBJECT

public:
    static constexpr QSize kSize { 400, 148 };
    static constexpr int kDebounceMs = 120;
    static constexpr qreal kPreviewFontSize = 22;

    MathPopoverController(const std::optional<QString>& latex, bool isNew,
        std::function<void(const QString& latex)> onCommit, std::function<void()> onRemove,
        std::function<void()> onClose, QWidget* parent = nullptr);

    // Shows the popover under anchor (the view's viewport coordinates); it deletes itself when
    // closed.
    void present(QWidget& viewport, const QRectF& anchor);
    // Makes view show this popover for its formulas.
    static void install(MarkdownTextView& view);

    QLineEdit* field() const { return m_field; }
    QLabel* preview() const { return m_preview; }
    QLabel* message() const { return m_message; }
    QPushButton* applyButton() const { return m_apply; }
    QPushButton* removeButton() const { return m_remove; }
    const std::optional<DiagramRenderRequest>& requested() const { return m_requested; }

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void commit();
    void refreshPreview();
    void showOutput(const DiagramRenderOutput& output);

    QLineEdit* m_field;
    QLabel* m_preview;
    QLabel* m_message;
    QPushButton* m_remove;
    QPushButton* m_apply;
    bool m_hasExisting;
    std::function<void(const QString&)> m_onCommit;
    std::function<void()> m_onRemove;
    std::function<void()> m_onClose;
    QTimer m_refreshTimer;
    std::optional<DiagramRenderRequest> m_requested;
};

} // namespace wendroft
