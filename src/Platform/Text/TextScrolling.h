#pragma once

#include "Platform/Text/TextRange.h"

#include <QtGlobal>

namespace wendroft {

class IdleLayout;
class TextView;

// How far one view's text is scrolled and how far it may be: the scroll bars fitted to the
// text's height and to the widest table reaching past the column, and ranges brought into sight.
class TextScrolling
{
    Q_DISABLE_COPY_MOVE(TextScrolling)

public:
    TextScrolling(TextView& view, const IdleLayout& idleLayout);

    // How far the document is scrolled down, to the fraction of a point.
    qreal offset() const;
    void updateScrollBars();
    void scrollRangeToVisible(TextRange range);

private:
    TextView& m_view;
    const IdleLayout& m_idleLayout;
};

} // namespace wendroft
