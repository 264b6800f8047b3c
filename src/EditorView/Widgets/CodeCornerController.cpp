/*
 * Chooses which code block the bar serves, places the bar in that block's corner and carries out
 * its buttons. Mouse moves set m_hovered, and the view's signals, focus changes and resizes lead
 * to refresh(), which tries the hovered block and then the caret's, and records the winner in
 * m_current. The button actions work on m_current, so they do nothing while no block is chosen.
 * Its range is a snapshot from the last refresh, which is why code that reads the text checks it
 * against the current length first.
 */
#include "EditorView/Widgets/CodeCornerController.h"

#include "BlockModel/AttributeKeys.h"
#include "Editor/Layout/EditorLayoutManager.h"
#include "Editor/Theme/DiagramKind.h"
#include "EditorView/MarkdownTextView.h"
#include "EditorView/Widgets/CodeCornerView.h"
#include "EditorView/Widgets/CodeLanguage.h"
#include "Platform/Text/TextStorage.h"
#include "Platform/Widgets/ViewAnimations.h"
#include "Support/CommandName.h"
#include "Support/Localization.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QScrollBar>

#include <cmath>

namespace wendroft {

CodeCornerController::CodeCornerController(MarkdownTextView& view)
    : QObject(&view)
    , m_view(&view)
    , m_corner(new CodeCornerView(view.viewport()))
{
    m_corner->hide();
    // The bar is the viewport's child, not this controller's, so its callbacks could run after the
    // controller is gone; the weak pointer then turns them into no-ops.
    const QPointer<CodeCornerController> self(this);
    m_corner->onLanguage = [self](QWidget& button) {
        if (self)
            self->showLanguageMenu(button);
    };
    m_corner->onCopy = [self] {
        if (self)
            self->copyCode();
    };
    m_corner->onEdit = [self] {
        if (!self || !self->m_view || !self->m_current)
            return;
        const TextRange range = self->m_current->range;
        if (range.end() > self->m_view->textStorage().length())
            return;
        // The drawing command edits the block at the caret.
        self->m_view->setSelection(TextSelection::caret(range.location));
        self->m_view->performCommand(Command { CommandName::EditDrawioBlock, 0, {} });
    };
    view.viewport()->setMouseTracking(true);
    view.viewport()->installEventFilter(this);
    view.installEventFilter(this);
    connect(&view, &TextView::selectionChanged, this, &CodeCornerController::refresh);
    connect(&view, &TextView::textChanged, this, &CodeCornerController::refresh);
    // Scrolling moves the bar but picks no new block, so there is nothing to do while none is
    // chosen.
    connect(view.verticalScrollBar(), &QScrollBar::valueChanged, this, [this] {
        if (m_current)
            refresh();
    });
}

CodeCornerController::~CodeCornerController() = default;

bool CodeCornerController::eventFilter(QObject* watched, QEvent* event)
{
    if (!m_view)
        return false;
    if (watched == m_view->viewport()) {
        if (event->type() == QEvent::MouseMove)
            hover(static_cast<QMouseEvent*>(event)->position());
        else if (event->type() == QEvent::Leave && m_hovered) {
            m_hovered.reset();
            refresh();
        } else if (event->type() == QEvent::Resize) {
            refreshSoon();
        }
    } else if (watched == m_view
        && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) {
        refreshSoon();
    }
    // The filter just observes: returning false lets the view and viewport handle the event as
    // usual.
    return false;
}

void CodeCornerController::refreshSoon()
{
    // An event filter runs before the watched object has handled the event, so the refresh waits
    // in the queue until geometry and focus are up to date. Qt drops the queued call if this
    // object is destroyed first.
    QMetaObject::invokeMethod(this, &CodeCornerController::refresh, Qt::QueuedConnection);
}

QPointF CodeCornerController::viewportOrigin() const
{
    // Mapping an empty rectangle at the container's origin yields the container's offset in the
    // viewport, which codeBox() needs to give boxes in viewport coordinates.
    return m_view->textGeometry().viewportRectFromContainer(QRectF()).topLeft();
}

void CodeCornerController::hover(QPointF point)
{
    if (!m_view || m_view->textStorage().length() == 0)
        return;
    auto* manager = qobject_cast<EditorLayoutManager*>(&m_view->layoutManager());
    if (!manager)
        return;
    const QPointF origin = viewportOrigin();
    // Inside the box already served nothing changes, so the glyph lookup is skipped. m_hovered is
    // left as it is, even when it was the caret that chose this block.
    if (m_current && m_corner->isVisible()) {
        const auto box = manager->codeBox(m_current->range.location, origin);
        if (box && box->rect.contains(point))
            return;
    }
    const int index
        = manager->glyphIndexForPoint(m_view->textGeometry().containerPointFromViewport(point));
    const auto box = manager->codeBox(index, origin);
    // The lookup gives an index, not proof that the point lies in that block's box, so the box
    // itself is tested as well.
    if (box && box->rect.contains(point)) {
        if (m_hovered != index) {
            m_hovered = index;
            refresh();
        }
    } else if (m_hovered) {
        m_hovered.reset();
        refresh();
    }
}

// The hovered block wins over the caret's; the bar stays in sight while a tall block scrolls and
// never leaves its box.
void CodeCornerController::refresh()
{
    if (!m_view)
        return;
    MarkdownTextView& view = *m_view;
    const int length = view.textStorage().length();
    auto* manager = qobject_cast<EditorLayoutManager*>(&view.layoutManager());
    if (!manager || length == 0) {
        hide();
        return;
    }
    std::vector<int> candidates;
    if (m_hovered)
        candidates.push_back(*m_hovered);
    // While an input method is composing text the caret offers no block; a hovered one still
    // counts.
    if (view.hasFocus() && !view.composition().isActive())
        candidates.push_back(view.selectedRange().location);
    const QPointF origin = viewportOrigin();
    for (const int candidate : candidates) {
        // m_hovered may be out of date after text was removed, and a caret at the very end equals
        // the length: in a text of 10, position 10 has no character to look up.
        if (candidate >= length)
            continue;
        const auto box = manager->codeBox(candidate, origin);
        if (!box)
            continue;
        const BlockInfoPtr info
            = blockInfo(view.textStorage().text(), std::min(box->range.location, length - 1));
        const auto* code = info->leaf().as<Leaf::Code>();
        if (!code)
            continue;
        m_current = Block { box->range, code->info };
        // Has to come before preferredSize(), because it lays the bar out for this name.
        m_corner->setLanguage(CodeLanguage::displayName(code->info),
            diagramKind(info->leaf()) == DiagramKind::Drawio);
        const QSizeF size = m_corner->preferredSize();
        const qreal x = box->rect.right() - size.width() - 8;
        // At least 8 below the viewport's top, but the box's bottom has the last word. With a bar
        // 22 high, a box from -100 to 300 gives 8; once its bottom is at 30 the limit is 30 - 22 -
        // 6 = 2, and the bar scrolls out with the block.
        qreal y = std::max(box->rect.top() + 6, qreal(8));
        y = std::min(y, box->rect.bottom() - size.height() - 6);
        m_corner->setGeometry(QRectF(QPointF(x, std::round(y)), size).toRect());
        // Fades in on appearing only, not each time a visible bar is moved or renamed.
        if (!m_corner->isVisible()) {
            m_corner->show();
            fadeIn(*m_corner);
        }
        return;
    }
    hide();
}

void CodeCornerController::hide()
{
    // m_hovered survives, so a later refresh() can bring the bar back for the same block;
    // forgetHover() prevents that.
    m_current.reset();
    m_corner->hide();
}

void CodeCornerController::forgetHover()
{
    m_hovered.reset();
    hide();
}

void CodeCornerController::showLanguageMenu(QWidget& button)
{
    if (!m_current)
        return;
    const std::optional<QString> selected = CodeLanguage::selectedID(m_current->info);
    auto* menu = new QMenu(&button);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // A weak pointer, since the menu deletes itself on closing.
    m_menu = menu;
    const auto add = [this, menu](const QString& title, const QString& id, bool checked) {
        QAction* action = menu->addAction(title);
        action->setCheckable(true);
        action->setChecked(checked);
        // The id is captured by value because the action fires after this function has returned.
        connect(action, &QAction::triggered, this, [this, id] { pickLanguage(id); });
    };
    // Ticked only when the info has no first word. A word that matches no entry leaves the whole
    // menu unticked.
    add(L(QStringLiteral("code.plainText")), QString(),
        !selected && CodeLanguage::firstWord(m_current->info).isEmpty());
    menu->addSeparator();
    for (const CodeLanguage::Entry& entry : CodeLanguage::all) {
        const QString id = QString::fromLatin1(entry.id);
        add(QString::fromUtf8(entry.name), id, selected == id);
    }
    menu->popup(button.mapToGlobal(QPoint(0, button.height() + 4)));
}

// One undo step; the caret or selection stays where it was.
void CodeCornerController::pickLanguage(const QString& id)
{
    if (!m_view || !m_current)
        return;
    MarkdownTextView& view = *m_view;
    const TextSelection kept = view.selection();
    const QString info = CodeLanguage::infoReplacingLanguage(m_current->info, id);
    view.edits().handle(EditorOps::setCodeLanguage(
        EditorOps::Doc(view.textStorage().text()), m_current->range.location, info));
    view.setSelection(kept);
    // Rebuilds m_current and the bar's title from the block as it now stands.
    refresh();
}

void CodeCornerController::copyCode()
{
    if (!m_view || !m_current || m_current->range.end() > m_view->textStorage().length())
        return;
    QString code
        = m_view->textStorage().string().mid(m_current->range.location, m_current->range.length);
    // Drops one line end at most: "a\n\n" is copied as "a\n".
    if (code.endsWith(u'\n'))
        code.chop(1);
    // Not deleted here: QClipboard takes ownership of the data it is given, and an installed
    // service receives the same raw pointer.
    auto* data = new QMimeData;
    data->setText(code);
    if (m_view->services.setClipboard)
        m_view->services.setClipboard(data);
    else
        QGuiApplication::clipboard()->setMimeData(data);
    m_corner->showCopied();
}

} // namespace wendroft
