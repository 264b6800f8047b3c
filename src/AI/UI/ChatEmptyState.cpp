/*
 * Fills an empty chat with an emblem, a title, a hint, suggestions and a note naming the service's
 * host. The constructor creates every widget once, and present then switches between two states:
 * with an API key the suggestions are visible, without one the button for setting the key. Hint
 * and note get their text only in present, so it must run before the view is shown. Clicks leave
 * through the callbacks onSuggestion and onSetKey.
 */
#include "AI/UI/ChatEmptyState.h"

#include "AI/UI/ChatLooks.h"
#include "Appearance/Palette.h"
#include "Support/Localization.h"

#include <QEvent>
#include <QLabel>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>

namespace wendroft {

using namespace Qt::Literals::StringLiterals;

namespace {

QLabel* wrappingLabel(qreal size, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setWordWrap(true);
    // Plain text, so that the host from the settings is not read as markup in the privacy note.
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignHCenter);
    label->setFont(chatFont(size));
    label->setFixedWidth(ChatEmptyState::kTextWidth);
    return label;
}

} // namespace

ChatEmptyState::ChatEmptyState(QWidget* parent)
    : QWidget(parent)
{
    setContentsMargins(20, 0, 20, 20);
    auto* stack = new QVBoxLayout(this);
    stack->setSpacing(8);
    stack->setAlignment(Qt::AlignHCenter);
    m_emblem = new QLabel(this);
    m_emblem->setAlignment(Qt::AlignCenter);
    m_title = new QLabel(L(u"ai.empty.title"_s), this);
    m_title->setFont(chatFont(15, QFont::DemiBold));
    m_title->setAlignment(Qt::AlignCenter);
    m_hint = wrappingLabel(12.5, this);
    m_privacy = wrappingLabel(11, this);
    stack->addWidget(m_emblem, 0, Qt::AlignHCenter);
    stack->addWidget(m_title, 0, Qt::AlignHCenter);
    stack->addWidget(m_hint, 0, Qt::AlignHCenter);
    // The layout adds its own spacing of 8 as well, so 14 - 8 = 6 makes a gap of 14. The same sum
    // before the privacy note gives 16.
    stack->addSpacing(14 - stack->spacing());
    for (const auto& key :
        { u"ai.suggest.summarize"_s, u"ai.suggest.polish"_s, u"ai.suggest.outline"_s }) {
        auto* button = new QPushButton(L(key), this);
        connect(button, &QPushButton::clicked, this, [this, button] {
            // The suggestion is the button's own translated label, so what the user reads is what
            // is handed on.
            if (onSuggestion)
                onSuggestion(button->text());
        });
        m_suggestionButtons.push_back(button);
        stack->addWidget(button, 0, Qt::AlignHCenter);
    }
    m_keyButton = new QPushButton(L(u"ai.empty.setKey"_s), this);
    connect(m_keyButton, &QPushButton::clicked, this, [this] {
        if (onSetKey)
            onSetKey();
    });
    stack->addWidget(m_keyButton, 0, Qt::AlignHCenter);
    stack->addSpacing(16 - stack->spacing());
    stack->addWidget(m_privacy, 0, Qt::AlignHCenter);
    // Comes last because it uses the emblem and the three labels.
    applyColours();
}

void ChatEmptyState::present(const AISettings& settings)
{
    // Only an empty key counts as missing; whether a key works is not checked here.
    const bool hasKey = !settings.apiKey.isEmpty();
    m_hint->setText(L(hasKey ? u"ai.empty.hint"_s : u"ai.empty.noKey"_s));
    for (QPushButton* button : m_suggestionButtons)
        button->setVisible(hasKey);
    m_keyButton->setVisible(!hasKey);
    const QUrl url(settings.baseURL);
    // Shows the host alone if the address has one. Text such as "localhost" parses as a path
    // without a host, so it is shown as it was entered.
    const QString host = url.isValid() && !url.host().isEmpty() ? url.host() : settings.baseURL;
    m_privacy->setText(L(u"ai.empty.privacy"_s, false, host));
}

// A wrapping label left to choose its own width picks a narrow one and is cut after a few lines;
// given the available width it wraps into as many lines as its text needs.
void ChatEmptyState::fitTexts(int available)
{
    // An available width of 200 gives 140 if kTextWidth allows it, and 30 gives 0 rather than a
    // negative width.
    const int width = std::clamp(available - 60, 0, kTextWidth);
    for (QLabel* label : { m_hint, m_privacy })
        label->setFixedWidth(width);
}

void ChatEmptyState::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // The emblem's pixmap holds a fixed colour, so a change of palette has to draw it again.
    if (event->type() == QEvent::PaletteChange)
        applyColours();
}

void ChatEmptyState::applyColours()
{
    const bool dark = isDark(*this);
    m_emblem->setPixmap(
        symbolPixmap(u"sparkles"_s, 26, Palette::brand()->resolved(dark), QFont::Light));
    setTextColour(*m_title, Palette::textPrimary(), *this);
    setTextColour(*m_hint, Palette::textSecondary(), *this);
    setTextColour(*m_privacy, Palette::textTertiary(), *this);
}

} // namespace wendroft
