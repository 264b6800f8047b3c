/*
 * Builds the chat panel and connects its parts to the session. The session's notices reach
 * handle(), which sends status changes to the status line and the others to the transcript.
 * Settings are read through a function each time, so the parts see the current values;
 * settingsChanged() makes them read again. The context chip is refreshed at once when the panel is
 * shown or its window becomes active, and after a pause when contextDidChange() reports changes.
 */
#include "AI/UI/ChatViewController.h"

#include "AI/Core/AISettingsNotifier.h"
#include "AI/UI/ChatComposer.h"
#include "AI/UI/ChatEmptyState.h"
#include "AI/UI/ChatLooks.h"
#include "AI/UI/ChatModelPicker.h"
#include "AI/UI/ChatSession.h"
#include "AI/UI/ChatSpinner.h"
#include "AI/UI/ChatTranscript.h"
#include "AI/UI/ElidedLabel.h"
#include "Appearance/Palette.h"
#include "Support/Localization.h"
#include "Support/UserDefaults.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QToolButton>
#include <QVBoxLayout>

namespace wendroft {

using namespace Qt::Literals::StringLiterals;

ChatViewController::ChatViewController(ChatSession& session, Options options, QWidget* parent)
    : QWidget(parent)
    , m_session(session)
{
    // Without a function from the caller, each call loads the settings afresh. The same function
    // goes to the transcript and the composer.
    std::function<AISettings()> settings = options.settings ? std::move(options.settings) : [] {
        return AISettings::load(UserDefaults::standard());
    };
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 4, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(buildHeader());
    layout->addSpacing(2);
    m_transcript = new ChatTranscript(m_session,
        options.makeRow ? std::move(options.makeRow) : &ChatRowView::make, settings, this);
    layout->addWidget(m_transcript, 1);
    layout->addWidget(buildStatusRow());
    m_composer = new ChatComposer(m_session, settings, this);
    layout->addWidget(m_composer);
    // Needs the header and the status row, whose icons and label it colours.
    applyColours();

    m_contextRefresh.setSingleShot(true);
    m_contextRefresh.setInterval(kContextDelayMs);
    connect(&m_contextRefresh, &QTimer::timeout, this, &ChatViewController::refreshContext);
    // Looks the callback up at the time of the click, because the window sets it after the panel
    // is created.
    m_transcript->onOpenTarget = [this](const OpenTarget& target) {
        if (onOpenTarget)
            onOpenTarget(target);
    };
    m_transcript->emptyState()->onSetKey = [this] { openSettings(); };
    connect(&AISettingsNotifier::instance(), &AISettingsNotifier::aiSettingsChanged, this,
        &ChatViewController::settingsChanged);

    // The session can outlive the panel, so the observer checks a guarded pointer before it calls
    // in.
    QPointer<ChatViewController> panel(this);
    m_session.setOnChange([panel](AgentSessionChange change) {
        if (panel)
            panel->handle(change);
    });
    // Brings the finished parts up to date with the settings and with a turn that may already be
    // running.
    m_composer->modelPicker()->reload();
    m_composer->updateSendButton();
    refreshStatus();
}

ChatViewController::~ChatViewController()
{
    // The session lives on and would otherwise keep an observer made for this panel.
    m_session.setOnChange({});
}

// The button shows only an icon, so the tip also serves as its name for assistive technology.
// Needs m_header, which becomes its parent.
QToolButton* ChatViewController::headerButton(const QString& tip)
{
    auto* button = new QToolButton(m_header);
    button->setAutoRaise(true);
    button->setFixedSize(22, 22);
    button->setIconSize(QSize(15, 15));
    button->setToolTip(tip);
    button->setAccessibleName(tip);
    return button;
}

QWidget* ChatViewController::buildHeader()
{
    m_header = new QWidget(this);
    m_header->setFixedHeight(30);
    m_emblem = new QLabel(m_header);
    m_emblem->setFixedWidth(16);
    auto* title = new QLabel(L(u"ai.title"_s), m_header);
    title->setFont(chatFont(13, QFont::DemiBold));
    m_newChatButton = headerButton(L(u"ai.new"_s));
    m_settingsButton = headerButton(L(u"ai.settings"_s));
    connect(m_newChatButton, &QToolButton::clicked, this, &ChatViewController::newChat);
    connect(m_settingsButton, &QToolButton::clicked, this, &ChatViewController::openSettings);
    auto* layout = new QHBoxLayout(m_header);
    layout->setContentsMargins(16, 0, 12, 0);
    layout->setSpacing(0);
    layout->addWidget(m_emblem);
    layout->addSpacing(7);
    layout->addWidget(title);
    layout->addStretch(1);
    layout->addSpacing(8);
    layout->addWidget(m_newChatButton);
    layout->addSpacing(4);
    layout->addWidget(m_settingsButton);
    return m_header;
}

QWidget* ChatViewController::buildStatusRow()
{
    m_statusRow = new QWidget(this);
    m_spinner = new ChatSpinner(m_statusRow);
    m_statusLabel = new ElidedLabel(Qt::ElideRight, m_statusRow);
    m_statusLabel->setFont(chatFont(11.5));
    auto* layout = new QHBoxLayout(m_statusRow);
    layout->setContentsMargins(16, 0, 16, 0);
    layout->setSpacing(6);
    layout->addWidget(m_spinner);
    layout->addWidget(m_statusLabel, 1);
    // Starts collapsed; refreshStatus() switches height and visibility together, so that the row
    // takes no space without a status.
    m_statusRow->setFixedHeight(0);
    m_statusRow->hide();
    return m_statusRow;
}

// The icons are pixmaps drawn in a fixed colour, so they have to be made again when the palette
// changes between light and dark.
void ChatViewController::applyColours()
{
    const bool dark = isDark(*this);
    m_emblem->setPixmap(symbolPixmap(u"sparkles"_s, 15, Palette::brand()->resolved(dark)));
    const QColor secondary = Palette::textSecondary()->resolved(dark);
    m_newChatButton->setIcon(symbolPixmap(u"square.and.pencil"_s, 15, secondary));
    m_settingsButton->setIcon(symbolPixmap(u"gearshape"_s, 15, secondary));
    setTextColour(*m_statusLabel, Palette::textTertiary(), *this);
}

void ChatViewController::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    refreshContext();
    fetchModels();
}

