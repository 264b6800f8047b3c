/*
 * Drives the preferences window through its widgets, found by object name, and checks what each
 * action leaves in the user defaults, the editor theme, the updater, the keychain and the settings
 * notifier. PreferencesWindow launches the application only in open(), so a test can first
 * configure a feed or the relaunch. Two fixtures build on it, one with a loopback update server
 * and one for the language restart. The API key tests do without the delegate and give the
 * controller a keychain item directly. Many results arrive through the event loop and are waited
 * for with qWaitFor().
 */
#include "App/PreferencesView.h"
#include "AI/Core/AISettings.h"
#include "AI/Core/AISettingsNotifier.h"
#include "App/CommandRouter.h"
#include "App/PreferencesWindowController.h"
#include "App/Updater.h"
#include "Editor/Theme/EditorTheme.h"
#include "Platform/Updater/FeedSigner.h"
#include "ShellFixture.h"
#include "Support/LoopbackHttpServer.h"
#include "Support/ProgramVersion.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QStandardPaths>
#include <QUuid>

#include <QCoro/QCoroTask>

namespace wendroft::test {
namespace {

// The program runs in English; the relaunch starts `program` once `processId` has ended.
void setUpLocalization(const QString& program = {}, std::optional<qint64> processId = {})
{
    Localization::Setup setup;
    // Fixed, so that the language does not depend on the locale of the machine; tests compare
    // against "en".
    setup.preferredLanguages = QStringList { QStringLiteral("en") };
    setup.applicationPath = program;
    setup.processId = processId;
    Localization::setUpForTesting(setup);
}

// Removed before each test, so that the fields start from their defaults instead of values stored
// by an earlier test.
const QStringList kAIKeys { Settings::kAssistantBaseURL.key, Settings::kAssistantModel.key,
    Settings::kAssistantFreeOnly.key };
// Also removed after each test, because the feed may point at a server that lives only as long as
// its fixture.
const QStringList kUpdateKeys { Settings::kUpdateFeed.key, Settings::kUpdatePublicKey.key,
    Settings::kAutomaticallyChecks.key, Settings::kAutomaticallyDownloads.key };

// A started application with its preferences window open, as the menu command opens it.
class PreferencesWindow : public ShellFixture
{
protected:
    // Prepares settings but does not launch: open() does that, which leaves the test room to
    // change the setup first.
    void SetUp() override
    {
        ShellFixture::SetUp();
        setUpLocalization();
        for (const QString& key : kAIKeys + kUpdateKeys)
            UserDefaults::standard().remove(key);
        UserDefaults::standard().setValue(Settings::kDidShowWelcome.key, true);
    }

    // Puts back state that outlives the fixture. The theme is shared by the whole process, so a
    // body size of 28 left by the slider test would otherwise meet the next test, which may expect
    // 16. Localization is reset as well, since some tests give it a program to relaunch.
    void TearDown() override
    {
        ShellFixture::TearDown();
        EditorTheme::current() = {};
        UserDefaults::standard().remove(Settings::kLanguage.key);
        UserDefaults::standard().remove(Settings::kPreferredLanguages.key);
        for (const QString& key : kUpdateKeys)
            UserDefaults::standard().remove(key);
        Localization::setUpForTesting({});
    }

    // Launches only if the test has not done so already, then opens the window through the router
    // like any other command. It remembers the window for find(), which therefore needs open() to
    // have run, and returns null with a recorded failure if there is none.
    QWidget* open()
    {
        if (!m_delegate->isStarted())
            m_delegate->didFinishLaunching({});
        EXPECT_TRUE(m_delegate->router().perform({ CommandName::ShowPreferences, 0, {} }));
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (widget->objectName() == QLatin1String("preferences")) {
                EXPECT_TRUE(widget->isVisible());
                m_window = widget;
            }
        }
        EXPECT_NE(m_window, nullptr);
        return m_window;
    }

    // A missing widget is recorded as a failure by name but still returned as null, so callers
    // assert before they dereference it.
    template <typename T> T* find(const QString& name) const
    {
        T* found = m_window ? m_window->findChild<T*>(name) : nullptr;
        EXPECT_NE(found, nullptr) << name.toStdString();
        return found;
    }

    // Replaces the text by key strokes, because setText() would not emit textEdited as typing
    // does. It does not press Return, so finishing the edit is left to the caller; an empty text
    // just leaves the field cleared.
    static void retype(QLineEdit* field, const QString& text)
    {
        field->setFocus();
        field->selectAll();
        QTest::keyClick(field, Qt::Key_Backspace);
        QTest::keyClicks(field, text);
    }

    static UserDefaults& defaults() { return UserDefaults::standard(); }

