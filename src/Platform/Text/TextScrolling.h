#pragma once

#include "Platform/Text/TextRange.h"

#include <QtGlobal>

class QWheelEvent;

namespace wendroft {

class IdleLayout;
class TextView;

// How far one view's text is scrolled and how far it may be: the scroll bar fitted to the text's
// height, ranges brought into sight, and tables wider than the column scrolled sideways on their
// own by the wheel, the touchpad and the caret.
class TextScrolling
{
    Q_DISABLE_COPY_MOVE(TextScrolling)

public:
    TextScrolling(TextView& view, const IdleLayout& idleLayout);

    // How far the document is scrolled down, to the fraction of a point.
    qreal offset() const;
    void updateScrollBars();
    void scrollRangeToVisible(TextRange range);
    // Sideways wheel or touchpad movement, or Shift with the wheel, over a table scrolls it;
    // whether the event was taken.
    bool scrollTableByWheel(const QWheelEvent& event);

private:
    TextView& m_view;
    const IdleLayout& m_idleLayout;
};

} // namespace wendroft