void ChatViewController::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange) {
        // ActivationChange is sent both when the window gains and when it loses activation; only
        // the gain refreshes, as the settings or the document may have changed meanwhile.
        applyColours();
    } else if (event->type() == QEvent::ActivationChange && isActiveWindow()) {
        refreshContext();
        m_transcript->updateEmptyState();
    }
}

void ChatViewController::handle(AgentSessionChange change)
{
    if (change.kind == AgentSessionChange::Kind::Status)
        refreshStatus();
    else
        m_transcript->apply(change);
}

// Shows or hides the status line, then updates what depends on a turn running: the send button and
// the retry of the last notice. A status that is present but empty still shows the row with its
// spinner.
void ChatViewController::refreshStatus()
{
    const std::optional<QString> status = m_session.status();
    m_statusLabel->setFullText(status.value_or(QString()));
    m_statusRow->setVisible(status.has_value());
    m_statusRow->setFixedHeight(status ? 20 : 0);
    if (status)
        m_spinner->start();
    else
        m_spinner->stop();
    m_composer->updateSendButton();
    m_transcript->refreshLastNotice();
}

void ChatViewController::refreshContext()
{
    // A refresh still waiting would only repeat this one. Without a provider the composer is given
    // no context.
    m_contextRefresh.stop();
    m_composer->showContext(contextProvider ? contextProvider() : std::nullopt);
}

void ChatViewController::contextDidChange()
{
    // Starting a running timer begins its 250 ms anew, so the refresh waits for the last call of a
    // burst: calls at 0, 100 and 200 ms lead to one refresh at 450 ms.
    m_contextRefresh.start();
}

void ChatViewController::settleContext()
{
    if (m_contextRefresh.isActive())
        refreshContext();
}

void ChatViewController::fetchModels()
{
    m_composer->modelPicker()->fetchModels();
}

void ChatViewController::focusComposer()
{
    m_composer->focusText();
}

// Leaves the rows alone; they follow from the change notices the session sends.
void ChatViewController::newChat()
{
    m_session.clear();
    focusComposer();
}

void ChatViewController::openSettings()
{
    if (onOpenSettings)
        onOpenSettings();
}

// The picker is reloaded first from what is known now; the fetch may then look for the list of a
// new base URL.
void ChatViewController::settingsChanged()
{
    m_composer->modelPicker()->reload();
    m_transcript->updateEmptyState();
    fetchModels();
}

} // namespace wendroft
