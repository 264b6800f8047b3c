/*
 * Shows a one-line message, cut off with an ellipsis when space is short, next to a row of
 * buttons. Each configuration rebuilds the buttons and stores their handlers in a vector; a
 * button's click carries its index there, by which the handler is looked up. Colours are resolved
 * at painting time, so a repaint follows a change between light and dark.
 */
#include "Workspace/NoticeBanner.h"

#include "Appearance/Palette.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPushButton>

namespace wendroft {

// A one-line label that shortens its text with an ellipsis at the end instead of growing.
class ElidingLabel : public QWidget
{
public:
    using QWidget::QWidget;

    void setText(const QString& text)
    {
        m_text = text;
        updateGeometry();
        update();
    }
    const QString& text() const { return m_text; }
    QSize sizeHint() const override
    {
        return { fontMetrics().horizontalAdvance(m_text), fontMetrics().height() };
    }
    // A minimum width of zero lets the layout shrink the label below its text.
    QSize minimumSizeHint() const override { return { 0, fontMetrics().height() }; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setPen(Palette::textPrimary()->resolved(Palette::isDarkAppearance(palette())));
        const QString shown = fontMetrics().elidedText(m_text, Qt::ElideRight, width());
        painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter, shown);
    }

private:
    QString m_text;
};

NoticeBanner::NoticeBanner(QWidget* parent)
    : QWidget(parent)
    , m_label(new ElidingLabel)
    , m_stack(new QHBoxLayout)
{
    setAutoFillBackground(false);
    QFont font = m_label->font();
    // Pixel sizes are whole numbers: 12.5 becomes 13.
    font.setPixelSize(qRound(12.5));
    m_label->setFont(font);
    // Ignored makes the layout disregard the text's own width, so a long message does not push the
    // pane wider.
    m_label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_stack->setSpacing(8);
    m_stack->setContentsMargins(0, 0, 0, 0);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(16, 0, 12, 0);
    layout->setSpacing(12);
    layout->addWidget(m_label, 1, Qt::AlignVCenter);
    layout->addLayout(m_stack);
    hide();
}

NoticeBanner::~NoticeBanner() = default;

void NoticeBanner::configure(const QString& message, const QList<Action>& actions)
{
    m_label->setText(message);
    // A handler may reconfigure the banner from its own button's click: that button goes later.
    while (QLayoutItem* item = m_stack->takeAt(0)) {
        if (QWidget* button = item->widget()) {
            // Out of the layout, the button is still a child of the banner and would stay visible
            // until its deletion runs.
            button->hide();
            button->deleteLater();
        }
        // takeAt hands the layout item over to the caller; deleting it leaves the button alone.
        delete item;
    }
    m_handlers.clear();
    for (int tag = 0; tag < actions.size(); ++tag) {
        m_handlers.push_back(actions[tag].handler);
        auto* button = new QPushButton(actions[tag].title);
        QFont font = button->font();
        font.setPixelSize(11);
        button->setFont(font);
        connect(button, &QPushButton::clicked, this, [this, tag] { tapped(tag); });
        m_stack->addWidget(button);
    }
}

QString NoticeBanner::message() const
{
    return m_label->text();
}

QList<QPushButton*> NoticeBanner::buttons() const
{
    QList<QPushButton*> list;
    for (int i = 0; i < m_stack->count(); ++i) {
        if (auto* button = qobject_cast<QPushButton*>(m_stack->itemAt(i)->widget()))
            list.append(button);
    }
    return list;
}

void NoticeBanner::tapped(int tag)
{
    // An index from an earlier, longer set of actions may have no handler any more.
    if (tag >= int(m_handlers.size()))
        return;
    // The copy keeps the handler alive while it reconfigures the banner.
    const std::function<void()> handler = m_handlers[size_t(tag)];
    // An action may come without a handler; calling an empty std::function would throw.
    if (handler)
        handler();
}

void NoticeBanner::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const bool dark = Palette::isDarkAppearance(palette());
    painter.fillRect(rect(), Palette::callout(CalloutKind::Warning).background->resolved(dark));
}

} // namespace wendroft