    QWidget* m_window = nullptr;
};

TEST_F(PreferencesWindow, OpensOnlyAfterStartUpAndOnceForEveryRequest)
{
    // The delegate answers for this command even before the launch, so the state can be
    // dereferenced; it only says disabled.
    EXPECT_FALSE(m_delegate->router().validate({ CommandName::ShowPreferences, 0, {} })->enabled);
    QWidget* first = open();
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(m_delegate->router().validate({ CommandName::ShowPreferences, 0, {} })->enabled);
    EXPECT_EQ(first->width(), 540);
    EXPECT_EQ(first->windowTitle(), L(QStringLiteral("prefs.title")));
    // Closing must hide the window and not delete it: the same pointer is used again below, and
    // the second request has to show that very widget. The count at the end rules out a second
    // window.
    first->close();
    EXPECT_FALSE(first->isVisible());
    EXPECT_TRUE(m_delegate->router().perform({ CommandName::ShowPreferences, 0, {} }));
    EXPECT_TRUE(first->isVisible());
    int windows = 0;
    for (QWidget* widget : QApplication::topLevelWidgets())
        windows += widget->objectName() == QLatin1String("preferences") ? 1 : 0;
    EXPECT_EQ(windows, 1);
}

TEST_F(PreferencesWindow, TextSizeSliderStoresAndRestylesEveryStep)
{
    open();
    auto* slider = find<QSlider>(QStringLiteral("bodySize"));
    auto* value = find<QLabel>(QStringLiteral("bodySizeValue"));
    ASSERT_TRUE(slider && value);
    EXPECT_EQ(value->text(), QStringLiteral("16"));
    type(window(), 0, QStringLiteral("x"));
    int shown = fontSize(window(), 0);
    slider->setFocus();
    // One press of Right is one point, from 16 to 17 and on to 20. Each step is compared with the
    // size after the step before, so a step that is stored but not applied to the open editor
    // fails.
    for (int points = 17; points <= 20; ++points) {
        SCOPED_TRACE(points);
        QTest::keyClick(slider, Qt::Key_Right);
        EXPECT_EQ(defaults().number(Settings::kBodySize.key), double(points));
        EXPECT_EQ(EditorTheme::current().bodySize, points);
        EXPECT_GT(fontSize(window(), 0), shown) << "the open editor restyles at once";
        shown = fontSize(window(), 0);
        EXPECT_EQ(value->text(), QString::number(points));
    }
    // End jumps to the slider's maximum, so this pins the upper limit at 28.
    QTest::keyClick(slider, Qt::Key_End);
    EXPECT_EQ(defaults().number(Settings::kBodySize.key), 28.0);
}

TEST_F(PreferencesWindow, WidthChoiceStoresItsWidthAndAStoredWidthShowsAsItsChoice)
{
    open();
    auto* standard = find<QRadioButton>(QStringLiteral("width.0"));
    auto* wide = find<QRadioButton>(QStringLiteral("width.1"));
    ASSERT_TRUE(standard && wide);
    QTest::mouseClick(wide, Qt::LeftButton);
    EXPECT_EQ(defaults().number(Settings::kContentWidth.key), 1040.0);
    EXPECT_EQ(EditorTheme::current().contentWidth, 1040);
    QTest::mouseClick(standard, Qt::LeftButton);
    EXPECT_EQ(defaults().number(Settings::kContentWidth.key), 760.0);
    EXPECT_EQ(EditorTheme::current().contentWidth, 760);

    // A stored width need not be one of the two choices. The border lies between 800 and 801: 800
    // still shows as standard, while 801 and 900 show as wide.
    const struct
    {
        qreal stored;
        bool showsWide;
    } cases[] = { { 900, true }, { 800, false }, { 801, true }, { 1040, true }, { 760, false } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        EditorTheme::current().contentWidth = c.stored;
        // The width is set in the theme before the controller is built, and each case gets a new
        // controller so that its buttons are set up from that value. The window is not shown,
        // which isChecked() does not need.
        const PreferencesWindowController fresh(m_delegate->updater(), AISettings::apiKeyItem());
        auto* shownWide = fresh.window()->findChild<QRadioButton*>(QStringLiteral("width.1"));
        auto* shownStandard = fresh.window()->findChild<QRadioButton*>(QStringLiteral("width.0"));
        ASSERT_TRUE(shownWide && shownStandard);
        EXPECT_EQ(shownWide->isChecked(), c.showsWide);
        EXPECT_EQ(shownStandard->isChecked(), !c.showsWide);
    }
}

// The assistant's fields stand under a heading that names them, right above the key.
TEST_F(PreferencesWindow, AssistantFieldsHaveAHeading)
{
    open();
    auto* heading = find<QLabel>(QStringLiteral("assistantHeading"));
    auto* key = find<QLineEdit>(QStringLiteral("apiKey"));
    ASSERT_TRUE(heading && key);
    EXPECT_EQ(heading->text(), L(QStringLiteral("prefs.ai.heading")));
    EXPECT_TRUE(heading->isVisible());
    // Both edges are mapped to the window's coordinates, because positions relative to different
    // parents could not be compared.
    const int headingBottom = heading->mapTo(heading->window(), QPoint(0, heading->height())).y();
    const int keyTop = key->mapTo(key->window(), QPoint(0, 0)).y();
    EXPECT_LE(headingBottom, keyTop);
    EXPECT_LT(keyTop - headingBottom, 3 * key->height());
}

TEST_F(PreferencesWindow, FreeModelWarningFollowsTheModelAndTheSwitch)
{
    open();
    auto* model = find<QLineEdit>(QStringLiteral("model"));
    auto* freeOnly = find<QCheckBox>(QStringLiteral("freeOnly"));
    auto* warning = find<QLabel>(QStringLiteral("notFree"));
    ASSERT_TRUE(model && freeOnly && warning);
    EXPECT_TRUE(freeOnly->isChecked());
    EXPECT_FALSE(warning->isVisible()); // the default model is the free router

    // With the switch on, a model counts as free if, after trimming, it is exactly
    // "openrouter/free" or ends in ":free". "openrouter/free-ish" and "vendor/model:freeze" show
    // that a matching beginning is not enough, and an empty model warns too. With the switch off
    // nothing warns.
    const struct
    {
        bool freeOnly;
        const char* model;
        bool warns;
    } cases[] = {
        { true, "openrouter/free", false },
        { true, " \topenrouter/free\t ", false },
        { true, "meta-llama/llama-3.3-70b-instruct:free", false },
        { true, "vendor/model:free ", false },
        { true, "openai/gpt-4o", true },
        { true, "openrouter/free-ish", true },
        { true, "", true },
        { true, "vendor/model:freeze", true },
        { false, "openai/gpt-4o", false },
        { false, "", false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.model);
        SCOPED_TRACE(c.freeOnly);
        // A click toggles, so it is sent only when the state differs. It aims near the left edge
        // because the default, the centre, may lie beyond the label in a wide check box, where Qt
        // ignores the press.
        if (freeOnly->isChecked() != c.freeOnly)
            QTest::mouseClick(freeOnly, Qt::LeftButton, {}, QPoint(4, freeOnly->height() / 2));
        ASSERT_EQ(freeOnly->isChecked(), c.freeOnly);
        retype(model, QString::fromUtf8(c.model));
        // Checked without pressing Return: the warning follows the text as typed, not the stored
        // model.
        EXPECT_EQ(warning->isVisible(), c.warns);
    }
}

TEST_F(PreferencesWindow, CheckBoxesAndAppearanceStoreTheirSettings)
{
    open();
    // The keys are written out instead of taken from Settings, so renaming a stored key fails
    // here.
    const struct
    {
        const char* box;
        const char* key;
        bool initially;
    } boxes[] = {
        { "spellCheck", "editor.spellCheck", false },
        { "autosave", "file.autosave", true },
        { "restoreSession", "app.restoreSession", true },
    };
    for (const auto& b : boxes) {
        SCOPED_TRACE(b.box);
        auto* box = find<QCheckBox>(QString::fromLatin1(b.box));
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->isChecked(), b.initially);
        // Two clicks take each setting away from its initial value and back; autosave goes from
        // true to false to true. The second check also shows that the box writes in both
        // directions.
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(4, box->height() / 2));
        EXPECT_EQ(defaults().boolean(QString::fromLatin1(b.key)), !b.initially);
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(4, box->height() / 2));
        EXPECT_EQ(defaults().boolean(QString::fromLatin1(b.key)), b.initially);
    }

    const QColor lightWindow = QApplication::palette().color(QPalette::Window);
    QTest::mouseClick(find<QRadioButton>(QStringLiteral("appearance.2")), Qt::LeftButton);
    EXPECT_EQ(defaults().string(Settings::kAppearance.key), QStringLiteral("dark"));
    // Lightness runs from 0 to 255, so below 80 is clearly dark. Going back to the system
    // appearance must restore the exact colour the test started with.
    EXPECT_LT(QApplication::palette().color(QPalette::Window).lightness(), 80);
    QTest::mouseClick(find<QRadioButton>(QStringLiteral("appearance.0")), Qt::LeftButton);
    EXPECT_EQ(defaults().string(Settings::kAppearance.key), QStringLiteral("system"));
    EXPECT_EQ(QApplication::palette().color(QPalette::Window), lightWindow);
}

