#pragma once

#include "Editor/Operations/BlockTarget.h"
#include "EditorView/Widgets/OverlayPanel.h"
#include "EditorView/Widgets/ToolbarAction.h"

#include <QObject>
#include <QPointer>
#include <QTimer>

namespace wendroft {

class MarkdownTextView;

class ToolbarButton;
class ToolbarView;

// The formatting toolbar that floats above a selection of the rich text: the block type at the
// caret (a menu turns the selected blocks into another type), the inline toggles reflecting the
// style the whole selection shares, a link button and the assistant's menu. A keyboard selection
// shows it once the selection has stayed put for a moment, a mouse selection on release. Holds its
// view weakly. Main thread only.
class FloatingToolbarController : public QObject
{
    Q_OBJECT

public:
    static constexpr int kSettleMs = 300;

    explicit FloatingToolbarController(MarkdownTextView& view);
    ~FloatingToolbarController() override;

    // The selection changed (or the text under it): hide, or show once it settles.
    void selectionChanged();
    // A mouse button went up with text selected: show at once.
    void mouseReleased();
    void show();
    // Brings a shown toolbar's state and place up to date, or hides it.
    void refresh();
    void hide();

    bool isVisible() const { return m_visible; }
    bool isPending() const { return m_timer.isActive(); }
    // Whether the selection may show the toolbar.
    bool isEligible() const;
    // The localized title of the block at the selection's start.
    QString currentBlockTitle() const;
    OverlayPanel& panel() const { return *m_panel; }
    ToolbarView& bar() const { return *m_bar; }

    // The block menu's entries, in order.
    struct BlockChoice
    {
        QString title;
        BlockTarget target;
    };
    static std::vector<BlockChoice> blockChoices();

private:
    void perform(ToolbarAction action);
    void showBlockMenu(ToolbarButton& button);
    void pickBlock(BlockTarget target);
    void showAssistantMenu(ToolbarButton& button);
    void reposition();

    QPointer<MarkdownTextView> m_view;
    QPointer<OverlayPanel> m_panel; // a child of the editor's window, which may go first
    ToolbarView* m_bar;
    QTimer m_timer;
    bool m_visible = false;
};

} // namespace wendroft
