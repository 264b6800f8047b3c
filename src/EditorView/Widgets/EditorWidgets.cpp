/*
 * Owns one text view's overlays and passes the view's events on to them. The block handle, link
 * card and code corner are built with the object, while the slash menu and floating toolbar are
 * built on first use through slashMenu() and toolbar(). Handlers that merely update, move or hide
 * those two test the pointers directly, so that an event such as scrolling does not create them.
 * Commands go through a sender shared by all views, or to the view itself if none is set.
 */
#include "EditorView/Widgets/EditorWidgets.h"

#include "EditorView/MarkdownTextView.h"
#include "EditorView/Widgets/BlockHandleController.h"
#include "EditorView/Widgets/CodeCornerController.h"
#include "EditorView/Widgets/FloatingToolbarController.h"
#include "EditorView/Widgets/LinkCardController.h"
#include "EditorView/Widgets/LinkPopoverController.h"
#include "EditorView/Widgets/MathPopoverController.h"
#include "EditorView/Widgets/SlashMenuController.h"
#include "Support/Dispatch.h"

namespace wendroft {

namespace {

EditorWidgets::CommandSender& installedSender()
{
    // Built on the first call, so it can be set at any point of start-up; it is one sender for the
    // whole process.
    static EditorWidgets::CommandSender sender;
    return sender;
}

} // namespace

EditorWidgets::EditorWidgets(MarkdownTextView& view)
    : m_view(&view)
    , m_blockHandle(new BlockHandleController(view))
    , m_linkCard(new LinkCardController(view))
    , m_codeCorner(new CodeCornerController(view))
{
    LinkPopoverController::install(view);
    MathPopoverController::install(view);
}

EditorWidgets::~EditorWidgets() = default;

TextView* EditorWidgets::makeView(EditorController& controller)
{
    auto* view = new MarkdownTextView(controller);
    install(*view);
    return view;
}

void EditorWidgets::install(MarkdownTextView& view)
{
    // The view receives ownership of the widgets, while they refer back to it.
    view.setWidgets(std::make_unique<EditorWidgets>(view));
}

void EditorWidgets::setCommandSender(CommandSender sender)
{
    installedSender() = std::move(sender);
}

bool EditorWidgets::sendCommand(MarkdownTextView& view, const Command& command)
{
    const CommandSender& sender = installedSender();
    // The sender is given the command without the view, so it has to find its own target; its
    // result is returned as is.
    return sender ? sender(command) : view.performCommand(command);
}

SlashMenuController& EditorWidgets::slashMenu()
{
    if (!m_slashMenu)
        m_slashMenu = std::make_unique<SlashMenuController>(*m_view);
    return *m_slashMenu;
}

FloatingToolbarController& EditorWidgets::toolbar()
{
    if (!m_toolbar)
        m_toolbar = std::make_unique<FloatingToolbarController>(*m_view);
    return *m_toolbar;
}

void EditorWidgets::slashTyped(int location)
{
    // The trigger test is static, so a slash that opens nothing does not build the menu.
    if (m_view && SlashMenuController::shouldTrigger(*m_view, location))
        slashMenu().begin(location);
}

void EditorWidgets::textDidChange()
{
    if (m_slashMenu)
        m_slashMenu->refresh();
    updateToolbar();
}

void EditorWidgets::selectionDidChange()
{
    if (m_slashMenu)
        m_slashMenu->refresh();
    updateToolbar();
}

// An empty selection hides the toolbar; any other gives it the chance to show.
void EditorWidgets::updateToolbar()
{
    if (!m_view)
        return;
    // The toolbar is first built here or in mouseReleased(), when there is a selection to show it
    // for.
    if (m_view->selectedRange().isEmpty()) {
        if (m_toolbar)
            m_toolbar->hide();
        return;
    }
    toolbar().selectionChanged();
}

void EditorWidgets::mouseReleased()
{
    if (m_view && !m_view->selectedRange().isEmpty())
        toolbar().mouseReleased();
}

// Nothing to pass on: the code corner gets mouse moves from its own event filter on the viewport.
void EditorWidgets::mouseMoved(QPointF)
{ }

void EditorWidgets::focusLost()
{
    if (m_toolbar)
        m_toolbar->hide();
    if (m_slashMenu)
        m_slashMenu->close();
}

void EditorWidgets::windowDeactivated()
{
    if (m_toolbar)
        m_toolbar->hide();
    if (m_slashMenu)
        m_slashMenu->close();
}

void EditorWidgets::scrolled()
{
    if (m_slashMenu)
        m_slashMenu->reposition();
    if (m_toolbar)
        m_toolbar->refresh();
}

// On the next turn, once the view's new geometry has settled.
void EditorWidgets::overlaysNeedRelayout()
{
    if (!m_view)
        return;
    m_linkCard->hide();
    afterDelay(0, m_view, [this] {
        // Tested when the delayed call runs, so a toolbar built in the meantime is refreshed too.
        if (m_toolbar)
            m_toolbar->refresh();
        m_codeCorner->refresh();
    });
}

void EditorWidgets::documentReplaced()
{
    // The remembered index belongs to the old text, so it is dropped along with the bar.
    m_codeCorner->forgetHover();
    m_linkCard->hide();
}

} // namespace wendroft
