/*
 * Runs a small popup around one text field and passes its outcome to a callback. Return and Apply
 * meet in the virtual commit, so a subclass can judge the text before commitText hands it on,
 * while Remove and Escape take routes of their own. A callback that was not set is skipped, and
 * the popup then just closes.
 */
#include "EditorView/Widgets/FieldPopover.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>

namespace wendroft {

FieldPopover::FieldPopover(const QString& text, const QString& removeTitle,
    const QString& applyTitle, bool hasExisting, Callbacks callbacks, QWidget* parent)
    : QWidget(parent, Qt::Popup)
    , m_field(new QLineEdit(text, this))
    , m_remove(new QPushButton(removeTitle, this))
    , m_apply(new QPushButton(applyTitle, this))
    , m_hasExisting(hasExisting)
    , m_callbacks(std::move(callbacks))
{
    setAttribute(Qt::WA_DeleteOnClose);
    // The field reads as part of the popover: no frame, no background of its own.
    m_field->setFrame(false);
    QPalette fieldPalette = m_field->palette();
    fieldPalette.setColor(QPalette::Base, Qt::transparent);
    m_field->setPalette(fieldPalette);
    m_field->setAttribute(Qt::WA_MacShowFocusRect, false);
    connect(m_field, &QLineEdit::returnPressed, this, [this] { commit(); });

    for (QPushButton* button : { m_remove, m_apply })
        button->setAutoDefault(false);
    m_apply->setDefault(true);
    m_remove->setVisible(m_hasExisting);
    connect(m_apply, &QPushButton::clicked, this, [this] { commit(); });
    connect(m_remove, &QPushButton::clicked, this, &FieldPopover::removeItem);
}

void FieldPopover::present(QWidget& viewport, const QRectF& anchor)
{
    // The anchor's bottom left corner becomes the popup's top left, in screen coordinates because
    // a popup is a window of its own.
    move(viewport.mapToGlobal(QPointF(anchor.left(), anchor.bottom())).toPoint());
    show();
}

void FieldPopover::commit()
{
    commitText(m_field->text());
}

// The callbacks are copied first: closing may be the popover's last act.
void FieldPopover::commitText(const QString& text)
{
    const auto apply = m_callbacks.commit;
    close();
    if (apply)
        apply(text);
}

void FieldPopover::removeItem()
{
    const auto remove = m_callbacks.remove;
    close();
    if (remove)
        remove();
}

void FieldPopover::cancel()
{
    const auto cancel = m_callbacks.close;
    close();
    if (cancel)
        cancel();
}

void FieldPopover::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    m_field->setFocus(Qt::PopupFocusReason);
    // With everything selected, the first key typed replaces the old text.
    m_field->selectAll();
}

void FieldPopover::keyPressEvent(QKeyEvent* event)
{
    // Escape is caught here because the base handler would close a popup without running the close
    // callback.
    if (event->key() == Qt::Key_Escape)
        cancel();
    else
        QWidget::keyPressEvent(event);
}

} // namespace wendroft
