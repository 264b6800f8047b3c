/*
 * Drives the first-start language picker with keys and clicks, mostly through the application
 * delegate and once on its own with plain callbacks. A launch without a stored language shows the
 * picker and holds back the document windows. Choosing the running language lets start-up go on,
 * choosing another stores it and starts the program anew, and closing the picker ends the program.
 * The localization setup and the user defaults are shared by the whole process, so a test sets
 * them before it launches and the fixture puts them back afterwards.
 */
#include "App/LanguagePicker.h"
#include "App/LanguagePickerView.h"
#include "App/LanguageTile.h"
#include "ShellFixture.h"
#include "Support/WindowActivation.h"

#include <QLabel>
#include <QProcess>
#include <QPushButton>

namespace wendroft::test {
namespace {

// A first start: no interface language stored yet, the system preferring `preferred`.
class LanguagePickerTest : public ShellFixture
{
protected:
    void SetUp() override
    {
        ShellFixture::SetUp();
        UserDefaults::standard().remove(Settings::kLanguage.key);
        UserDefaults::standard().setValue(Settings::kDidShowWelcome.key, true);
        setUpLocalization({ QStringLiteral("en") });
    }

    // The localization setup outlives the fixture's own objects. Without the reset, a test's
    // preferred languages, program path and process id would still hold for the next one.
    void TearDown() override
    {
        ShellFixture::TearDown();
        UserDefaults::standard().remove(Settings::kPreferredLanguages.key);
        Localization::setUpForTesting({});
    }

    // The program and the process id matter to the tests that relaunch; the others leave them
    // empty.
    static void setUpLocalization(const QStringList& preferred, const QString& program = {},
        std::optional<qint64> processId = {})
    {
        Localization::Setup setup;
        setup.preferredLanguages = preferred;
        setup.applicationPath = program;
        setup.processId = processId;
        Localization::setUpForTesting(setup);
    }

    // Returns null when no picker came up, so callers assert on the result before using it. The
    // checks in here are EXPECT ones because a fatal ASSERT returns without a value, which a
    // function with a result cannot do.
    LanguagePickerView* launch(const QStringList& paths = {})
    {
        m_delegate->didFinishLaunching(paths);
        LanguagePicker* picker = m_delegate->languagePicker();
        EXPECT_NE(picker, nullptr);
        if (!picker)
            return nullptr;
        EXPECT_TRUE(picker->window()->isVisible());
        EXPECT_TRUE(m_delegate->windows().isEmpty());
        return picker->window()->findChild<LanguagePickerView*>();
    }

    // Looks for a label of that object name first and then for a button, so one call reads the
    // title as well as the Continue button. The name must belong to one of the two.
    static QString shown(const LanguagePickerView* view, const char* name)
    {
        if (const auto* label = view->findChild<QLabel*>(QString::fromLatin1(name)))
            return label->text();
        return view->findChild<QPushButton*>(QString::fromLatin1(name))->text();
    }

