/*
 * A plain-text editor that turns keys and focus changes into callbacks, each of which may be
 * unset. Typed, pasted and dropped content ends up as unformatted text. The placeholder is painted
 * over the empty viewport, and the colours are put into the widget's palette again when that
 * palette changes. Insets lie outside the viewport, so painting starts at its origin while
 * contentHeight() has to add them.
 */
#include "AI/UI/ComposerTextView.h"

#include "AI/UI/ChatLooks.h"
#include "Appearance/Palette.h"

#include <QKeyEvent>
#include <QMimeData>
#include <QPainter>
#include <QTextDocument>

#include <cmath>

namespace wendroft {

ComposerTextView::ComposerTextView(QWidget* parent)
    : QTextEdit(parent)
{
    setAcceptRichText(false);
    setFrameShape(QFrame::NoFrame);
    setFont(chatFont(13));
    setLineWrapMode(QTextEdit::WidgetWidth);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    document()->setDocumentMargin(0);
    setViewportMargins(0, kVerticalInset, 0, kVerticalInset);
    viewport()->setAutoFillBackground(false);
    setStyleSheet(QStringLiteral("QTextEdit { background: transparent; }"));
    applyColours();
    // The placeholder spans the full width, more than an edit of one character need repaint, so
    // the whole viewport is redrawn as it comes and goes.
    connect(this, &QTextEdit::textChanged, viewport(), qOverload<>(&QWidget::update));
}

void ComposerTextView::setPlaceholder(const QString& placeholder)
{
    m_placeholder = placeholder;
    setAccessibleName(placeholder);
    viewport()->update();
}

// Lays the document out at the viewport's present width, so the result holds only until that width
// changes. An empty field still counts one line: with a line spacing of 16 it gives 16 + 2 * 3 =
// 22.
int ComposerTextView::contentHeight() const
{
    QTextDocument* text = document();
    const qreal lineHeight = QFontMetricsF(font()).lineSpacing();
    text->setTextWidth(viewport()->width());
    const qreal used = std::max(text->size().height(), lineHeight);
    return int(std::ceil(used)) + 2 * kVerticalInset;
}

void ComposerTextView::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        if (onCancel)
            onCancel();
        // Escape is used up even without a callback and doesn't reach the base class.
        return;
    }
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        const Qt::KeyboardModifiers newLine
            = Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier;
        if (event->modifiers() & newLine)
            textCursor().insertText(QStringLiteral("\n"));
        else if (onSubmit)
            onSubmit();
        ensureCursorVisible();
        return;
    }
    QTextEdit::keyPressEvent(event);
}

bool ComposerTextView::canInsertFromMimeData(const QMimeData* source) const
{
    return source->hasText();
}

// Only the text part is taken, so copied rich text loses its formatting; content without text is
// refused.
void ComposerTextView::insertFromMimeData(const QMimeData* source)
{
    if (source->hasText())
        textCursor().insertText(source->text());
}

void ComposerTextView::focusInEvent(QFocusEvent* event)
{
    QTextEdit::focusInEvent(event);
    if (onFocusChange)
        onFocusChange(true);
}

void ComposerTextView::focusOutEvent(QFocusEvent* event)
{
    QTextEdit::focusOutEvent(event);
    if (onFocusChange)
        onFocusChange(false);
}

void ComposerTextView::paintEvent(QPaintEvent* event)
{
    // The base class paints first, and the painter below opens on the viewport, where a text edit
    // draws its content.
    QTextEdit::paintEvent(event);
    if (!document()->isEmpty() || m_placeholder.isEmpty())
        return;
    QPainter painter(viewport());
    painter.setFont(font());
    painter.setPen(Palette::textPlaceholder()->resolved(isDark(*this)));
    const QFontMetrics metrics(font());
    const int width = std::max(0, viewport()->width());
    painter.drawText(QRect(0, 0, width, metrics.height()), Qt::AlignLeft | Qt::AlignTop,
        metrics.elidedText(m_placeholder, Qt::ElideRight, width));
}

void ComposerTextView::changeEvent(QEvent* event)
{
    QTextEdit::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        applyColours();
}

void ComposerTextView::applyColours()
{
    const bool dark = isDark(*this);
    QPalette colours = palette();
    const QColor text = Palette::textPrimary()->resolved(dark);
    const QColor selection = Palette::selection()->resolved(dark);
    // setPalette() sends a PaletteChange, which leads back here through changeEvent(). This check
    // ends that loop, since the second pass finds its colours already in place.
    if (colours.color(QPalette::Text) == text && colours.color(QPalette::Highlight) == selection)
        return;
    colours.setColor(QPalette::Text, text);
    colours.setColor(QPalette::Highlight, selection);
    colours.setColor(QPalette::HighlightedText, text);
    setPalette(colours);
}

} // namespace wendroft