TEST_F(PreferencesWindow, BaseURLIsCommittedWhenEditingFinishesOrTypingPausesNotPerKeystroke)
{
    open();
    auto* baseURL = find<QLineEdit>(QStringLiteral("baseURL"));
    ASSERT_NE(baseURL, nullptr);
    EXPECT_EQ(baseURL->text(), QString::fromLatin1(AISettings::kDefaultBaseURL));
    // Created after the window is open, so only changes made by the test are counted.
    QSignalSpy notified(&AISettingsNotifier::instance(), &AISettingsNotifier::aiSettingsChanged);

    retype(baseURL, QStringLiteral("http://127.0.0.1:8080/v1"));
    // The key was removed in SetUp(), so its absence proves that none of the key strokes was
    // stored.
    EXPECT_FALSE(defaults().contains(Settings::kAssistantBaseURL.key));
    EXPECT_EQ(notified.count(), 0);
    QTest::keyClick(baseURL, Qt::Key_Return);
    EXPECT_EQ(defaults().string(Settings::kAssistantBaseURL.key),
        QStringLiteral("http://127.0.0.1:8080/v1"));
    EXPECT_EQ(notified.count(), 1);
    // Finishing again without a change tells no one.
    QTest::keyClick(baseURL, Qt::Key_Return);
    EXPECT_EQ(notified.count(), 1);

    // A pause in typing commits too.
    QTest::keyClicks(baseURL, QStringLiteral("/x"));
    // Still one right after typing, since the commit waits for a pause. The cursor stands at the
    // end of the field, so the two characters extend the address to ".../v1/x".
    EXPECT_EQ(notified.count(), 1);
    EXPECT_TRUE(QTest::qWaitFor([&] { return notified.count() == 2; }));
    EXPECT_EQ(defaults().string(Settings::kAssistantBaseURL.key),
        QStringLiteral("http://127.0.0.1:8080/v1/x"));
}