    // Gives back every highlighted tile by its object name, which is its language code. Comparing
    // the whole list with one code therefore fails when no tile or a second one is highlighted
    // too.
    static std::vector<QString> selectedTiles(const LanguagePickerView* view)
    {
        std::vector<QString> selected;
        for (const LanguageTile* tile : view->findChildren<LanguageTile*>()) {
            if (tile->isSelected())
                selected.push_back(tile->objectName());
        }
        return selected;
    }
};

TEST_F(LanguagePickerTest, OpensOnTheSystemsPreferredLanguageWithItsTexts)
{
    // A region is dropped when the plain language is offered (de-DE gives de), while zh-TW leads
    // to the traditional script. Unknown languages and an empty list fall back to English.
    const struct
    {
        QStringList preferred;
        const char* highlighted;
    } cases[] = {
        { { QStringLiteral("de-DE"), QStringLiteral("en") }, "de" },
        { { QStringLiteral("zh-TW") }, "zh-Hant" },
        { { QStringLiteral("tlh"), QStringLiteral("xx-YY") }, "en" },
        { {}, "en" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.highlighted);
        // The new preference has to be in place before the restart and launch, as the picker takes
        // its first highlight from it.
        setUpLocalization(c.preferred);
        restart();
        LanguagePickerView* view = launch();
        ASSERT_NE(view, nullptr);
        const QString code = QString::fromLatin1(c.highlighted);
        EXPECT_EQ(view->selection(), code);
        EXPECT_EQ(selectedTiles(view), std::vector { code });
        for (const char* key : { "title", "subtitle", "continue" }) {
            EXPECT_EQ(shown(view, key),
                Localization::string(
                    QStringLiteral("language.picker.") + QLatin1String(key), code));
        }
        EXPECT_EQ(view->findChildren<LanguageTile*>().size(), 10);
    }
    // Guards the comparisons above: if German fell back to the English text, they would pass
    // without showing that the picker is translated.
    EXPECT_NE(Localization::string(QStringLiteral("language.picker.title"), QStringLiteral("de")),
        Localization::string(QStringLiteral("language.picker.title"), QStringLiteral("en")));
}

TEST_F(LanguagePickerTest, ArrowKeysMoveThroughTheGridAndStopAtItsEdges)
{
    LanguagePickerView* view = launch();
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->window()->focusWidget() == view; }));
    ASSERT_TRUE(takeActivation(view->window(), view));
    const QStringList codes = [] {
        QStringList all;
        for (const Localization::Language& language : Localization::languages())
            all.append(language.code);
        return all;
    }();
    // Positions in the list of languages, laid out two to a row with ten tiles. Up and Down move
    // by 2, so 5 goes to 3, and 8 stays because 10 would lie past the last index, 9. Left and
    // Right move by 1 and run on across row ends, as from 1 to 2. Tab leaves the highlight alone.
    const struct
    {
        int from;
        Qt::Key key;
        int to;
    } cases[] = {
        { 0, Qt::Key_Right, 1 },
        { 0, Qt::Key_Down, 2 },
        { 0, Qt::Key_Up, 0 },
        { 0, Qt::Key_Left, 0 },
        { 2, Qt::Key_Left, 1 },
        { 1, Qt::Key_Right, 2 },
        { 5, Qt::Key_Up, 3 },
        { 9, Qt::Key_Down, 9 },
        { 9, Qt::Key_Right, 9 },
        { 9, Qt::Key_Left, 8 },
        { 8, Qt::Key_Down, 8 },
        { 3, Qt::Key_Tab, 3 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(
            codes[c.from].toStdString() + " " + QKeySequence(c.key).toString().toStdString());
        // A click puts the highlight on the starting tile, so one picker serves all cases whatever
        // the one before left selected.
        QTest::mouseClick(view->findChild<LanguageTile*>(codes[c.from]), Qt::LeftButton);
        ASSERT_EQ(view->selection(), codes[c.from]);
        QTest::keyClick(view, c.key);
        EXPECT_EQ(view->selection(), codes[c.to]);
        // The button speaks the highlighted language, not the one the program runs in.
        EXPECT_EQ(shown(view, "continue"),
            Localization::string(QStringLiteral("language.picker.continue"), codes[c.to]));
    }
    // Moving stores nothing.
    EXPECT_FALSE(Localization::chosen());
}

TEST_F(LanguagePickerTest, ReturnChoosesTheRunningLanguageAndStartUpGoesOn)
{
    LanguagePickerView* view = launch();
    ASSERT_NE(view, nullptr);
    // Fetched before the choice, since the delegate gives no picker afterwards.
    QWidget* window = m_delegate->languagePicker()->window();
    QTest::keyClick(view, Qt::Key_Return);
    EXPECT_EQ(Localization::chosen(), QStringLiteral("en"));
    EXPECT_TRUE(m_delegate->isStarted());
    EXPECT_EQ(m_delegate->languagePicker(), nullptr);
    EXPECT_EQ(m_delegate->windows().size(), 1);
    EXPECT_FALSE(window->isVisible());
}

TEST_F(LanguagePickerTest, ChoiceIsHandedOnOnceHoweverOftenContinueIsPressed)
{
    QStringList chosen;
    int quits = 0;
    // Without the delegate, the two callbacks show directly what the picker reports: the chosen
    // code, or that the user quit.
    LanguagePicker picker([&](const QString& code) { chosen.append(code); }, [&] { ++quits; });
    auto* view = picker.window()->findChild<LanguagePickerView*>();
    ASSERT_NE(view, nullptr);
    QTest::keyClick(view, Qt::Key_Left); // nothing left of the first tile
    QTest::keyClick(view, Qt::Key_Right);
    QTest::keyClick(view, Qt::Key_Return);
    QTest::keyClick(view, Qt::Key_Return);
    view->findChild<QPushButton*>(QStringLiteral("continue"))->click();
    // One entry, although Return came twice and the button was clicked as well. The picker hiding
    // itself after the choice does not count as quitting either.
    EXPECT_EQ(chosen, QStringList { QStringLiteral("zh-Hans") });
    EXPECT_TRUE(picker.isFinished());
    EXPECT_FALSE(picker.window()->isVisible());
    EXPECT_EQ(quits, 0);
}

