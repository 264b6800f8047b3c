#pragma once

#include "Editor/Theme/DiagramRenderRequest.h"

#include "EditorView/Widgets/FieldPopover.h"

#include <QTimer>

#include <functional>
#include <optional>

class QLabel;

namespace wendroft {

class MarkdownTextView;

// The editor of one inline formula: its TeX source, a live preview from the shared renderer and
// the renderer's error. Main thread only.
class MathPopoverController : public FieldPopover
{
    Q_OBJECT

public:
    static constexpr QSize kSize { 400, 148 };
    static constexpr int kDebounceMs = 120;
    static constexpr qreal kPreviewFontSize = 22;

    MathPopoverController(const std::optional<QString>& latex, bool isNew,
        std::function<void(const QString& latex)> onCommit, std::function<void()> onRemove,
        std::function<void()> onClose, QWidget* parent = nullptr);

    // Makes view show this popover for its formulas.
    static void install(MarkdownTextView& view);

    QLabel* preview() const { return m_preview; }
    QLabel* message() const { return m_message; }
    const std::optional<DiagramRenderRequest>& requested() const { return m_requested; }

protected:
    void showEvent(QShowEvent* event) override;
    void commit() override;

private:
    void refreshPreview();
    void showOutput(const DiagramRenderOutput& output);

    QLabel* m_preview;
    QLabel* m_message;
    QTimer m_refreshTimer;
    std::optional<DiagramRenderRequest> m_requested;
};

} // namespace wendroft
