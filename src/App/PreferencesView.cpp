/*
 * Builds the settings form and ties its controls to the code that stores their values. Most
 * choices take effect at once; the assistant's model and address wait for a pause in typing, the
 * end of editing or the hiding of the view, and then pass through saveAISettings(). The API key
 * goes its own way, through a keychain item read and written by coroutines that can still be
 * suspended when the view is gone. The stored assistant settings and the key both announce changes
 * through AISettingsNotifier.
 */
#include "App/PreferencesView.h"

#include "AI/Core/AIModels.h"
#include "AI/Core/AISettings.h"
#include "AI/Core/AISettingsNotifier.h"
#include "App/AppDelegate.h"
#include "App/Preferences.h"
#include "App/Updater.h"
#include "Editor/Theme/EditorTheme.h"
#include "Markdown/LineText.h"
#include "Support/Localization.h"
#include "Support/ProgramVersion.h"
#include "Support/UserDefaults.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>

namespace wendroft {
namespace {

constexpr int kFormWidth = 540;
constexpr int kPadding = 24;
constexpr int kSizeValueWidth = 28;
// The default model service's keys begin so.
constexpr QLatin1String kKeyPrefix("sk-or-");

QString trimmingBlanks(const QString& text)
{
    return trimmedLine(text).toString();
}

QFrame* divider()
{
    auto* line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

// Makes a small message label that starts hidden and without text; the caller fills it and shows
// it when there is something to say. The colour is set on the label's own palette, so it stays the
// same when the application changes appearance.
QLabel* caption(const QString& objectName, const QColor& colour)
{
    auto* label = new QLabel;
    label->setObjectName(objectName);
    label->setWordWrap(true);
    QFont font = label->font();
    font.setPointSizeF(font.pointSizeF() * 0.85);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
    label->hide();
    return label;
}

// A row of exclusive choices, one per title; the one at `checked` starts chosen. Radio buttons
// show the choice plainly in every palette.
QWidget* segments(
    QButtonGroup* group, const QString& objectName, const QStringList& titles, int checked)
{
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    group->setExclusive(true);
    for (qsizetype i = 0; i < titles.size(); ++i) {
        auto* button = new QRadioButton(titles[i]);
        button->setObjectName(objectName + QLatin1Char('.') + QString::number(i));
        // With checked at -1, as indexOf() gives for a missing value, no button starts chosen.
        button->setChecked(i == checked);
        // The id is the position in titles, so idClicked hands callers an index: 0 for the first
        // choice, 1 for the second.
        group->addButton(button, int(i));
        layout->addWidget(button);
    }
    layout->addStretch();
    return row;
}

// Callers that store the value connect to clicked, which setChecked() does not emit, so showing a
// setting does not write it back.
QCheckBox* checkBox(const QString& objectName, const QString& titleKey, bool checked)
{
    auto* box = new QCheckBox(L(titleKey));
    box->setObjectName(objectName);
    box->setChecked(checked);
    return box;
}

} // namespace

// The updater is held by reference and has to outlive the view.
PreferencesView::PreferencesView(Updater& updater, KeychainItem keyItem, QWidget* parent)
    : QWidget(parent)
    , m_updater(updater)
    , m_keys(std::move(keyItem))
{
    setFixedWidth(kFormWidth);
    // Passing this installs the layout on the widget. The add...Rows() methods fetch it with an
    // unchecked cast of layout(), so it has to exist before them and remain a QFormLayout. Their
    // order is the order of the rows on screen.
    auto* form = new QFormLayout(this);
    form->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    addGeneralRows();
    addAssistantRows();
    addUpdateRows();

    // Each edit of the model or address restarts the timer, so a run of typing leads to one save,
    // kCommitPauseMs after the last change.
    m_commitPause.setSingleShot(true);
    m_commitPause.setInterval(kCommitPauseMs);
    connect(&m_commitPause, &QTimer::timeout, this, &PreferencesView::saveAISettings);
}

void PreferencesView::addGeneralRows()
{
    auto* form = static_cast<QFormLayout*>(layout());

    m_language = new QComboBox;
    m_language->setObjectName(QStringLiteral("language"));
    // Until the user has chosen a language, the list shows the one in use.
    const QString language = Localization::chosen().value_or(Localization::current());
    for (const Localization::Language& entry : Localization::languages()) {
        m_language->addItem(entry.name, entry.code);
        // The entry just added is the last, so after the third one count() is 3 and index 2 is
        // selected. If no code matches, the box stays on its first entry.
        if (entry.code == language)
            m_language->setCurrentIndex(m_language->count() - 1);
    }
    // activated is emitted for the user's choice only, not for the setCurrentIndex() above.
    connect(m_language, &QComboBox::activated, this, &PreferencesView::chooseLanguage);
    form->addRow(L(QStringLiteral("prefs.language")), m_language);

    m_appearance = new QButtonGroup(this);
    // The list is a static inside allAppearances(), so the reference captured by the lambda below
    // stays valid after this method returns. The titles must keep the list's order, since a
    // button's id is used as an index into it.
    const QList<Preferences::Appearance>& appearances = Preferences::allAppearances();
    form->addRow(L(QStringLiteral("prefs.appearance")),
        segments(m_appearance, QStringLiteral("appearance"),
            { L(QStringLiteral("prefs.appearance.system")),
                L(QStringLiteral("prefs.appearance.light")),
                L(QStringLiteral("prefs.appearance.dark")) },
            int(appearances.indexOf(Preferences::appearance()))));
    connect(m_appearance, &QButtonGroup::idClicked, this,
        [&appearances](int id) { Preferences::setAppearance(appearances.at(id)); });

    const EditorTheme& theme = EditorTheme::current();
    m_bodySize = new QSlider(Qt::Horizontal);
    m_bodySize->setObjectName(QStringLiteral("bodySize"));
    m_bodySize->setRange(int(EditorTheme::kMinimumBodySize), int(EditorTheme::kMaximumBodySize));
    m_bodySize->setSingleStep(1);
    // A click beside the handle also moves by one point, like the arrow keys.
    m_bodySize->setPageStep(1);
    m_bodySize->setValue(int(theme.bodySize));
    m_bodySizeValue = new QLabel(QString::number(int(theme.bodySize)));
    m_bodySizeValue->setObjectName(QStringLiteral("bodySizeValue"));
    // A fixed width keeps the slider from changing length when the number gains or loses a digit.
    m_bodySizeValue->setFixedWidth(kSizeValueWidth);
    m_bodySizeValue->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    auto* sizeRow = new QHBoxLayout;
    sizeRow->addWidget(m_bodySize);
    sizeRow->addWidget(m_bodySizeValue);
    // Connected after setValue(), so filling in the stored size does not run changeBodySize() and
    // apply it again.
    connect(m_bodySize, &QSlider::valueChanged, this, &PreferencesView::changeBodySize);
    form->addRow(L(QStringLiteral("prefs.fontSize")), sizeRow);

    m_width = new QButtonGroup(this);
    form->addRow(L(QStringLiteral("prefs.width")),
        segments(m_width, QStringLiteral("width"),
            { L(QStringLiteral("prefs.width.standard")), L(QStringLiteral("prefs.width.wide")) },
            theme.isWideLayout() ? 1 : 0));
    // Id 1 is the second title, the wide layout.
    connect(m_width, &QButtonGroup::idClicked, this, [this](int id) { changeWidth(id == 1); });

    form->addRow(divider());
    QCheckBox* spellCheck = checkBox(QStringLiteral("spellCheck"),
        QStringLiteral("prefs.spellCheck"), Preferences::spellCheck());
    // The setter is a free function; this is given as context so that the connection ends with the
    // view.
    connect(spellCheck, &QCheckBox::clicked, this, &Preferences::setSpellCheck);
    form->addRow(spellCheck);
    QCheckBox* autosave = checkBox(
        QStringLiteral("autosave"), QStringLiteral("prefs.autosave"), Preferences::autosave());
    connect(autosave, &QCheckBox::clicked, this, &Preferences::setAutosave);
    form->addRow(autosave);
    QCheckBox* restore
        = checkBox(QStringLiteral("restoreSession"), QStringLiteral("prefs.restoreSession"),
            UserDefaults::standard().value(Settings::kRestoreSession));
    // Written straight to the defaults: unlike the two settings above, it is not broadcast to the
    // open windows.
    connect(restore, &QCheckBox::clicked, this,
        [](bool on) { UserDefaults::standard().setValue(Settings::kRestoreSession, on); });
    form->addRow(restore);
    form->addRow(divider());
}

void PreferencesView::addAssistantRows()
{
    auto* form = static_cast<QFormLayout*>(layout());
    // These settings come without the key, which loadKey() fetches through the keychain item.
    const AISettings settings = AISettings::loadWithoutKey(UserDefaults::standard());
    const QColor red(0xd7, 0x3a, 0x49);

    // The key, model and address below are the assistant's alone; the heading says so.
    auto* heading = new QLabel(L(QStringLiteral("prefs.ai.heading")));
    heading->setObjectName(QStringLiteral("assistantHeading"));
    QFont bold = heading->font();
    bold.setBold(true);
    heading->setFont(bold);
    form->addRow(heading);

    m_apiKey = new QLineEdit;
    m_apiKey->setObjectName(QStringLiteral("apiKey"));
    m_apiKey->setEchoMode(QLineEdit::Password);
    // Needs m_apiKey to exist, as does loadKey() below, which starts running as soon as it is
    // called.
    showKeyPlaceholder();
    connect(m_apiKey, &QLineEdit::editingFinished, this, &PreferencesView::commitKey);
    (void)loadKey();
    form->addRow(L(QStringLiteral("prefs.ai.key")), m_apiKey);
    m_keyError = caption(QStringLiteral("apiKeyError"), red);
    form->addRow(QString(), m_keyError);

    m_model = new QLineEdit(settings.model);
    m_model->setObjectName(QStringLiteral("model"));
    form->addRow(L(QStringLiteral("prefs.ai.model")), m_model);
    m_baseURL = new QLineEdit(settings.baseURL);
    m_baseURL->setObjectName(QStringLiteral("baseURL"));
    form->addRow(L(QStringLiteral("prefs.ai.baseURL")), m_baseURL);
    m_baseURLError = caption(QStringLiteral("baseURLError"), red);
    form->addRow(QString(), m_baseURLError);
    for (QLineEdit* field : { m_model, m_baseURL }) {
        // textEdited reports the user's typing but not setText(). The overload without arguments
        // is picked because start() can also take an interval.
        connect(field, &QLineEdit::textEdited, &m_commitPause, qOverload<>(&QTimer::start));
        // Leaving the field or pressing Enter saves without waiting for the pause.
        connect(field, &QLineEdit::editingFinished, this, &PreferencesView::saveAISettings);
    }
    connect(m_model, &QLineEdit::textChanged, this, &PreferencesView::showFreeWarning);

    m_freeOnly = checkBox(
        QStringLiteral("freeOnly"), QStringLiteral("prefs.ai.freeOnly"), settings.freeOnly);
    connect(m_freeOnly, &QCheckBox::clicked, this, &PreferencesView::saveAISettings);
    // clicked stores the choice, while toggled also follows changes made by code, so the warning
    // matches the box either way.
    connect(m_freeOnly, &QCheckBox::toggled, this, &PreferencesView::showFreeWarning);
    form->addRow(m_freeOnly);
    m_notFree = caption(QStringLiteral("notFree"), red);
    m_notFree->setText(L(QStringLiteral("prefs.ai.notFree")));
    form->addRow(m_notFree);
    // Comes last because it reads m_model, m_freeOnly and m_notFree, which all have to exist. It
    // sets the warning for the stored values, before any signal arrives.
    showFreeWarning();
}

void PreferencesView::addUpdateRows()
{
    auto* form = static_cast<QFormLayout*>(layout());
    form->addRow(divider());
    m_automaticChecks = checkBox(QStringLiteral("automaticChecks"),
        QStringLiteral("prefs.updates.auto"), m_updater.automaticallyChecks());
    connect(m_automaticChecks, &QCheckBox::clicked, &m_updater, &Updater::setAutomaticallyChecks);
    form->addRow(m_automaticChecks);
    m_automaticDownloads = checkBox(QStringLiteral("automaticDownloads"),
        QStringLiteral("prefs.updates.download"), m_updater.automaticallyDownloads());
    connect(
        m_automaticDownloads, &QCheckBox::clicked, &m_updater, &Updater::setAutomaticallyDownloads);
    form->addRow(m_automaticDownloads);

    // An empty release or build is shown as "?", so the version text keeps both its parts.
    const auto versionPart
        = [](const QString& part) { return part.isEmpty() ? QStringLiteral("?") : part; };
    auto* version = new QLabel(L(QStringLiteral("prefs.updates.version"), false,
        versionPart(ProgramVersion::release()), versionPart(ProgramVersion::build())));
    version->setObjectName(QStringLiteral("version"));
    // A palette role instead of a fixed colour lets the text follow a change of appearance.
    version->setForegroundRole(QPalette::PlaceholderText);
    m_checkNow = new QPushButton(L(QStringLiteral("prefs.updates.check")));
    m_checkNow->setObjectName(QStringLiteral("checkNow"));
    connect(m_checkNow, &QPushButton::clicked, &m_updater, &Updater::checkForUpdates);
    auto* row = new QHBoxLayout;
    row->addWidget(version);
    row->addStretch();
    row->addWidget(m_checkNow);
    form->addRow(row);

    // The updater's state can change outside this form, so the controls are refreshed from it
    // rather than trusted to hold it.
    connect(&m_updater, &Updater::changed, this, &PreferencesView::showUpdaterState);
    showUpdaterState();
}

void PreferencesView::showUpdaterState()
{
    // setChecked() does not emit clicked, so this refresh does not call the updater's setters and
    // cannot set off another round of changes.
    m_automaticChecks->setChecked(m_updater.automaticallyChecks());
    m_automaticDownloads->setChecked(m_updater.automaticallyDownloads());
    // Automatic downloads depend on automatic checks: with checks off the box is greyed but goes
    // on showing its own setting.
    m_automaticDownloads->setEnabled(m_updater.automaticallyChecks());
    m_checkNow->setEnabled(m_updater.canCheck());
}

void PreferencesView::hideEvent(QHideEvent* event)
{
    // Closing the window is the end of editing too.
    commitKey();
    // A running timer means an edit of the model or address is still unsaved. The key has no
    // timer, so commitKey() above compares it each time.
    if (m_commitPause.isActive())
        saveAISettings();
    QWidget::hideEvent(event);
}

void PreferencesView::chooseLanguage(int index)
{
    // The item's data holds the language code stored by addGeneralRows(), not the name shown.
    // Without a delegate the choice has no effect.
    if (AppDelegate* delegate = AppDelegate::shared())
        delegate->languageSelected(m_language->itemData(index).toString());
}

void PreferencesView::changeBodySize(int points)
{
    m_bodySizeValue->setText(QString::number(points));
    AppDelegate::setBodySize(points);
}

void PreferencesView::changeWidth(bool wide)
{
    AppDelegate::setContentWidth(wide ? EditorTheme::kWideWidth : EditorTheme::kNarrowWidth);
}

QCoro::Task<> PreferencesView::loadKey()
{
    // The view may be destroyed while the read is suspended. The pointer lives in the coroutine's
    // frame and turns null then, so it has to be tested before any member is touched.
    const QPointer<PreferencesView> self(this);
    const std::optional<QString> stored = co_await m_keys.read();
    if (!self)
        co_return;
    m_committedKey = stored.value_or(QString());
    // Text typed while the read was under way wins. With "a" stored and "b" typed, the field keeps
    // "b" and the committed key becomes "a", so the next commitKey() sees a difference and stores
    // "b".
    if (!m_apiKey->isModified())
        m_apiKey->setText(m_committedKey);
    showKeyPlaceholder();
}

void PreferencesView::showKeyPlaceholder()
{
    // The placeholder shows only while the field is empty; it tells whether the key comes from the
    // environment or hints at how one begins.
    m_apiKey->setPlaceholderText(AISettings::keyComesFromEnvironment(m_keys)
            ? L(QStringLiteral("prefs.ai.key.env"))
            : kKeyPrefix + QChar(0x2026));
}

void PreferencesView::commitKey()
{
    const QString key = m_apiKey->text();
    // The end of editing can be reported more than once for the same text, and hideEvent() calls
    // this too; only a key that differs from the last committed one is stored. Clearing the field
    // counts as a change and stores an empty key.
    if (key != m_committedKey)
        (void)storeKey(key);
}

// The key is taken by value so that the coroutine owns a copy; a reference to commitKey()'s local
// would dangle after the first suspension.
QCoro::Task<> PreferencesView::storeKey(QString key)
{
    const QPointer<PreferencesView> self(this);
    // Marked as committed before the write finishes, so that a second commitKey() meanwhile, such
    // as Enter followed by closing the window, does not store the same key again. The old value is
    // kept in case the write fails.
    const QString previous = std::exchange(m_committedKey, key);
    const bool stored = co_await m_keys.store(key);
    // A closed window still tells the chat panels of a stored key.
    if (stored)
        AISettingsNotifier::instance().post();
    // From here on members are used, so a destroyed view ends the coroutine.
    if (!self)
        co_return;
    // Restoring the old key lets the user try again: with "a" committed and "b" failing, the field
    // still differs from "a", and the next end of editing stores "b" once more.
    if (!stored) {
        // The typed key stays in the field: the user may copy it elsewhere.
        m_committedKey = previous;
        m_keyError->setText(L(QStringLiteral("prefs.ai.key.failed")));
        m_keyError->show();
        co_return;
    }
    m_keyError->hide();
    showKeyPlaceholder();
}

void PreferencesView::saveAISettings()
{
    // Whichever trigger came first does the save; a pause still running would only repeat it.
    m_commitPause.stop();
    UserDefaults& defaults = UserDefaults::standard();
    // Read before any write below, to tell at the end whether something changed.
    const AISettings before = AISettings::loadWithoutKey(defaults);

    const QString baseURL = trimmingBlanks(m_baseURL->text());
    // An empty address is accepted without a check and stored as empty. Otherwise endpoint() is
    // called only to learn whether the address is usable; the URL it returns is not kept.
    const auto valid = baseURL.isEmpty() ? std::expected<QUrl, LLMError>(QUrl())
                                         : AIModels::endpoint(baseURL, QString());
    if (valid) {
        defaults.setValue(Settings::kAssistantBaseURL, baseURL);
        m_baseURLError->hide();
    } else {
        // An address that fails the check is not written, so the last stored one stays in force
        // while the field keeps the typed text. The model and the free-only choice below are saved
        // all the same.
        m_baseURLError->setText(valid.error().errorDescription());
        m_baseURLError->show();
    }
    defaults.setValue(Settings::kAssistantModel, trimmingBlanks(m_model->text()));
    defaults.setValue(Settings::kAssistantFreeOnly, m_freeOnly->isChecked());

    // Compares what is stored, not what was typed: adding a blank after the model's name is
    // trimmed away, leaves the settings equal and posts nothing.
    if (AISettings::loadWithoutKey(defaults) != before)
        AISettingsNotifier::instance().post();
}

void PreferencesView::showFreeWarning()
{
    // The name is trimmed as it is when saved, so the warning judges the model that will be
    // stored. It only informs; saveAISettings() does not consult it.
    m_notFree->setVisible(
        m_freeOnly->isChecked() && !AISettings::isFreeModel(trimmingBlanks(m_model->text())));
}

} // namespace wendroft