TEST_F(LanguagePickerTest, ClosingThePickerQuitsWithoutStoringAChoice)
{
    launch();
    // Set up before the window closes, as a spy records just the signals sent after it was made.
    QSignalSpy terminated(m_delegate.get(), &AppDelegate::terminated);
    ASSERT_NE(m_delegate->languagePicker(), nullptr);
    m_delegate->languagePicker()->window()->close();
    EXPECT_EQ(terminated.count(), 1);
    EXPECT_FALSE(Localization::chosen());
    EXPECT_FALSE(UserDefaults::standard().contains(Settings::kLanguage.key));
    EXPECT_TRUE(m_delegate->windows().isEmpty());
}

TEST_F(LanguagePickerTest, AnotherLanguageRelaunchesWithTheDocumentsHandedOver)
{
    // Stands in for the program and writes each argument on a line of its own into a file beside
    // itself. The space in "a b.md" shows that a path arrives whole: split in two, it would give
    // an extra line.
    const QString program = write(QStringLiteral("relaunched.sh"),
        "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$(dirname \"$0\")/relaunched.txt\"\n");
    QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // A process id that no process has any more: the relauncher does not wait.
    QProcess ended;
    ended.start(QStringLiteral("/bin/true"));
    ASSERT_TRUE(ended.waitForStarted());
    const qint64 endedId = ended.processId();
    // Waiting for the end also reaps the child, so its id no longer names a process.
    ASSERT_TRUE(ended.waitForFinished());
    setUpLocalization({ QStringLiteral("en") }, program, endedId);
    const QString first = write(QStringLiteral("a b.md"), "a\n");
    const QString later = write(QStringLiteral("later.md"), "b\n");

    LanguagePickerView* view = launch({ first });
    ASSERT_NE(view, nullptr);
    // A file handed over while the picker shows waits for start-up too.
    m_delegate->handleLaunch({ later });
    EXPECT_TRUE(m_delegate->windows().isEmpty());
    QSignalSpy terminated(m_delegate.get(), &AppDelegate::terminated);
    QTest::keyClick(view, Qt::Key_Right);
    QTest::keyClick(view, Qt::Key_Return);
    EXPECT_EQ(Localization::chosen(), QStringLiteral("zh-Hans"));
    EXPECT_EQ(terminated.count(), 1);
    EXPECT_TRUE(m_delegate->windows().isEmpty());
    // The relaunched program runs on its own, so its file may appear some time after the key press
    // returns.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return read(path(QStringLiteral("relaunched.txt"))) != ""; }));
    EXPECT_EQ(read(path(QStringLiteral("relaunched.txt"))), (first + '\n' + later + '\n').toUtf8());
}

TEST_F(LanguagePickerTest, RelaunchThatCannotStartIsShownAndStartUpGoesOnHere)
{
    // Nothing exists at this path, so the start of the new process fails.
    setUpLocalization({ QStringLiteral("en") }, path(QStringLiteral("no-such-program")));
    const QString file = write(QStringLiteral("notes.md"), "notes\n");
    LanguagePickerView* view = launch({ file });
    ASSERT_NE(view, nullptr);
    QSignalSpy terminated(m_delegate.get(), &AppDelegate::terminated);
    QTest::keyClick(view, Qt::Key_Down);
    QTest::keyClick(view, Qt::Key_Return);
    EXPECT_EQ(terminated.count(), 0);
    // The choice stays stored although the relaunch failed, and the document opens in this process
    // instead.
    EXPECT_EQ(Localization::chosen(), QStringLiteral("zh-Hant"));
    EXPECT_TRUE(m_delegate->isStarted());
    ASSERT_EQ(m_delegate->windows().size(), 1);
    EXPECT_EQ(window()->tabLocations(), QStringList { file });
    bool shown = false;
    // The alert is looked for among all top-level widgets, and |= keeps a match once found while
    // the loop goes on.
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        auto* box = qobject_cast<QMessageBox*>(widget);
        shown
            |= box && box->isVisible() && box->text() == L(QStringLiteral("error.relaunchFailed"));
    }
    EXPECT_TRUE(shown);
}

} // namespace
} // namespace wendroft::test
