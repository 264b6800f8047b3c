/*
 * Shows a formatting bar beside the selection and turns its buttons into edits or commands.
 * Selection changes and mouse releases come in from outside; isEligible decides whether the bar
 * may show, and the timer holds it back until a keyboard selection settles. Showing, and updating
 * after an edit, both go through refresh, which checks again, sets the bar's state and places the
 * panel. Inline styles and block types are applied to the view directly, while links and assistant
 * prompts leave as commands. The view and the panel can both vanish first, so they are tested
 * before use.
 */
#include "EditorView/Widgets/FloatingToolbarController.h"

#include "Editor/Operations/EditorOps.h"
#include "EditorView/FormatCommands.h"
#include "EditorView/MarkdownTextView.h"
#include "EditorView/Widgets/EditorWidgets.h"
#include "EditorView/Widgets/OverlayPanel.h"
#include "EditorView/Widgets/SelectionLooks.h"
#include "EditorView/Widgets/ToolbarButton.h"
#include "EditorView/Widgets/ToolbarView.h"
#include "Platform/Text/TextStorage.h"
#include "Support/CommandName.h"
#include "Support/Localization.h"

#include <QGuiApplication>
#include <QMenu>
#include <QVBoxLayout>

namespace wendroft {

namespace {

constexpr qreal kPanelRadius = 8;
constexpr int kGap = 8; // between the line and the toolbar
constexpr int kInset = 8; // from the window's sides
constexpr int kTopInset = 4;

// Code, for one, is left out. isEligible asks this of each selected paragraph, so a single code
// block among ordinary paragraphs keeps the toolbar away.
bool takesInlineStyles(const Leaf& leaf)
{
    return leaf.is<Leaf::Heading>() || leaf.is<Leaf::Cell>() || leaf.is<Leaf::Paragraph>();
}

// The menu lives on the heap and deletes itself on closing, because popUp returns while it is
// still open. The button as parent covers the case where the toolbar goes first.
QMenu* popupMenu(ToolbarButton& button)
{
    auto* menu = new QMenu(&button);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    return menu;
}

void popUp(QMenu& menu, ToolbarButton& button)
{
    menu.popup(button.mapToGlobal(QPoint(0, button.height() + 4)));
}

} // namespace

FloatingToolbarController::FloatingToolbarController(MarkdownTextView& view)
    : m_view(&view)
    , m_panel(new OverlayPanel(kPanelRadius))
    , m_bar(new ToolbarView(m_panel))
{
    auto* layout = new QVBoxLayout(m_panel);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_bar);
    m_panel->resize(m_bar->preferredSize());
    m_bar->onAction = [this](ToolbarAction action) { perform(action); };
    m_bar->onBlockMenu = [this](ToolbarButton& button) { showBlockMenu(button); };
    // Single shot, so that each start gives one attempt to show; starting again restarts the wait.
    m_timer.setSingleShot(true);
    m_timer.setInterval(kSettleMs);
    connect(&m_timer, &QTimer::timeout, this, &FloatingToolbarController::show);
}

FloatingToolbarController::~FloatingToolbarController()
{
    // The panel takes the bar, its child, along. If the window has already destroyed the panel,
    // the pointer is null and the delete does nothing.
    delete m_panel;
}

bool FloatingToolbarController::isEligible() const
{
    if (!m_view)
        return false;
    const MarkdownTextView& view = *m_view;
    const TextRange selection = view.selectedRange();
    if (selection.isEmpty() || view.composition().isActive())
        return false;
    // This asks which widget holds the focus within its window, which stays true while the window
    // is inactive; show tests for the active window separately.
    QWidget* window = view.window();
    if (!window || window->focusWidget() != &view)
        return false;
    const AttributedString& text = view.textStorage().text();
    if (text.isEmpty())
        return false;
    const std::vector<ParagraphEntry> paragraphs = EditorOps::Doc(text).paragraphs(selection);
    if (paragraphs.empty())
        return false;
    for (const ParagraphEntry& para : paragraphs) {
        if (!takesInlineStyles(para.info->leaf()))
            return false;
    }
    // Suitable paragraphs are not enough: some part of the selection must also be open to
    // formatting.
    return !view.formattableRanges(selection).empty();
}

void FloatingToolbarController::selectionChanged()
{
    // Each change cancels the wait, so with a 300 ms interval, changes 100 ms apart keep
    // postponing the toolbar until 300 ms after the last one. A held mouse button hides it, which
    // keeps it out of the way during a drag; mouseReleased then brings it up. A toolbar already
    // shown is updated without a wait.
    m_timer.stop();
    if (!isEligible() || QGuiApplication::mouseButtons() != Qt::NoButton)
        hide();
    else if (!m_visible)
        m_timer.start();
    else
        refresh();
}

