#pragma once

#include <QColor>

class QAbstractScrollArea;

namespace wendroft {

// The colours one view paints its ground, its selection and its caret in; they start from the
// view's palette.
class TextColors
{
    Q_DISABLE_COPY_MOVE(TextColors)

public:
    explicit TextColors(QAbstractScrollArea& view);

    const QColor& background() const { return m_background; }
    // Paints the viewport again in the new ground.
    void setBackground(const QColor& color);
    const QColor& selection() const { return m_selection; }
    void setSelection(const QColor& color) { m_selection = color; }
    const QColor& caret() const { return m_caret; }
    void setCaret(const QColor& color) { m_caret = color; }

private:
    QAbstractScrollArea& m_view;
    QColor m_background;
    QColor m_selection;
    QColor m_caret;
};

} // namespace wendroft