TEST_F(PreferencesWindow, BaseURLThatIsNoServiceAddressIsNotStoredAndTheFieldSaysWhy)
{
    open();
    auto* baseURL = find<QLineEdit>(QStringLiteral("baseURL"));
    auto* error = find<QLabel>(QStringLiteral("baseURLError"));
    ASSERT_TRUE(baseURL && error);
    // A known good address is stored first, so that a refused one would be noticed if it replaced
    // or removed it.
    defaults().setValue(
        Settings::kAssistantBaseURL.key, QStringLiteral("https://service.example/v1"));
    QSignalSpy notified(&AISettingsNotifier::instance(), &AISettingsNotifier::aiSettingsChanged);
    // In turn: no host, a scheme other than HTTP, plain HTTP to a remote host, and no scheme.
    // Plain HTTP as such is not the reason for the third, as the test above stores an http address
    // on 127.0.0.1.
    for (const char* typed : { "https://", "ftp://service.example/v1", "http://service.example/v1",
             "service.example" }) {
        SCOPED_TRACE(typed);
        retype(baseURL, QString::fromLatin1(typed));
        QTest::keyClick(baseURL, Qt::Key_Return);
        EXPECT_TRUE(error->isVisible());
        EXPECT_FALSE(error->text().isEmpty());
        EXPECT_EQ(defaults().string(Settings::kAssistantBaseURL.key),
            QStringLiteral("https://service.example/v1"));
    }
    // Four refused attempts, and no listener was told of a change.
    EXPECT_EQ(notified.count(), 0);

    // The surrounding spaces are trimmed before the address is judged and stored, and an accepted
    // address takes the error away.
    retype(baseURL, QStringLiteral("  https://other.example/api  "));
    QTest::keyClick(baseURL, Qt::Key_Return);
    EXPECT_FALSE(error->isVisible());
    EXPECT_EQ(defaults().string(Settings::kAssistantBaseURL.key),
        QStringLiteral("https://other.example/api"));
    EXPECT_EQ(notified.count(), 1);
}

TEST_F(PreferencesWindow, ModelAndFreeOnlyAreStoredTrimmedAndAnnounced)
{
    open();
    auto* model = find<QLineEdit>(QStringLiteral("model"));
    auto* freeOnly = find<QCheckBox>(QStringLiteral("freeOnly"));
    ASSERT_TRUE(model && freeOnly);
    QSignalSpy notified(&AISettingsNotifier::instance(), &AISettingsNotifier::aiSettingsChanged);
    retype(model, QStringLiteral("\tvendor/model:free "));
    QTest::keyClick(model, Qt::Key_Return);
    EXPECT_EQ(
        defaults().string(Settings::kAssistantModel.key), QStringLiteral("vendor/model:free"));
    EXPECT_EQ(defaults().boolean(Settings::kAssistantFreeOnly.key), true);
    EXPECT_EQ(notified.count(), 1);
    // The switch is stored and announced by the click itself and needs no Return, so the count
    // goes from 1 to 2.
    QTest::mouseClick(freeOnly, Qt::LeftButton, {}, QPoint(4, freeOnly->height() / 2));
    EXPECT_EQ(defaults().boolean(Settings::kAssistantFreeOnly.key), false);
    EXPECT_EQ(notified.count(), 2);
}