void FloatingToolbarController::mouseReleased()
{
    m_timer.stop();
    if (isEligible())
        show();
}

void FloatingToolbarController::show()
{
    // Also reached from the timer, after a wait in which the window may have lost activation or
    // the selection may have changed, so everything is checked again.
    if (!m_view || !m_view->window() || !m_view->window()->isActiveWindow() || !isEligible())
        return;
    // Set before refresh, which returns at once while this is false.
    m_visible = true;
    refresh();
}

void FloatingToolbarController::refresh()
{
    if (!m_visible || !m_view)
        return;
    if (!isEligible()) {
        hide();
        return;
    }
    const TextRange selection = m_view->selectedRange();
    m_bar->setState(currentBlockTitle(), SelectionLooks::commonStyle(*m_view, selection),
        SelectionLooks::isEntirelyLinked(*m_view, selection));
    reposition();
}

void FloatingToolbarController::hide()
{
    // Stopped before the early return, so that hiding also cancels a toolbar that is still waiting
    // to show.
    m_timer.stop();
    if (!m_visible)
        return;
    m_visible = false;
    if (m_panel)
        m_panel->dismiss();
}

// Centred 8 above the selection's first line; below its last line where the window's top edge
// leaves no room; kept 8 inside the window's sides. Out of view, the panel waits hidden.
void FloatingToolbarController::reposition()
{
    if (!m_view || !m_panel)
        return;
    MarkdownTextView& view = *m_view;
    QWidget* window = view.window();
    const TextRange selection = view.selectedRange();
    const QRectF first = SelectionLooks::lineRect(view, selection, SelectionLooks::Line::First);
    // Only the panel goes away here; m_visible stays true, so a later refresh can bring it back
    // once the line is in view again.
    if (first.isNull() || !first.intersects(view.viewport()->rect())) {
        m_panel->dismiss();
        return;
    }
    // Line rectangles are in viewport coordinates but the panel is placed in the window's, so this
    // offset is added to both axes.
    const QPoint offset = view.viewport()->mapTo(window, QPoint(0, 0));
    const QSize size = m_bar->preferredSize();
    const QRect area = window->rect();
    int x = qRound(first.center().x()) + offset.x() - size.width() / 2;
    // With a line top of 100, an offset of 40 and a bar 36 high, y is 100 + 40 - 8 - 36 = 96. With
    // a line top of 5 and no offset it is -39, less than 4 below the window's top, so the bar goes
    // under the last line.
    int y = qRound(first.top()) + offset.y() - kGap - size.height();
    if (y < area.top() + kTopInset) {
        const QRectF last = SelectionLooks::lineRect(view, selection, SelectionLooks::Line::Last);
        y = qRound(last.bottom()) + offset.y() + kGap;
    }
    x = std::max(x, area.left() + kInset);
    // QRect's right is the last pixel inside, hence the + 1. In a window 800 wide, a bar 300 wide
    // starts at 492 at most.
    x = std::min(x, area.right() + 1 - size.width() - kInset);
    m_panel->present(*window, QRect(QPoint(x, y), size));
}

QString FloatingToolbarController::currentBlockTitle() const
{
    const AttributedString* text = m_view ? &m_view->textStorage().text() : nullptr;
    if (!text || text->isEmpty())
        return L(QStringLiteral("menu.format.paragraph"));
    // A caret after the last character has no paragraph character under it, so it is judged by the
    // one before: location 10 in a text of length 10 looks at 9.
    const int at = std::clamp(m_view->selectedRange().location, 0, text->length() - 1);
    const BlockInfo& info = *EditorOps::Doc(*text).para(at).info;
    // The tests run from the most specific to the least: heading and code first, then the
    // innermost list item, then callout, then quote. A heading inside a list is therefore titled
    // as a heading, and a callout inside a quote as a callout.
    if (const auto* heading = info.leaf().as<Leaf::Heading>())
        return L(QStringLiteral("menu.format.heading")).arg(heading->level);
    if (info.leaf().is<Leaf::Code>())
        return L(QStringLiteral("menu.format.codeBlock"));
    if (const auto item = info.innermostItem()) {
        // Task is tested before the list type, since the last return calls everything that is not
        // ordered a bullet.
        const ItemKind kind = *item->container.kind.item();
        if (kind.isTask())
            return L(QStringLiteral("menu.format.task"));
        return L(kind.type() == ItemKind::Type::Ordered ? QStringLiteral("menu.format.ordered")
                                                        : QStringLiteral("menu.format.bullet"));
    }
    const auto has = [&](bool (Container::Kind::*test)() const) {
        return std::ranges::any_of(
            info.chain(), [&](const Container& container) { return (container.kind.*test)(); });
    };
    if (has(&Container::Kind::isCallout))
        return L(QStringLiteral("menu.format.callout"));
    if (has(&Container::Kind::isQuote))
        return L(QStringLiteral("menu.format.quote"));
    return L(QStringLiteral("menu.format.paragraph"));
}

