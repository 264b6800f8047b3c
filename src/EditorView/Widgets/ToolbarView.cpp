/*
 * Lays out the formatting row once, in the constructor, by walking an x position from left to
 * right and recording where the separators fall. Afterwards setState passes the block title and
 * toggle states on to the buttons, and paintEvent draws the separators from the recorded
 * positions. Clicks travel from a button's lambda to the owner's callback.
 */
#include "EditorView/Widgets/ToolbarView.h"

#include "Appearance/Palette.h"
#include "EditorView/Widgets/ToolbarButton.h"
#include "EditorView/Widgets/WidgetLooks.h"
#include "Support/Localization.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace wendroft {

namespace {

constexpr int kButtonTop = 4;
constexpr int kActionWidth = 30;
constexpr int kActionStep = 32; // a 2 gap between buttons
constexpr int kMinBlockWidth = 78;
constexpr int kSeparatorInset = 9; // from the row's top and bottom

} // namespace

int ToolbarView::blockButtonWidth()
{
    // The first call fixes the width for the whole run, with the application font and the language
    // of that moment.
    static const int width = [] {
        const QFontMetricsF metrics(WidgetLooks::font(12.5, QFont::Medium));
        QStringList titles;
        for (const char* key : { "menu.format.paragraph", "menu.format.codeBlock",
                 "menu.format.bullet", "menu.format.ordered", "menu.format.task",
                 "menu.format.callout", "menu.format.quote" })
            titles.append(L(QString::fromLatin1(key)));
        for (int level = 1; level <= 6; ++level)
            titles.append(L(QStringLiteral("menu.format.heading")).arg(level));
        qreal widest = 0;
        for (const QString& title : titles)
            widest = std::max(widest, metrics.horizontalAdvance(title));
        // Rounded up so that a fractional width is not cut off: a widest title of 60.2 gives 61 +
        // 27 = 88, while titles up to 51 wide stay at 78.
        return std::max(kMinBlockWidth, int(std::ceil(widest)) + 13 + 14);
    }();
    return width;
}

ToolbarView::ToolbarView(QWidget* parent)
    : QWidget(parent)
    , m_blockButton(
          new ToolbarButton(ToolbarButton::Content::title(QString()), blockButtonWidth(), this))
{
    setFocusPolicy(Qt::NoFocus);
    const int bw = blockButtonWidth();
    m_blockButton->move(6, kButtonTop);
    m_blockButton->setToolTip(L(QStringLiteral("toolbar.blockType")));
    // The callback is looked up at click time, so the owner may set it after construction.
    m_blockButton->onClick = [this] {
        if (onBlockMenu)
            onBlockMenu(*m_blockButton);
    };
    // The button ends at bw + 6, which leaves 5 on either side of the 1 wide line: for bw = 78,
    // line at 89, next button at 95.
    m_separators.push_back(bw + 11);
    int x = bw + 17;
    for (const ToolbarAction action : kAllToolbarActions) {
        if (action == ToolbarAction::Assistant) {
            // x is already 2 past the previous button, so this line too has 5 free on both sides.
            m_separators.push_back(x + 3);
            x += 9;
        }
        auto* button = new ToolbarButton(
            ToolbarButton::Content::symbol(symbolName(action)), kActionWidth, this);
        button->move(x, kButtonTop);
        button->setToolTip(tooltip(action));
        button->setToggle(action != ToolbarAction::Assistant);
        button->onClick = [this, action] {
            if (onAction)
                onAction(action);
        };
        m_buttons.emplace(action, button);
        x += kActionStep;
    }
    m_preferredSize = QSize(x + 4, kHeight);
    resize(m_preferredSize);
}

void ToolbarView::setState(const QString& block, InlineStyle style, bool link)
{
    m_blockButton->setTitle(block);
    for (const auto& [action, button] : m_buttons) {
        if (const std::optional<InlineStyleFlag> flag = styleFlag(action))
            button->setOn(style.testFlag(*flag));
    }
    // Set after the loop, so that the link argument decides this toggle; at() throws if the
    // constructor made no Link button.
    m_buttons.at(ToolbarAction::Link)->setOn(link);
}

void ToolbarView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QColor colour = Palette::divider()->resolved(Palette::isDarkAppearance(palette()));
    for (const int x : m_separators)
        painter.fillRect(QRect(x, kSeparatorInset, 1, height() - 2 * kSeparatorInset), colour);
}

} // namespace wendroft