TEST_F(PreferencesWindow, UpdateRowsFollowTheUpdaterAndDownloadsNeedAutomaticChecks)
{
    open();
    auto* checks = find<QCheckBox>(QStringLiteral("automaticChecks"));
    auto* downloads = find<QCheckBox>(QStringLiteral("automaticDownloads"));
    auto* checkNow = find<QPushButton>(QStringLiteral("checkNow"));
    auto* version = find<QLabel>(QStringLiteral("version"));
    ASSERT_TRUE(checks && downloads && checkNow && version);
    // The defaults with no stored keys: checks on, downloads off but available.
    EXPECT_TRUE(checks->isChecked());
    EXPECT_FALSE(downloads->isChecked());
    EXPECT_TRUE(downloads->isEnabled());
    // No feed is configured: nothing can be checked.
    EXPECT_FALSE(checkNow->isEnabled());
    // The release and the build it was made from, both known.
    EXPECT_FALSE(ProgramVersion::build().isEmpty());
    EXPECT_EQ(version->text(),
        L(QStringLiteral("prefs.updates.version"), false, ProgramVersion::release(),
            ProgramVersion::build()));
    EXPECT_FALSE(version->text().contains(u'?')) << version->text().toStdString();

    // Downloads are switched on first, while the box can still be clicked. Switching the checks
    // off then disables that box without clearing it, and the stored download setting stays true.
    QTest::mouseClick(downloads, Qt::LeftButton, {}, QPoint(4, downloads->height() / 2));
    EXPECT_TRUE(m_delegate->updater().automaticallyDownloads());
    QTest::mouseClick(checks, Qt::LeftButton, {}, QPoint(4, checks->height() / 2));
    EXPECT_FALSE(m_delegate->updater().automaticallyChecks());
    EXPECT_FALSE(downloads->isEnabled());
    EXPECT_TRUE(downloads->isChecked());
    EXPECT_EQ(defaults().boolean(Settings::kAutomaticallyChecks.key), false);
    EXPECT_EQ(defaults().boolean(Settings::kAutomaticallyDownloads.key), true);
}

// The update service against a feed on a loopback server.
class PreferencesUpdates : public PreferencesWindow
{
protected:
    // Called before the launch in these tests, so that the updater starts with a feed. The address
    // comes from the running server, and the raw public key is stored as Base64 text.
    void configureFeed(const QByteArray& publicKey)
    {
        defaults().setValue(
            Settings::kUpdateFeed.key, m_server.url(QStringLiteral("/feed.json")).toString());
        defaults().setValue(
            Settings::kUpdatePublicKey.key, QString::fromLatin1(publicKey.toBase64()));
    }

    // Matches the exact text, so other message boxes that are still open are passed over. Returns
    // null if none appears before qWaitFor() gives up; callers assert on that.
    static QMessageBox* updateMessage(const QString& text)
    {
        QMessageBox* found = nullptr;
        const bool shown = QTest::qWaitFor([&] {
            for (QWidget* widget : QApplication::topLevelWidgets()) {
                auto* box = qobject_cast<QMessageBox*>(widget);
                if (box && box->isVisible() && box->text() == text)
                    found = box;
            }
            return found != nullptr;
        });
        return shown ? found : nullptr;
    }

    LoopbackHttpServer m_server;
    // Its public key is the one the tests configure, so feeds signed by it are accepted and those
    // of another signer are not.
    FeedSigner m_signer;
};

TEST_F(PreferencesUpdates, CheckForUpdatesItemIsEnabledOnlyWhileACheckCanStart)
{
    configureFeed(m_signer.publicKey());
    const Command check { CommandName::CheckForUpdates, 0, {} };
    // A configured feed is not enough: before the launch no check can start.
    EXPECT_FALSE(m_delegate->router().validate(check)->enabled);
    m_delegate->didFinishLaunching({});
    EXPECT_TRUE(m_delegate->router().validate(check)->enabled);
    open();
    auto* checkNow = find<QPushButton>(QStringLiteral("checkNow"));
    ASSERT_NE(checkNow, nullptr);
    EXPECT_TRUE(checkNow->isEnabled());

    // Nothing is served: the check fails, and says so because the user asked.
    EXPECT_TRUE(m_delegate->router().perform(check));
    // perform() only starts the check. The event loop has not run since, so the check is still
    // under way here, and the command and the button are both off. The wait in updateMessage()
    // lets it fail.
    EXPECT_FALSE(m_delegate->router().validate(check)->enabled);
    EXPECT_FALSE(checkNow->isEnabled());
    QMessageBox* failure = updateMessage(L(QStringLiteral("updates.failed")));
    ASSERT_NE(failure, nullptr);
    EXPECT_FALSE(failure->informativeText().isEmpty());
    // Both are available again as soon as the failure is shown, even before its message is
    // dismissed.
    EXPECT_TRUE(m_delegate->router().validate(check)->enabled);
    EXPECT_TRUE(checkNow->isEnabled());
    failure->done(QMessageBox::Ok);
}

