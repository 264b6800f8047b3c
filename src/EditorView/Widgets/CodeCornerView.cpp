/*
 * Lays out and paints a small bar of two or three buttons and forwards their clicks to whichever
 * callbacks are set. setLanguage() does the whole layout: it places the buttons from left to
 * right, records the divider positions for paintEvent() and works out m_preferredSize, which the
 * owner reads afterwards to set the bar's geometry. A click on copy does not change the icon by
 * itself; the owner calls showCopied(), and a timer puts the icon back.
 */
#include "EditorView/Widgets/CodeCornerView.h"

#include "Appearance/Palette.h"
#include "EditorView/Widgets/ToolbarButton.h"
#include "EditorView/Widgets/WidgetLooks.h"
#include "Support/Localization.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace wendroft {

namespace {

const QString kCopySymbol = QStringLiteral("doc.on.doc");

} // namespace

CodeCornerView::CodeCornerView(QWidget* parent)
    : QWidget(parent)
    , m_language(new ToolbarButton(ToolbarButton::Content::title(QString()), 90, this))
    , m_edit(new ToolbarButton(ToolbarButton::Content::text(QString()), 44, this))
    , m_copy(new ToolbarButton(ToolbarButton::Content::symbol(kCopySymbol), 26, this))
{
    m_language->setToolTip(L(QStringLiteral("code.language")));
    m_copy->setToolTip(L(QStringLiteral("code.copy")));
    m_edit->setToolTip(L(QStringLiteral("drawio.edit")));
    m_language->onClick = [this] {
        if (onLanguage)
            onLanguage(*m_language);
    };
    m_copy->onClick = [this] {
        if (onCopy)
            onCopy();
    };
    m_edit->onClick = [this] {
        if (onEdit)
            onEdit();
    };
    m_edit->hide();
    setCursor(Qt::ArrowCursor);
    m_restore.setSingleShot(true);
    m_restore.setInterval(kCopiedMs);
    connect(&m_restore, &QTimer::timeout, this, [this] {
        m_copy->setContent(ToolbarButton::Content::symbol(kCopySymbol));
        m_copy->setOn(false);
    });
    // Gives the buttons, dividers and preferred size a valid layout before the owner names a
    // language.
    setLanguage(L(QStringLiteral("code.plainText")), false);
}

void CodeCornerView::setLanguage(const QString& name, bool editable)
{
    // The controller calls this on each refresh that finds a code block, scrolling included, so an
    // unchanged bar skips the layout.
    if (m_language->title() == name && m_language->width() >= 1 && m_editable == editable)
        return;
    m_editable = editable;
    m_language->setTitle(name);
    m_language->setContent(ToolbarButton::Content::title(name));
    const QFontMetricsF metrics(WidgetLooks::font(12.5, QFont::Medium));
    // Rounded up so that a fractional text width is not cut off. A name 40.2 wide gives 41 + 31 =
    // 72, the first divider at 75 and the next button at 77. Without the edit button, copy sits
    // there and the preferred width is 77 + 26 + 2 = 105.
    const int width = int(std::ceil(metrics.horizontalAdvance(name))) + 5 + 8 + 18;
    m_language->setGeometry(2, 0, width, kHeight);
    int x = 2 + width + 1;
    // Replaces the old list, so a divider left from an editable block goes away.
    m_dividers = { x };
    x += 2;
    if (editable) {
        const QString title = L(QStringLiteral("drawio.editShort"));
        m_edit->setTitle(title);
        m_edit->setContent(ToolbarButton::Content::text(title));
        const int editWidth = int(std::ceil(metrics.horizontalAdvance(title))) + 16;
        m_edit->setGeometry(x, 0, editWidth, kHeight);
        m_dividers.push_back(x + editWidth + 1);
        x += editWidth + 1 + 2;
        m_edit->show();
    } else {
        m_edit->hide();
    }
    m_copy->setGeometry(x, 0, 26, kHeight);
    m_preferredSize = QSize(x + 26 + 2, kHeight);
    update();
}

void CodeCornerView::showCopied()
{
    m_copy->setContent(ToolbarButton::Content::symbol(QStringLiteral("checkmark")));
    m_copy->setOn(true);
    // Starting a running timer begins its interval again, so a second copy shows the checkmark for
    // the full time.
    m_restore.start();
}

void CodeCornerView::paintEvent(QPaintEvent*)
{
    const bool dark = Palette::isDarkAppearance(palette());
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    // The half-pixel inset keeps the 1-wide outline on whole pixels and inside the widget.
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
    painter.fillPath(path, Palette::canvas()->resolved(dark));
    // Laid over the canvas colour, so a translucent background blends with that first.
    painter.fillPath(path, Palette::codeBlockBackground()->resolved(dark));
    painter.setPen(QPen(Palette::codeBlockBorder()->resolved(dark), 1));
    painter.drawPath(path);
    const QColor divider = Palette::divider()->resolved(dark);
    for (const int x : m_dividers)
        painter.fillRect(QRectF(x, 5, 1, height() - 10), divider);
}

} // namespace wendroft
