/*
 * Shows, hides and paints a floating panel inside the editor's window. present() adopts the given
 * window as parent, sets the frame and then shows the panel, so it appears in its final place;
 * dismiss() only hides it, ready for the next present().
 */
#include "EditorView/Widgets/OverlayPanel.h"

#include "Appearance/Palette.h"
#include "EditorView/Widgets/WidgetLooks.h"
#include "Platform/Widgets/ViewAnimations.h"

#include <QPainter>

namespace wendroft {

OverlayPanel::OverlayPanel(qreal cornerRadius, QWidget* parent)
    : QWidget(parent)
    , m_cornerRadius(cornerRadius)
{
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TranslucentBackground);
    hide();
}

void OverlayPanel::present(QWidget& window, const QRect& frame)
{
    // A panel that changes windows starts hidden there, so it comes up as newly shown instead of
    // counting as already visible.
    if (parentWidget() != &window) {
        setParent(&window);
        hide();
    }
    if (geometry() != frame)
        setGeometry(frame);
    showAsChildOf(*this, window);
}

void OverlayPanel::dismiss()
{
    hide();
}

void OverlayPanel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool dark = Palette::isDarkAppearance(palette());
    painter.setPen(QPen(WidgetLooks::panelBorder(dark), 0.5));
    painter.setBrush(WidgetLooks::panelFill(dark));
    // The inset of 0.25 is half the pen width of 0.5, which keeps the whole stroke inside the
    // widget instead of clipping its outer half.
    painter.drawRoundedRect(
        QRectF(rect()).adjusted(0.25, 0.25, -0.25, -0.25), m_cornerRadius, m_cornerRadius);
}

} // namespace wendroft