TEST_F(PreferencesUpdates, SignedNewerReleaseIsOfferedAndABadSignatureIsShownAsRefused)
{
    configureFeed(m_signer.publicKey());
    const QByteArray release("release archive\n");
    const QUrl download = m_server.url(QStringLiteral("/wendroft-99.0.tar.gz"));
    m_server.serve("/wendroft-99.0.tar.gz", { 200, release });
    // The feed is signed together with the version, the download address and the bytes of the
    // release, so the served archive has to be the same bytes.
    m_server.serve(
        "/feed.json", { 200, m_signer.signedFeed(QStringLiteral("99.0"), download, release) });
    open();
    QTest::mouseClick(find<QPushButton>(QStringLiteral("checkNow")), Qt::LeftButton);
    QMessageBox* offer
        = updateMessage(L(QStringLiteral("updates.available"), false, QStringLiteral("99.0")));
    ASSERT_NE(offer, nullptr);
    answer(offer, QStringLiteral("updates.download"));
    QMessageBox* done
        = updateMessage(L(QStringLiteral("updates.downloaded"), false, QStringLiteral("99.0")));
    ASSERT_NE(done, nullptr);
    // The download is kept under the last part of its address, and its content must equal what was
    // served.
    const QString kept = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation)
        + QStringLiteral("/wendroft-99.0.tar.gz");
    EXPECT_EQ(read(kept), release);
    done->done(QMessageBox::Ok);

    // A second signer has a key pair of its own, while the configured public key stays that of
    // m_signer. The feed is well formed otherwise, so the signature is what gets it refused.
    const FeedSigner stranger;
    m_server.serve(
        "/feed.json", { 200, stranger.signedFeed(QStringLiteral("99.1"), download, release) });
    // The button is off while the updater is busy, and Qt ignores a click on a disabled button, so
    // the second check has to wait for it.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return find<QPushButton>(QStringLiteral("checkNow"))->isEnabled(); }));
    QTest::mouseClick(find<QPushButton>(QStringLiteral("checkNow")), Qt::LeftButton);
    QMessageBox* refused = updateMessage(L(QStringLiteral("updates.failed")));
    ASSERT_NE(refused, nullptr);
    // A refused signature has the same main text as any failed check; the reason stands in the
    // informative text.
    EXPECT_EQ(refused->informativeText(), L(QStringLiteral("updates.error.signature")));
    refused->done(QMessageBox::Ok);
}

// The language row, the restart question and the relaunch.
class PreferencesLanguage : public PreferencesWindow
{
protected:
    // Picks the next language in the list with the keyboard, as a user would.
    void pickNextLanguage()
    {
        auto* language = find<QComboBox>(QStringLiteral("language"));
        ASSERT_NE(language, nullptr);
        language->setFocus();
        QTest::keyClick(language, Qt::Key_Down);
    }

    // Accepts any visible message box whatever its text, so no other may be open when it is
    // called. Returns null when none appears in time.
    static QMessageBox* restartQuestion()
    {
        QMessageBox* found = nullptr;
        const bool shown = QTest::qWaitFor([&] {
            for (QWidget* widget : QApplication::topLevelWidgets()) {
                auto* box = qobject_cast<QMessageBox*>(widget);
                if (box && box->isVisible())
                    found = box;
            }
            return found != nullptr;
        });
        return shown ? found : nullptr;
    }

    // A stand-in for the program that records the documents it was started with.
    QString recordingProgram()
    {
        // The script writes "started" and then each argument on a line of its own, into
        // relaunched.txt beside itself. Started without arguments it leaves "started\n"; with one
        // document, that document's path would follow on a second line.
        const QString program = write(QStringLiteral("relaunched.sh"),
            "#!/bin/sh\nprintf '%s\\n' started \"$@\" > \"$(dirname \"$0\")/relaunched.txt\"\n");
        // The script is started directly, which needs the execute permission.
        QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return program;
    }

    // A process id that no process has any more: the relauncher does not wait.
    static qint64 endedProcess()
    {
        QProcess ended;
        ended.start(QStringLiteral("/bin/true"));
        EXPECT_TRUE(ended.waitForStarted());
        // Read while the process is still known to QProcess, which reports 0 once it has finished.
        // Waiting for the end afterwards also reaps the child, so the id no longer names a
        // process.
        const qint64 id = ended.processId();
        EXPECT_TRUE(ended.waitForFinished());
        return id;
    }
};

TEST_F(PreferencesLanguage, ChoosingTheRunningLanguageStoresItAndAsksNothing)
{
    open();
    auto* language = find<QComboBox>(QStringLiteral("language"));
    ASSERT_NE(language, nullptr);
    EXPECT_EQ(language->currentData().toString(), QStringLiteral("en"));
    EXPECT_EQ(language->currentText(), QStringLiteral("English"));
    // Called on the delegate directly, because picking the entry that is already current would not
    // change the combo box. The second call covers a choice that is already stored.
    m_delegate->languageSelected(QStringLiteral("en"));
    EXPECT_EQ(Localization::chosen(), QStringLiteral("en"));
    m_delegate->languageSelected(QStringLiteral("en"));
    // Gives a question that was only queued the chance to appear before the test looks for one.
    QApplication::processEvents();
    for (QWidget* widget : QApplication::topLevelWidgets())
        EXPECT_EQ(qobject_cast<QMessageBox*>(widget), nullptr);
}