void FloatingToolbarController::perform(ToolbarAction action)
{
    if (!m_view)
        return;
    // Actions that carry a style flag toggle that style and leave the toolbar up. Link hides it
    // first and goes out as a command. Whatever remains opens the assistant's menu, so a new
    // action without a flag needs a branch of its own.
    if (const std::optional<InlineStyleFlag> flag = styleFlag(action)) {
        m_view->formatting().toggleInline(*flag);
        refresh();
    } else if (action == ToolbarAction::Link) {
        hide();
        EditorWidgets::sendCommand(*m_view, Command { CommandName::EditLink, 0, {} });
    } else {
        showAssistantMenu(m_bar->button(ToolbarAction::Assistant));
    }
}

// The titles come from the same keys as currentBlockTitle, because showBlockMenu finds the current
// entry by comparing the two texts. Changing a key in one place only would lose the check mark.
std::vector<FloatingToolbarController::BlockChoice> FloatingToolbarController::blockChoices()
{
    const QString heading = L(QStringLiteral("menu.format.heading"));
    using Kind = BlockTarget::Kind;
    return { { L(QStringLiteral("menu.format.paragraph")), BlockTarget::of(Kind::Paragraph) },
        { heading.arg(1), BlockTarget::heading(1) }, { heading.arg(2), BlockTarget::heading(2) },
        { heading.arg(3), BlockTarget::heading(3) },
        { L(QStringLiteral("menu.format.bullet")), BlockTarget::of(Kind::Bullet) },
        { L(QStringLiteral("menu.format.ordered")), BlockTarget::of(Kind::Ordered) },
        { L(QStringLiteral("menu.format.task")), BlockTarget::of(Kind::Task) },
        { L(QStringLiteral("menu.format.quote")), BlockTarget::of(Kind::Quote) },
        { L(QStringLiteral("menu.format.codeBlock")), BlockTarget::of(Kind::Code) } };
}

void FloatingToolbarController::showBlockMenu(ToolbarButton& button)
{
    QMenu* menu = popupMenu(button);
    const QString current = currentBlockTitle();
    for (const BlockChoice& choice : blockChoices()) {
        QAction* item = menu->addAction(choice.title);
        item->setCheckable(true);
        // A block without an entry, such as a callout, leaves the whole menu unchecked.
        item->setChecked(choice.title == current);
        // The target is copied into the slot, which runs after this loop and its list of choices
        // are gone.
        connect(
            item, &QAction::triggered, this, [this, target = choice.target] { pickBlock(target); });
    }
    popUp(*menu, button);
}

void FloatingToolbarController::pickBlock(BlockTarget target)
{
    if (!m_view)
        return;
    const EditorOps::Doc doc(m_view->textStorage().text());
    // The conversion is worked out from the text and selection at the time of the click, not from
    // when the menu opened. The refresh afterwards puts the new block type into the bar.
    m_view->edits().handle(EditorOps::convert(doc, m_view->selectedRange(), target));
    refresh();
}

// The items travel the command chain from the text up to the document window, which owns the
// assistant; the prompt is the localized text itself.
void FloatingToolbarController::showAssistantMenu(ToolbarButton& button)
{
    QMenu* menu = popupMenu(button);
    // Copied into each slot, since the menu outlasts this call. The view is tested on sending
    // because it may be gone by then.
    const auto send = [this](Command command) {
        if (m_view)
            EditorWidgets::sendCommand(*m_view, command);
    };
    connect(
        menu->addAction(L(QStringLiteral("toolbar.ai.ask"))), &QAction::triggered, this, [send] {
            send(Command { CommandName::AskAssistant, 0, {} });
        });
    menu->addSeparator();
    for (const char* key : { "toolbar.ai.improve", "toolbar.ai.proofread", "toolbar.ai.shorten",
             "toolbar.ai.expand" }) {
        const QString title = QString::fromLatin1(key);
        // The title here is still the key: toolbar.ai.improve gives the entry's text, and
        // toolbar.ai.improve.prompt gives what is sent.
        const QString prompt = L(title + QStringLiteral(".prompt"));
        connect(menu->addAction(L(title)), &QAction::triggered, this, [send, prompt] {
            send(Command { CommandName::SendAssistantPrompt, 0, prompt });
        });
    }
    popUp(*menu, button);
}

} // namespace wendroft
