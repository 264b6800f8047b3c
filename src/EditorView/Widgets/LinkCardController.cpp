/*
 * Runs the life of the card under a link, driven by events it observes on the view and its
 * viewport. Pointer moves go to hover, which starts the show timer; clicks go to clicked, which
 * presents at once. Both end in present, which records the target and the source, places the card
 * and shows it. The source then decides what closes it: a Hover card goes by the hide timer or
 * scrolling, a Caret card by the selection. hide is the common way out and clears the target, so
 * code that still needs the target copies it first.
 */
#include "EditorView/Widgets/LinkCardController.h"

#include "EditorView/Widgets/EditorWidgets.h"
#include "EditorView/Widgets/LinkCardView.h"
#include "EditorView/Widgets/SlashMenuController.h"
#include "Platform/Text/LayoutManager.h"
#include "Platform/Text/TextStorage.h"
#include "Platform/Widgets/ViewAnimations.h"

#include <QClipboard>
#include <QCursor>
#include <QGuiApplication>
#include <QMimeData>
#include <QMouseEvent>
#include <QScrollBar>

#include <cmath>

namespace wendroft {

LinkCardController::LinkCardController(MarkdownTextView& view)
    : QObject(&view)
    , m_view(&view)
    , m_card(new LinkCardView(view.viewport()))
{
    m_card->hide();
    // The card belongs to the viewport and the controller to the view, so the callbacks must not
    // assume that the controller is still there.
    const QPointer<LinkCardController> self(this);
    m_card->onOpen = [self] {
        if (!self || !self->m_target || !self->m_view)
            return;
        // Copied before hide, which clears the target.
        const QString url = self->m_target->url;
        self->hide();
        self->m_view->links().open(url);
    };
    m_card->onCopy = [self] {
        if (!self || !self->m_target || !self->m_view)
            return;
        auto* data = new QMimeData;
        data->setText(self->m_target->url);
        if (self->m_view->services.setClipboard)
            self->m_view->services.setClipboard(data);
        else
            QGuiApplication::clipboard()->setMimeData(data);
        self->m_card->showCopied();
    };
    m_card->onEdit = [self] {
        if (!self || !self->m_target || !self->m_view)
            return;
        const Hit target = *self->m_target;
        self->hide();
        self->m_view->setFocus(Qt::OtherFocusReason);
        self->m_view->links().showPopover(target.range, target.url);
    };
    m_card->onRemove = [self] {
        if (!self || !self->m_target)
            return;
        self->remove();
    };
    // Reaching the card cancels a hide that began when the pointer left the link.
    m_card->onEnter = [self] {
        if (self)
            self->m_hideTimer.stop();
    };
    m_card->onExit = [self] {
        if (self)
            self->scheduleHide();
    };

    m_showTimer.setSingleShot(true);
    connect(&m_showTimer, &QTimer::timeout, this, [this] {
        // A copy, because present starts by clearing m_pendingHit and would otherwise be reading a
        // hit that is gone.
        const std::optional<Hit> hit = m_pendingHit;
        if (hit)
            present(*hit, Source::Hover);
    });
    m_hideTimer.setSingleShot(true);
    m_hideTimer.setInterval(kHideDelayMs);
    connect(&m_hideTimer, &QTimer::timeout, this, [this] {
        if (!m_view)
            return;
        const QPointF pointer = m_view->viewport()->mapFromGlobal(QCursor::pos());
        // The pointer is checked only now, so one that has come to rest on the card or within 4 of
        // it keeps the card.
        const QRectF keep = QRectF(m_card->geometry())
                                .adjusted(-kStayMargin, -kStayMargin, kStayMargin, kStayMargin);
        if (!keep.contains(pointer))
            hide();
    });

    // Without tracking, moves arrive only while a button is held, and hover would have nothing to
    // work from.
    view.viewport()->setMouseTracking(true);
    // The viewport supplies the mouse events and the view itself the loss of focus, so both are
    // watched.
    view.viewport()->installEventFilter(this);
    view.installEventFilter(this);
    connect(&view, &TextView::selectionChanged, this, &LinkCardController::selectionChanged);
    // An edit can shift or remove the characters that the stored range refers to, so the card does
    // not outlive it.
    connect(&view, &TextView::textChanged, this, &LinkCardController::hide);
    connect(view.verticalScrollBar(), &QScrollBar::valueChanged, this, [this] {
        if (!m_card->isVisible())
            return;
        if (m_source == Source::Hover)
            hide();
        else
            position();
    });
}

LinkCardController::~LinkCardController() = default;

bool LinkCardController::eventFilter(QObject* watched, QEvent* event)
{
    if (!m_view)
        return false;
    if (watched == m_view->viewport()) {
        switch (event->type()) {
        case QEvent::MouseMove: {
            const auto* mouse = static_cast<QMouseEvent*>(event);
            // Moves with a button down belong to a drag and start no card.
            if (mouse->buttons() == Qt::NoButton)
                hover(mouse->position(), m_view->links().hit(mouse->position()));
            break;
        }
        case QEvent::Leave:
            cancelShow();
            scheduleHide();
            break;
        case QEvent::MouseButtonPress: {
            const auto* mouse = static_cast<QMouseEvent*>(event);
            if (mouse->button() == Qt::LeftButton && (mouse->modifiers() & Qt::ControlModifier))
                hide();
            break;
        }
        case QEvent::MouseButtonRelease: {
            const auto* mouse = static_cast<QMouseEvent*>(event);
            if (mouse->button() != Qt::LeftButton)
                break;
            // Judged once the view has placed the caret for this click.
            const QPointF point = mouse->position();
            const Qt::KeyboardModifiers modifiers = mouse->modifiers();
            // Queued so that the view handles the release first, since the filter runs before it.
            // With this object as context, the call is dropped if the controller is destroyed
            // meanwhile.
            QMetaObject::invokeMethod(
                this, [this, point, modifiers] { clicked(point, modifiers); },
                Qt::QueuedConnection);
            break;
        }
        default:
            break;
        }
    } else if (watched == m_view && event->type() == QEvent::FocusOut) {
        hide();
    }
    // The events are observed and never consumed, so the view still acts on them.
    return false;
}

void LinkCardController::clicked(QPointF point, Qt::KeyboardModifiers modifiers)
{
    if (!m_view || (modifiers & Qt::ControlModifier))
        return;
    // The card opens only for a plain click on a link that leaves an empty selection. A drag that
    // ends on a link, or a click elsewhere, closes it.
    const std::optional<Hit> hit = m_view->links().hit(point);
    if (hit && m_view->selectedRange().isEmpty() && !m_view->composition().isActive())
        present(*hit, Source::Caret);
    else
        hide();
}

void LinkCardController::hover(QPointF point, const std::optional<Hit>& hit)
{
    if (!m_view)
        return;
    // The margin bridges the gap of 4 between link and card, so the pointer can cross it without
    // losing the card.
    const QRectF near
        = QRectF(m_card->geometry()).adjusted(-kKeepMargin, -kKeepMargin, kKeepMargin, kKeepMargin);
    if (m_card->isVisible() && near.contains(point)) {
        m_hideTimer.stop();
        cancelShow();
        return;
    }
    const auto* widgets = dynamic_cast<const EditorWidgets*>(m_view->widgets());
    const bool slashMenuOpen
        = widgets && widgets->existingSlashMenu() && widgets->existingSlashMenu()->isActive();
    if (hit && m_view->selectedRange().isEmpty() && !m_view->composition().isActive()
        && !slashMenuOpen) {
        m_hideTimer.stop();
        const bool shown = m_card->isVisible() && m_target;
        if (shown && m_target->range == hit->range)
            return;
        // Moving about within one link must not restart the countdown, or the card would come only
        // once the pointer stood still.
        if (m_pendingRange == hit->range && m_showTimer.isActive())
            return;
        cancelShow();
        m_pendingRange = hit->range;
        m_pendingHit = hit;
        // With no card up the pointer has to stay 350 ms; with one already showing, the change to
        // another link takes 120 ms.
        m_showTimer.start(m_card->isVisible() ? kSwitchDelayMs : kShowDelayMs);
        return;
    }
    cancelShow();
    scheduleHide();
}

void LinkCardController::scheduleHide()
{
    // A running timer is left alone, so further moves away from the link cannot put off the hide.
    if (!m_card->isVisible() || m_source != Source::Hover || m_hideTimer.isActive())
        return;
    m_hideTimer.start();
}

void LinkCardController::cancelShow()
{
    m_showTimer.stop();
    m_pendingRange.reset();
    m_pendingHit.reset();
}

void LinkCardController::present(const Hit& hit, Source source)
{
    cancelShow();
    m_hideTimer.stop();
    // A hovered hit may be as old as the show delay, so its range is checked against the present
    // length.
    if (!m_view || !m_view->window() || hit.range.end() > m_view->textStorage().length())
        return;
    m_target = hit;
    m_source = source;
    m_card->setURL(hit.url);
    const bool wasHidden = !m_card->isVisible();
    // Placed before it is shown, so it never appears at the previous link's position. If no place
    // is found, hide also clears the target set above.
    if (!position()) {
        hide();
        return;
    }
    m_card->show();
    m_card->raise();
    // A card that moves from one link to another stays up without fading in again.
    if (wasHidden)
        fadeIn(*m_card);
}

void LinkCardController::selectionChanged()
{
    if (!m_card->isVisible() || m_source != Source::Caret || !m_view || !m_target)
        return;
    const TextRange selection = m_view->selectedRange();
    if (selection.isEmpty()) {
        // Moving the caret within the link keeps the card; a selection, another link or plain text
        // closes it.
        const auto run = m_view->links().at(selection.location);
        if (run && run->range == m_target->range)
            return;
    }
    hide();
}

void LinkCardController::hide()
{
    cancelShow();
    m_hideTimer.stop();
    m_target.reset();
    m_card->hide();
}

// Under the part of the link on the pointer's line; above it when the card would come too near
// the bottom and there is room above; always kept 8 pt inside the visible area sideways.
bool LinkCardController::position()
{
    if (!m_view || !m_target)
        return false;
    MarkdownTextView& view = *m_view;
    const int length = view.textStorage().length();
    if (m_target->range.end() > length || m_target->anchor >= length)
        return false;
    TextRange lineRange;
    view.layoutManager().lineFragmentRect(m_target->anchor, &lineRange);
    // A wrapped link is cut down to the anchor's line. For a link over 40 to 70 with its anchor at
    // 45, on a line over 30 to 55, the card sits under 40 to 55.
    const TextRange part = m_target->range.intersection(lineRange);
    if (part.isEmpty())
        return false;
    const QRectF rect
        = view.textGeometry().viewportRectFromContainer(view.layoutManager().boundingRect(part));
    const QSizeF size = m_card->preferredSize();
    const QRectF visible(QPointF(0, 0), QSizeF(view.viewport()->size()));
    qreal x = std::min(rect.left(), visible.right() - size.width() - 8);
    // Applied last, so in a viewport too narrow for the card the left margin wins.
    x = std::max(x, visible.left() + 8);
    qreal y = rect.bottom() + 4;
    if (y + size.height() > visible.bottom() - 8) {
        // With a viewport 320 high, a link from 280 to 300 and a card 32 high, the place below
        // would end at 336, past 312, so the card goes to 280 - 4 - 32 = 244. If neither side has
        // room it stays below.
        const qreal above = rect.top() - 4 - size.height();
        if (above >= visible.top() + 8)
            y = above;
    }
    m_card->setGeometry(QRectF(QPointF(std::round(x), std::round(y)), size).toRect());
    return true;
}

void LinkCardController::remove()
{
    if (!m_view || !m_target)
        return;
    // The range must be taken before hide, which resets the target.
    const TextRange range = m_target->range;
    hide();
    m_view->setFocus(Qt::OtherFocusReason);
    m_view->links().remove(range);
}

} // namespace wendroft
