/*
 * Builds the message box and connects typing, keys and the button to the chat session. Each text
 * change adjusts the height and the send button, and submitting hands the trimmed text to the
 * session. The session's running state decides what the button, Return and Escape do; it is asked
 * afresh each time and not stored. Nothing here listens to the session, so the owner must call
 * updateSendButton when a turn starts or ends.
 */
#include "AI/UI/ChatComposer.h"

#include "AI/Core/UnicodeText.h"
#include "AI/UI/ChatLooks.h"
#include "AI/UI/ChatModelPicker.h"
#include "AI/UI/ChatSession.h"
#include "AI/UI/CircleButton.h"
#include "AI/UI/ComposerTextView.h"
#include "AI/UI/ElidedLabel.h"
#include "AI/UI/PanelView.h"
#include "Appearance/Palette.h"
#include "Support/Localization.h"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <algorithm>

namespace wendroft {

using namespace Qt::Literals::StringLiterals;

namespace {

// Used both for sending and for enabling the button, so the two agree on what counts as an empty
// message.
QString trimmedMessage(const QString& text)
{
    return UnicodeText::trimmedWhitespaceAndNewlines(text).toString();
}

} // namespace

ChatComposer::ChatComposer(
    ChatSession& session, std::function<AISettings()> settings, QWidget* parent)
    : QWidget(parent)
    , m_session(session)
{
    // The box comes first because the chip, the text and the bottom row are created as its
    // children.
    m_box = new PanelView(this);
    m_box->setFill(Palette::canvas());
    m_box->setBorder(Palette::divider());
    m_box->setRadius(10);
    QWidget* chip = buildChip();
    m_text = new ComposerTextView(m_box);
    m_text->setPlaceholder(L(u"ai.composer.placeholder"_s));
    m_text->setFixedHeight(kMinHeight);
    QWidget* bottom = buildBottomRow(std::move(settings));

    auto* stack = new QVBoxLayout(m_box);
    stack->setContentsMargins(10, 8, 8, 7);
    stack->setSpacing(4);
    stack->addWidget(chip);
    stack->addWidget(m_text);
    stack->addWidget(bottom);
    auto* margins = new QVBoxLayout(this);
    margins->setContentsMargins(10, 4, 10, 10);
    margins->addWidget(m_box);
    // Must follow buildChip and buildBottomRow, since it uses the chip's icon and label and the
    // model picker.
    applyColours();

    m_text->onSubmit = [this] { submit(); };
    m_text->onCancel = [this] { cancelTurn(); };
    m_text->onFocusChange = [this](bool focused) {
        m_box->setBorder(focused ? Palette::brand()->withAlpha(0.7) : Palette::divider());
    };
    // The order matters: the height is settled first, so that the cursor is scrolled into view
    // within the final size.
    connect(m_text, &QTextEdit::textChanged, this, [this] {
        updateHeight();
        updateSendButton();
        m_text->ensureCursorVisible();
    });
    connect(m_sendButton, &CircleButton::clicked, this, &ChatComposer::sendClicked);
}

QWidget* ChatComposer::buildChip()
{
    m_chipRow = new QWidget(m_box);
    m_chipIcon = new QLabel(m_chipRow);
    m_chipLabel = new ElidedLabel(Qt::ElideMiddle, m_chipRow);
    m_chipLabel->setFont(chatFont(11.5));
    auto* row = new QHBoxLayout(m_chipRow);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(5);
    row->addWidget(m_chipIcon);
    // The label takes the spare width, and a long document name is elided in the middle.
    row->addWidget(m_chipLabel, 1);
    return m_chipRow;
}

QWidget* ChatComposer::buildBottomRow(std::function<AISettings()> settings)
{
    auto* bottom = new QWidget(m_box);
    m_modelPicker = new ChatModelPicker(std::move(settings), bottom);
    m_sendButton = new CircleButton(24, bottom);
    auto* row = new QHBoxLayout(bottom);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    row->addWidget(m_modelPicker, 0);
    row->addStretch(1);
    row->addWidget(m_sendButton);
    return bottom;
}

void ChatComposer::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // A new width wraps the text differently, so the height it needs may change without any
    // typing.
    updateHeight();
}

void ChatComposer::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        applyColours();
}

void ChatComposer::applyColours()
{
    const bool dark = isDark(*this);
    // The icon is a pixmap in a fixed colour and must be redrawn when the palette changes.
    m_chipIcon->setPixmap(
        symbolPixmap(u"doc.text"_s, 10.5, Palette::textTertiary()->resolved(dark)));
    setTextColour(*m_chipLabel, Palette::textSecondary(), *this);
    setTextColour(*m_modelPicker, Palette::textSecondary(), *this);
}

void ChatComposer::showContext(const std::optional<ChatContext>& context)
{
    if (!context) {
        m_chipRow->hide();
        return;
    }
    m_chipRow->show();
    QString text = context->name;
    if (const auto& lines = context->selection) {
        text += u" \u00B7 "_s;
        text
            += L(u"ai.context.selection"_s, lines->first == lines->last, lines->first, lines->last);
    }
    m_chipLabel->setFullText(text);
    // An untitled tab has no path, so its tooltip repeats the name.
    m_chipLabel->setToolTip(context->path.value_or(context->name));
}

void ChatComposer::focusText()
{
    if (m_text->isVisible())
        m_text->setFocus(Qt::OtherFocusReason);
}

void ChatComposer::submit()
{
    // During a turn the message is refused with a beep and the typed text stays, ready to be sent
    // later.
    if (m_session.isRunning()) {
        QApplication::beep();
        return;
    }
    const QString message = trimmedMessage(m_text->toPlainText());
    if (message.isEmpty())
        return;
    // The message was copied out above, so clearing cannot lose it. Clearing also fires
    // textChanged, which shrinks the box and updates the button before the session starts on the
    // message.
    m_text->clear();
    m_session.send(message);
}

void ChatComposer::cancelTurn()
{
    if (m_session.isRunning())
        m_session.cancel();
}

void ChatComposer::sendClicked()
{
    // Unlike Return, which only beeps during a turn, the button stops the turn.
    if (m_session.isRunning())
        m_session.cancel();
    else
        submit();
}

void ChatComposer::updateSendButton()
{
    if (m_session.isRunning()) {
        m_sendButton->setSymbol(u"stop.fill"_s, L(u"ai.stop"_s));
        // Stopping must be possible with an empty text, so the button is enabled here whatever was
        // typed.
        m_sendButton->setEnabled(true);
        m_sendButton->setAlpha(1.0);
        return;
    }
    m_sendButton->setSymbol(u"arrow.up"_s, L(u"ai.send"_s));
    const bool hasText = !trimmedMessage(m_text->toPlainText()).isEmpty();
    m_sendButton->setEnabled(hasText);
    m_sendButton->setAlpha(hasText ? 1.0 : 0.35);
}

void ChatComposer::updateHeight()
{
    // Keeps the height between 26 and 150: content of 12 gives 26, and content of 200 gives 150,
    // beyond which the text has to scroll.
    const int wanted = std::clamp(m_text->contentHeight(), kMinHeight, kMaxHeight);
    if (wanted != m_text->height())
        m_text->setFixedHeight(wanted);
}

} // namespace wendroft
