#pragma once

#include "BlockModel/InlineStyle.h"
#include "EditorView/Widgets/ToolbarAction.h"

#include <QWidget>

#include <functional>
#include <map>
#include <vector>

namespace wendroft {

class ToolbarButton;

// The floating toolbar's row: the block-type button, a separator, the seven inline toggles, a
// separator and the assistant button, at fixed places in a 36 high row. It calls its owner only
// through the callbacks.
class ToolbarView : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kHeight = 36;

    explicit ToolbarView(QWidget* parent = nullptr);

    // Computed once: the widest localized block title plus room for the chevron, at least 78.
    static int blockButtonWidth();
    QSize preferredSize() const { return m_preferredSize; }

    std::function<void(ToolbarAction action)> onAction;
    std::function<void(ToolbarButton& button)> onBlockMenu;

    // The block's title on the block button; the toggles on where every bit of theirs is in style.
    void setState(const QString& block, InlineStyle style, bool link);

    ToolbarButton& blockButton() const { return *m_blockButton; }
    ToolbarButton& button(ToolbarAction action) const { return *m_buttons.at(action); }
    const std::vector<int>& separators() const { return m_separators; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ToolbarButton* m_blockButton;
    std::map<ToolbarAction, ToolbarButton*> m_buttons;
    std::vector<int> m_separators; // x of each
    QSize m_preferredSize;
};

} // namespace wendroft
