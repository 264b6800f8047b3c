/*
 * Shows a popup with an address field and passes the user's choice to a callback. install() gives
 * the view a function that builds and presents a new popover for each request. Apply, remove and
 * Escape all follow the same order: copy what is needed from the members, close the popover, then
 * call the callback if there is one. That order matters because closing also deletes the popover.
 */
#include "Editor/Widgets/LinkPopoverController.h"

#include "Editor/Theme/Palette.h"
#include "Editor/View/MarkdownTextView.h"
#include "Support/Localization.h"
#include "Support/SymbolCache.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace wendroft {

LinkPopoverController::LinkPopoverController(const std::optional<QString>& url,
    std::function<void(const QString&)> onCommit, std::function<void()> onRemove,
    std::function<void()> onClose, QWidget* parent)
    : QWidget(parent, Qt::Popup)
    , m_field(new QLineEdit(this))
    , m_remove(new QPushButton(L(QStringLiteral("link.remove")), this))
    , m_apply(new QPushButton(L(QStringLiteral("link.apply")), this))
    , m_initial(url.value_or(QString()))
    , m_hasExisting(url.has_value())
    , m_onCommit(std::move(onCommit))
    , m_onRemove(std::move(onRemove))
    , m_onClose(std::move(onClose))
{
    // The popover must be created with new, as install() does, and nobody may use its pointer
    // after it has closed.
    setAttribute(Qt::WA_DeleteOnClose);
    const bool dark = Palette::isDarkAppearance(palette());
    auto* icon = new QLabel;
    icon->setFixedWidth(16);
    // Without an image the label stays empty but keeps its fixed width, so the field does not
    // shift.
    if (const auto image = symbol(
            QStringLiteral("link"), 13, QFont::Normal, Palette::textTertiary()->resolved(dark)))
        icon->setPixmap(QPixmap::fromImage(*image));

    m_field->setText(m_initial);
    m_field->setPlaceholderText(L(QStringLiteral("link.placeholder")));
    m_field->setFrame(false);
    QPalette fieldPalette = m_field->palette();
    fieldPalette.setColor(QPalette::Base, Qt::transparent);
    m_field->setPalette(fieldPalette);
    QFont font = m_field->font();
    font.setPointSizeF(13);
    m_field->setFont(font);
    m_field->setAttribute(Qt::WA_MacShowFocusRect, false);
    connect(m_field, &QLineEdit::returnPressed, this, &LinkPopoverController::commit);

    for (QPushButton* button : { m_remove, m_apply })
        button->setAutoDefault(false);
    m_apply->setDefault(true);
    m_remove->setVisible(m_hasExisting);
    connect(m_apply, &QPushButton::clicked, this, &LinkPopoverController::commit);
    connect(m_remove, &QPushButton::clicked, this, [this] {
        // The callback is copied because close() gives up the popover, and its members must not be
        // relied on afterwards. Calling it last also means it runs with the popup already gone.
        const auto remove = m_onRemove;
        close();
        if (remove)
            remove();
    });

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(14, 0, 12, 0);
    row->setSpacing(0);
    row->addWidget(icon);
    row->addSpacing(8);
    row->addWidget(m_field, 1);
    row->addSpacing(8);
    // Without an existing address the remove button is hidden and left out of the row, but it
    // still exists, so removeButton() is never null.
    if (m_hasExisting) {
        row->addWidget(m_remove);
        row->addSpacing(6);
    }
    row->addWidget(m_apply);

    // With an apply button 60 wide and a remove button 70 wide this gives 216 + 12 + 60 + 70 + 6 =
    // 364, which exceeds the minimum of 360 and is used. Without the remove button it is 288, and
    // the minimum applies.
    const int width = 216 + 12 + m_apply->sizeHint().width()
        + (m_hasExisting ? m_remove->sizeHint().width() + 6 : 0);
    setFixedSize(std::max(kMinimumWidth, width), kHeight);
}

void LinkPopoverController::present(QWidget& viewport, const QRectF& anchor)
{
    // A popup is a window of its own and is placed in screen coordinates, so the anchor's lower
    // left corner has to be mapped first.
    move(viewport.mapToGlobal(QPointF(anchor.left(), anchor.bottom())).toPoint());
    show();
}

void LinkPopoverController::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    m_field->setFocus(Qt::PopupFocusReason);
    // With the whole address selected, typing replaces it.
    m_field->selectAll();
}

void LinkPopoverController::keyPressEvent(QKeyEvent* event)
{
    // Escape is handled here because QWidget would close a popup on it without calling m_onClose.
    if (event->key() != Qt::Key_Escape) {
        QWidget::keyPressEvent(event);
        return;
    }
    const auto cancel = m_onClose;
    close();
    if (cancel)
        cancel();
}

void LinkPopoverController::commit()
{
    const auto apply = m_onCommit;
    // The text is read before closing and passed on as typed, even when empty, so the callback has
    // to decide what an empty address means.
    const QString text = m_field->text();
    close();
    if (apply)
        apply(text);
}

void LinkPopoverController::install(MarkdownTextView& view)
{
    view.services.presentLinkPopover = [viewport = QPointer<QWidget>(view.viewport())](
                                           const MarkdownTextView::LinkPopoverRequest& request) {
        // The QPointer turns null when the viewport is destroyed, so a late request does nothing.
        if (!viewport)
            return;
        auto* popover = new LinkPopoverController(request.existingURL, request.onCommit,
            request.onRemove, request.onClose, viewport->window());
        popover->present(*viewport, request.anchor);
    };
}

} // namespace wendroft