TEST_F(PreferencesLanguage, AnotherLanguageIsStoredBeforeTheQuestionAndLaterKeepsRunning)
{
    open();
    pickNextLanguage();
    // The chosen and the running language part here: the choice is stored at once, while the
    // program stays in English until it is started again. Both are read before the question is
    // answered.
    EXPECT_EQ(Localization::chosen(), QStringLiteral("zh-Hans"));
    EXPECT_EQ(Localization::current(), QStringLiteral("en"));
    QMessageBox* question = restartQuestion();
    ASSERT_NE(question, nullptr);
    EXPECT_EQ(question->text(), L(QStringLiteral("prefs.language.restart.title")));
    // Set up before the answer is given, so that an early quit cannot be missed.
    QSignalSpy terminated(m_delegate.get(), &AppDelegate::terminated);
    answer(question, QStringLiteral("prefs.language.restart.later"));
    QApplication::processEvents();
    EXPECT_EQ(terminated.count(), 0);
    EXPECT_EQ(m_delegate->windows().size(), 1);
}

TEST_F(PreferencesLanguage, RestartNowQuitsAndStartsTheProgramAgainWithoutDocuments)
{
    const QString program = recordingProgram();
    // Replaces the setup from SetUp(). The test's own process lives on after the delegate has
    // terminated, so a relauncher waiting for it would not get going; the id of an ended process
    // avoids that.
    setUpLocalization(program, endedProcess());
    open();
    pickNextLanguage();
    QSignalSpy terminated(m_delegate.get(), &AppDelegate::terminated);
    answer(restartQuestion(), QStringLiteral("prefs.language.restart.now"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return terminated.count() == 1; }));
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return QFile::exists(path(QStringLiteral("relaunched.txt"))); }));
    // The shell creates the file before printf writes to it, so its existence does not mean that
    // the content is there yet. The exact match also shows that no document was passed on.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return read(path(QStringLiteral("relaunched.txt"))) == "started\n"; }));
}

TEST_F(PreferencesLanguage, RelauncherThatCannotStartIsShownAndTheProgramKeepsRunning)
{
    // A path where no program exists, so the relaunch cannot start.
    setUpLocalization(path(QStringLiteral("no-such-program")));
    open();
    pickNextLanguage();
    QSignalSpy terminated(m_delegate.get(), &AppDelegate::terminated);
    answer(restartQuestion(), QStringLiteral("prefs.language.restart.now"));
    QMessageBox* failure = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            auto* box = qobject_cast<QMessageBox*>(widget);
            // Matched by text, because the restart question is a message box as well and could be
            // mistaken for the failure.
            if (box && box->isVisible() && box->text() == L(QStringLiteral("error.relaunchFailed")))
                failure = box;
        }
        return failure != nullptr;
    }));
    QApplication::processEvents();
    EXPECT_EQ(terminated.count(), 0);
    // The failed relaunch must call the quit off entirely: no signal, no termination under way and
    // the window still open.
    EXPECT_FALSE(m_delegate->isTerminating());
    EXPECT_EQ(m_delegate->windows().size(), 1);
    // A later quit is an ordinary one: nothing relaunches.
    failure->done(QMessageBox::Ok);
    // The failure must not leave the delegate unable to quit, so an ordinary termination has to go
    // through once.
    m_delegate->terminate();
    EXPECT_TRUE(QTest::qWaitFor([&] { return terminated.count() == 1; }));
}

// The API key field against the session's real keyring, under an item of the test's own.
class PreferencesKey : public ::testing::Test
{
protected:
    // Skipping here keeps the test body from running, but TearDown() still runs.
    void SetUp() override
    {
        if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
            GTEST_SKIP() << "no D-Bus session: run through tools/test";
    }
    // The result of the removal is ignored because a test may have stored nothing or deleted the
    // item itself. The variable is unset here and not in the test, so that a failed assertion
    // cannot leave it behind.
    void TearDown() override
    {
        (void)QCoro::waitFor(item.remove());
        qunsetenv("OPENROUTER_API_KEY");
    }

    template <typename T>
    static T* find(const PreferencesWindowController& controller, const QString& name)
    {
        return controller.window()->findChild<T*>(name);
    }

    Updater updater { {}, UserDefaults::standard() };
    // The random part keeps the item apart from a key the user has stored and from other runs that
    // use the same keyring.
    KeychainItem item { QStringLiteral("com.qorv.wendroft.test.")
            + QUuid::createUuid().toString(QUuid::WithoutBraces),
        QStringLiteral("api-key") };
};

