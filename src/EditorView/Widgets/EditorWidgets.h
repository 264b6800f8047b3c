#pragma once

#include "EditorView/TextViewWidgets.h"
#include "Support/CommandResponder.h"

#include <QPointer>

#include <functional>
#include <memory>

namespace wendroft {

class BlockHandleController;
class CodeCornerController;
class EditorController;
class FloatingToolbarController;
class LinkCardController;
class MarkdownTextView;
class SlashMenuController;
class TextView;

// The floating widgets of one rich editing view: each controller is made when the view first
// needs it and lives as long as the view; each holds the view weakly. Main thread only.
class EditorWidgets final : public TextViewWidgets
{
public:
    explicit EditorWidgets(MarkdownTextView& view);
    ~EditorWidgets() override;

    // The view factory of a rich editor with its widgets installed.
    static TextView* makeView(EditorController& controller);
    static void install(MarkdownTextView& view);

    // Sends a command along the application's command chain (the focused text, its window, the
    // application), as a menu item would. Until the application installs its sender, the view
    // alone answers.
    using CommandSender = std::function<bool(const Command& command)>;
    static void setCommandSender(CommandSender sender);
    static bool sendCommand(MarkdownTextView& view, const Command& command);

    // Made on first use.
    SlashMenuController& slashMenu();
    FloatingToolbarController& toolbar();
    // Either, when it exists.
    SlashMenuController* existingSlashMenu() const { return m_slashMenu.get(); }
    FloatingToolbarController* existingToolbar() const { return m_toolbar.get(); }
    // Made with the widgets; they follow the view's mouse, text, focus and scrolling themselves
    // and belong to the view.
    BlockHandleController* blockHandle() const { return m_blockHandle; }
    LinkCardController* linkCard() const { return m_linkCard; }
    CodeCornerController* codeCorner() const { return m_codeCorner; }

    void slashTyped(int location) override;
    void textDidChange() override;
    void selectionDidChange() override;
    void mouseReleased() override;
    void mouseMoved(QPointF viewportPoint) override;
    void focusLost() override;
    void windowDeactivated() override;
    void scrolled() override;
    void overlaysNeedRelayout() override;
    void documentReplaced() override;

private:
    void updateToolbar();

    QPointer<MarkdownTextView> m_view;
    std::unique_ptr<SlashMenuController> m_slashMenu;
    std::unique_ptr<FloatingToolbarController> m_toolbar;
    // Children of the view, which outlives these widgets.
    BlockHandleController* m_blockHandle;
    LinkCardController* m_linkCard;
    CodeCornerController* m_codeCorner;
};

} // namespace wendroft
