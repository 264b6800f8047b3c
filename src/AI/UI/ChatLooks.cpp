/*
 * Turns the chat's sizes, colours and symbol names into fonts, palettes and pixmaps. The functions
 * keep no state; colours given as a DynamicColorPtr are resolved through isDark for the owner's
 * palette before the plain QColor overload sets them.
 */
#include "AI/UI/ChatLooks.h"

#include "Appearance/Palette.h"
#include "Support/SymbolCache.h"

#include <QFontDatabase>
#include <QLabel>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace wendroft {

QFont chatFont(qreal points, QFont::Weight weight, ChatFontFamily family)
{
    QFont font = QFontDatabase::systemFont(
        family == ChatFontFamily::Fixed ? QFontDatabase::FixedFont : QFontDatabase::GeneralFont);
    // At least 1, since Qt refuses a pixel size of 0 or less; 11.5 rounds to 12.
    font.setPixelSize(std::max(1, int(std::lround(points))));
    font.setWeight(weight);
    return font;
}

bool isDark(const QWidget& widget)
{
    return Palette::isDarkAppearance(widget.palette());
}

void setTextColour(QWidget& widget, const DynamicColorPtr& colour, const QWidget& owner)
{
    setTextColour(widget, colour->resolved(isDark(owner)));
}

void setTextColour(QWidget& widget, const QColor& colour)
{
    QPalette palette = widget.palette();
    // Setting a palette makes Qt send PaletteChange, so leaving early keeps a handler that
    // recolours on that event from starting another round.
    if (palette.color(QPalette::WindowText) == colour
        && palette.color(QPalette::ButtonText) == colour)
        return;
    palette.setColor(QPalette::WindowText, colour);
    palette.setColor(QPalette::ButtonText, colour);
    palette.setColor(QPalette::Text, colour);
    widget.setPalette(palette);
}

QPixmap symbolPixmap(const QString& name, qreal size, const QColor& colour, QFont::Weight weight)
{
    const std::optional<QImage> image = symbol(name, size, weight, colour);
    return image ? QPixmap::fromImage(*image) : QPixmap();
}

void showSymbol(QLabel& label, const QString& name, qreal size, const QColor& colour,
    QFont::Weight weight, const QString& fallback)
{
    QPixmap pixmap = symbolPixmap(name, size, colour, weight);
    // With no icon for either name the pixmap stays null, which empties the label.
    if (pixmap.isNull() && !fallback.isEmpty())
        pixmap = symbolPixmap(fallback, size, colour, weight);
    label.setPixmap(pixmap);
}

} // namespace wendroft