TEST_F(PreferencesKey, KeyIsStoredWhenEditingFinishesAndClearingItDeletesIt)
{
    PreferencesWindowController controller(updater, item);
    controller.showWindow();
    auto* key = find<QLineEdit>(controller, QStringLiteral("apiKey"));
    ASSERT_NE(key, nullptr);
    EXPECT_EQ(key->echoMode(), QLineEdit::Password);
    EXPECT_TRUE(key->text().isEmpty());
    EXPECT_EQ(key->placeholderText(), QStringLiteral("sk-or-") + QChar(0x2026));
    QSignalSpy notified(&AISettingsNotifier::instance(), &AISettingsNotifier::aiSettingsChanged);

    key->setFocus();
    QTest::keyClicks(key, QStringLiteral("sk-or-v1-typed"));
    // Typing alone stores nothing: the keychain still has no such item, and no one was notified.
    EXPECT_EQ(QCoro::waitFor(item.read()), std::unexpected(KeychainError::NotFound));
    EXPECT_EQ(notified.count(), 0);
    QTest::keyClick(key, Qt::Key_Return);
    // Storing is asynchronous and Return only starts it. The notice comes once the key is written,
    // so the read that follows finds it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return notified.count() == 1; }));
    EXPECT_EQ(QCoro::waitFor(item.read()), QStringLiteral("sk-or-v1-typed"));
    EXPECT_FALSE(find<QLabel>(controller, QStringLiteral("apiKeyError"))->isVisible());

    // Shown again later, the field holds the stored key once the keychain has answered.
    const PreferencesWindowController later(updater, item);
    auto* shown = find<QLineEdit>(later, QStringLiteral("apiKey"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return shown->text() == QStringLiteral("sk-or-v1-typed"); }));

    // An emptied field deletes the item instead of storing an empty key, so the read reports
    // NotFound and not an empty string.
    key->selectAll();
    QTest::keyClick(key, Qt::Key_Backspace);
    QTest::keyClick(key, Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return notified.count() == 2; }));
    EXPECT_EQ(QCoro::waitFor(item.read()), std::unexpected(KeychainError::NotFound));
}

TEST_F(PreferencesKey, KeyFromTheEnvironmentOnlyLeavesTheFieldEmptyWithItsPlaceholder)
{
    // Set before the controller is built, so that the variable is there when the field is set up.
    // The placeholder alone tells of it; the value does not appear in the field.
    qputenv("OPENROUTER_API_KEY", "sk-or-from-environment");
    const PreferencesWindowController controller(updater, item);
    auto* key = find<QLineEdit>(controller, QStringLiteral("apiKey"));
    ASSERT_NE(key, nullptr);
    EXPECT_TRUE(key->text().isEmpty());
    EXPECT_EQ(key->placeholderText(), L(QStringLiteral("prefs.ai.key.env")));
}

// Runs in a fresh process whose session bus leads nowhere, so that no keyring can answer.
TEST(PreferencesKeyWithoutKeyring, FailedStoreIsShownUnderTheFieldWithTheEnvironmentHint)
{
    // This style runs the test binary again for the child instead of continuing in a forked copy,
    // so the child has no bus connection from earlier tests and reads the address set below.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child exits with 0 only if the error is visible with the expected text, that text names
    // the variable, the typed key is still in the field and no change was announced. The line it
    // prints to stderr is matched against "visible=1" and shows the actual values when the test
    // fails.
    EXPECT_EXIT(
        {
            qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/wendroft-bus");
            Updater updater({}, UserDefaults::standard());
            PreferencesWindowController controller(updater,
                KeychainItem(
                    QStringLiteral("com.qorv.wendroft.test.nokeyring"), QStringLiteral("api-key")));
            controller.showWindow();
            auto* key = controller.window()->findChild<QLineEdit*>(QStringLiteral("apiKey"));
            auto* error = controller.window()->findChild<QLabel*>(QStringLiteral("apiKeyError"));
            QSignalSpy notified(
                &AISettingsNotifier::instance(), &AISettingsNotifier::aiSettingsChanged);
            key->setFocus();
            QTest::keyClicks(key, QStringLiteral("sk-or-nowhere"));
            QTest::keyClick(key, Qt::Key_Return);
            (void)QTest::qWaitFor([&] { return error->isVisible(); });
            std::fprintf(stderr, "visible=%d text=%s notified=%d\n", int(error->isVisible()),
                qPrintable(error->text()), int(notified.count()));
            const bool shown = error->isVisible()
                && error->text() == L(QStringLiteral("prefs.ai.key.failed"))
                && error->text().contains(QLatin1String("OPENROUTER_API_KEY"))
                && key->text() == QLatin1String("sk-or-nowhere") && notified.count() == 0;
            std::exit(shown ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "visible=1");
}

} // namespace
} // namespace wendroft::test
