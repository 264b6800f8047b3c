#pragma once

#include "EditorView/Widgets/FieldPopover.h"

#include <functional>
#include <optional>

namespace wendroft {

class MarkdownTextView;

// The small popover with one address field under a link's text. Main thread only.
class LinkPopoverController : public FieldPopover
{
    Q_OBJECT

public:
    static constexpr int kHeight = 48;
    static constexpr int kMinimumWidth = 360;

    LinkPopoverController(const std::optional<QString>& url,
        std::function<void(const QString& text)> onCommit, std::function<void()> onRemove,
        std::function<void()> onClose, QWidget* parent = nullptr);

    // Makes view show this popover for its link command and its context menu.
    static void install(MarkdownTextView& view);
};

} // namespace wendroft
