#pragma once

#include "Platform/Text/DynamicColor.h"

#include <QFont>
#include <QPixmap>
#include <QString>

class QLabel;
class QWidget;

namespace wendroft {

enum class ChatFontFamily { General, Fixed };

// The chat panel's fonts: the system's general or fixed font at a size in points
// (device-independent pixels, as everywhere in the program's views), rounded to whole pixels.
QFont chatFont(qreal points, QFont::Weight weight = QFont::Normal,
    ChatFontFamily family = ChatFontFamily::General);

// Whether the widget shows the dark appearance.
bool isDark(const QWidget& widget);
// Sets the colour of the widget's text (a label's or a button's), resolved for the appearance of
// `owner`: a parent hears of a new palette before its children do.
void setTextColour(QWidget& widget, const DynamicColorPtr& colour, const QWidget& owner);
void setTextColour(QWidget& widget, const QColor& colour);

// A bundled symbol at a point size, tinted; a null pixmap when no icon has the name.
QPixmap symbolPixmap(
    const QString& name, qreal size, const QColor& colour, QFont::Weight weight = QFont::Normal);
// Shows the symbol in the label; `fallback` stands in for a name without an icon.
void showSymbol(QLabel& label, const QString& name, qreal size, const QColor& colour,
    QFont::Weight weight = QFont::Normal, const QString& fallback = QString());

} // namespace wendroft
