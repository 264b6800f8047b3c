/*
 * Lays out one row of icon, address field and buttons, and hooks this popover into the editor.
 * install() puts a presenter into the view's services; each request then creates a new popover
 * from its address and callbacks and shows it at its anchor. The FieldPopover base receives the
 * start text, the button titles and the callbacks.
 */
#include "EditorView/Widgets/LinkPopoverController.h"

#include "Appearance/Palette.h"
#include "EditorView/MarkdownTextView.h"
#include "Support/Localization.h"
#include "Support/SymbolCache.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace wendroft {

// A missing address means a new link; one that is present but empty still counts as existing, so
// the remove button is laid out.
LinkPopoverController::LinkPopoverController(const std::optional<QString>& url,
    std::function<void(const QString&)> onCommit, std::function<void()> onRemove,
    std::function<void()> onClose, QWidget* parent)
    : FieldPopover(url.value_or(QString()), L(QStringLiteral("link.remove")),
        L(QStringLiteral("link.apply")), url.has_value(),
        { std::move(onCommit), std::move(onRemove), std::move(onClose) }, parent)
{
    const bool dark = Palette::isDarkAppearance(palette());
    auto* icon = new QLabel;
    icon->setFixedWidth(16);
    if (const auto image = symbol(
            QStringLiteral("link"), 13, QFont::Normal, Palette::textTertiary()->resolved(dark)))
        icon->setPixmap(QPixmap::fromImage(*image));

    field()->setPlaceholderText(L(QStringLiteral("link.placeholder")));
    QFont font = field()->font();
    font.setPointSizeF(13);
    field()->setFont(font);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(14, 0, 12, 0);
    row->setSpacing(0);
    row->addWidget(icon);
    row->addSpacing(8);
    row->addWidget(field(), 1);
    row->addSpacing(8);
    if (hasExisting()) {
        row->addWidget(removeButton());
        row->addSpacing(6);
    }
    row->addWidget(applyButton());

    // 216 is the left margin 14, the icon 16, two gaps of 8 and 170 for the field; 12 is the right
    // margin. Two buttons of 80 give 228 + 80 + 86 = 394, while a sum under kMinimumWidth becomes
    // 360.
    const int width = 216 + 12 + applyButton()->sizeHint().width()
        + (hasExisting() ? removeButton()->sizeHint().width() + 6 : 0);
    setFixedSize(std::max(kMinimumWidth, width), kHeight);
}

void LinkPopoverController::install(MarkdownTextView& view)
{
    view.services.presentLinkPopover
        = [viewport = QPointer<QWidget>(view.viewport())](const LinkPopoverRequest& request) {
              // The QPointer is null once the viewport is destroyed, and a late request then does
              // nothing.
              if (!viewport)
                  return;
              auto* popover = new LinkPopoverController(request.existingURL, request.onCommit,
                  request.onRemove, request.onClose, viewport->window());
              popover->present(*viewport, request.anchor);
          };
}

} // namespace wendroft
