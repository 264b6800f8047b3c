#pragma once

#include <QObject>
#include <QPointer>

#include <functional>

class QWidget;

namespace wendroft {

// The place above one view's text for a widget shown there (the find bar): the view keeps room
// for it at the top while it is visible, also as its height changes when a row of it shows or
// hides.
class FindBarSlot : public QObject
{
    Q_DISABLE_COPY_MOVE(FindBarSlot)

public:
    // Keeps the given height free at the top of the view's viewport.
    using TopMarginSetter = std::function<void(int height)>;

    FindBarSlot(QWidget& view, TopMarginSetter setTopMargin);

    QWidget* bar() const { return m_bar; }
    // Shows bar in the view (reparenting it), in place of the one before; nullptr for none.
    void setBar(QWidget* bar);
    // Places the bar over the top of the view and keeps room for it.
    void layout();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget& m_view;
    TopMarginSetter m_setTopMargin;
    QPointer<QWidget> m_bar;
};

} // namespace wendroft
