#include "AI/UI/ChatViewController.h"

#include "AI/Core/AISettingsNotifier.h"
#include "AI/Core/UnicodeText.h"
#include "AI/UI/ChatModelList.h"
#include "AI/UI/ChatSession.h"
#include "AI/UI/CircleButton.h"
#include "AI/UI/ComposerTextView.h"
#include "AI/UI/ElidedLabel.h"
#include "AI/UI/PanelView.h"
#include "Editor/Theme/Palette.h"
#include "Support/Localization.h"
#include "Support/UserDefaults.h"

#include <QApplication>
#include <QComboBox>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace wendroft {

using namespace Qt::Literals::StringLiterals;

namespace {

QString trimmedMessage(const QString& text)
{
    return UnicodeText::trimmedWhitespaceAndNewlines(text).toString();
}

} // namespace

ChatViewController::ChatViewController(ChatSession& session, Options options, QWidget* parent)
    : QWidget(parent)
    , m_session(session)
    , m_makeRow(options.makeRow ? std::move(options.makeRow) : &ChatRowView::make)
    , m_settings(options.settings ? std::move(options.settings)
                                  : [] { return AISettings::load(UserDefaults::standard()); })
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 4, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(buildHeader());
    layout->addSpacing(2);
    layout->addWidget(buildTranscript(), 1);
    layout->addWidget(buildStatusRow());
    layout->addWidget(buildComposer());
    applyColours();

    m_contextRefresh.setSingleShot(true);
    m_contextRefresh.setInterval(kContextDelayMs);
    connect(&m_contextRefresh, &QTimer::timeout, this, &ChatViewController::refreshContext);
    m_flush.setSingleShot(true);
    m_flush.setInterval(kFlushDelayMs);
    connect(&m_flush, &QTimer::timeout, this, &ChatViewController::flushPending);

    m_composer->onSubmit = [this] { submit(); };
    m_composer->onCancel = [this] { cancelTurn(); };
    m_composer->onFocusChange = [this](bool focused) {
        m_box->setBorder(focused ? Palette::brand()->withAlpha(0.7) : Palette::divider());
    };
    connect(m_composer, &QTextEdit::textChanged, this, [this] {
        updateComposerHeight();
        updateSendButton();
        m_composer->ensureCursorVisible();
    });
    connect(m_sendButton, &CircleButton::clicked, this, &ChatViewController::sendClicked);
    connect(m_modelPopup, &QComboBox::activated, this, &ChatViewController::modelChosen);
    connect(&AISettingsNotifier::instance(), &AISettingsNotifier::aiSettingsChanged, this,
        &ChatViewController::settingsChanged);
    connect(&ChatModelList::shared(), &ChatModelList::fetchEnded, this,
        &ChatViewController::fetchEnded);

    QPointer<ChatViewController> panel(this);
    m_session.setOnChange([panel](AgentSessionChange change) {
        if (panel)
            panel->handle(change);
    });
    rebuild();
    reloadModels();
    updateSendButton();
    refreshStatus();
}

ChatViewController::~ChatViewController()
{
    m_session.setOnChange({});
}

void ChatViewController::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    refreshContext();
    fetchModels();
}

void ChatViewController::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    updateComposerHeight();
    fitEmptyTexts();
}

// A wrapping label left to choose its own width picks a narrow one and is cut after a few lines;
// given the panel's width it wraps into as many lines as its text needs.
void ChatViewController::fitEmptyTexts()
{
    const int width = std::clamp(m_emptyView->parentWidget()->width() - 60, 0, kEmptyTextWidth);
    for (QLabel* label : { m_emptyHint, m_emptyPrivacy })
        label->setFixedWidth(width);
}

void ChatViewController::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange) {
        applyColours();
    } else if (event->type() == QEvent::ActivationChange && isActiveWindow()) {
        refreshContext();
        updateEmptyState();
    }
}

void ChatViewController::refreshContext()
{
    m_contextRefresh.stop();
    const std::optional<ChatContext> context
        = contextProvider ? contextProvider() : std::optional<ChatContext>();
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
    m_chipLabel->setToolTip(context->path.value_or(context->name));
}

void ChatViewController::contextDidChange()
{
    m_contextRefresh.start();
}

void ChatViewController::settleContext()
{
    if (m_contextRefresh.isActive())
        refreshContext();
}

void ChatViewController::focusComposer()
{
    if (m_composer->isVisible())
        m_composer->setFocus(Qt::OtherFocusReason);
}

void ChatViewController::submit()
{
    if (m_session.isRunning()) {
        QApplication::beep();
        return;
    }
    const QString message = trimmedMessage(m_composer->toPlainText());
    if (message.isEmpty())
        return;
    m_composer->clear();
    m_session.send(message);
}

void ChatViewController::cancelTurn()
{
    if (m_session.isRunning())
        m_session.cancel();
}

void ChatViewController::sendClicked()
{
    if (m_session.isRunning())
        m_session.cancel();
    else
        submit();
}

void ChatViewController::updateSendButton()
{
    if (m_session.isRunning()) {
        m_sendButton->setSymbol(u"stop.fill"_s, L(u"ai.stop"_s));
        m_sendButton->setEnabled(true);
        m_sendButton->setAlpha(1.0);
        return;
    }
    m_sendButton->setSymbol(u"arrow.up"_s, L(u"ai.send"_s));
    const bool hasText = !trimmedMessage(m_composer->toPlainText()).isEmpty();
    m_sendButton->setEnabled(hasText);
    m_sendButton->setAlpha(hasText ? 1.0 : 0.35);
}

void ChatViewController::updateComposerHeight()
{
    const int wanted
        = std::clamp(m_composer->contentHeight(), kComposerMinHeight, kComposerMaxHeight);
    if (wanted != m_composer->height())
        m_composer->setFixedHeight(wanted);
}

void ChatViewController::suggestionClicked(QPushButton* button)
{
    m_session.send(button->text());
}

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

void ChatViewController::settingsChanged()
{
    reloadModels();
    updateEmptyState();
    fetchModels();
}

} // namespace wendroft
