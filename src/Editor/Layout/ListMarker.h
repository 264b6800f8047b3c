#pragma once

#include <QFont>
#include <QRectF>
#include <QString>

namespace wendroft {

// The marker of one list item, placed in view coordinates: a bullet of its depth, the number of
// an ordered item or a task's checkbox. List items have no marker characters in the text.
struct ListMarker
{
    enum class Shape { Disc, Ring, Square, Number, Checkbox };

    Shape shape = Shape::Disc;
    QRectF rect; // the bullet's or the checkbox's square; the number's text box
    qreal baseline = 0; // of the number
    QString text; // the number with its delimiter
    QFont font; // of the number
    bool checked = false;
    int paragraph = 0; // where the item's first paragraph starts
};

} // namespace wendroft
