// Files the user cannot or may not write, disks that are full, folders that went away, and paths
// that cannot be opened: what the window keeps and what it tells the user, driven by keys and the
// mouse on the test display.

#include "PermissionSandbox.h"

#include "App/ShellFixture.h"
#include "Document/DraftStore.h"
#include "Support/WindowActivation.h"
#include "Workspace/NoticeBanner.h"

#include <QFileDialog>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>
#include <QTimer>

#include <sys/stat.h>

namespace wendroft {
namespace {

constexpr double kTimeScale = 0.1;

class SaveFailureWindow : public test::ShellFixture
{
protected:
    void SetUp() override
    {
        QApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
        ShellFixture::SetUp();
    }

    void TearDown() override
    {
        for (const QString& folder : std::as_const(m_lockedFolders))
            QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        ShellFixture::TearDown();
        for (const QString& folder : std::as_const(m_mounts))
            test::PermissionSandbox::unmount(folder);
    }

    // Every delay of the window is a tenth of the real one.
    WorkspaceWindowController* makeWindow() override
    {
        return new WorkspaceWindowController(
            nullptr, WorkspaceWindowController::Timing { kTimeScale });
    }

    // Opens as the Open command does and waits until the document can be typed in.
    WorkspaceWindowController* open(const QString& file)
    {
        auto* window = static_cast<WorkspaceWindowController*>(m_delegate->open(file));
        EXPECT_NE(window, nullptr);
        if (!window)
            return nullptr;
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window->window()));
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return window->current().file != nullptr && view(window)->isEditable(); }));
        window->window()->resize(1000, 560);
        EXPECT_TRUE(takeActivation(window->window(), view(window)));
        return window;
    }

    static TextView* view(WorkspaceWindowController* window)
    {
        return window->current().editorVC().activeTextView();
    }

    // Typed at the end of the document, key by key.
    static void typeAtEnd(WorkspaceWindowController* window, const QString& text)
    {
        // A document just opened takes keys once it has been drawn.
        ASSERT_TRUE(QTest::qWaitFor([&] { return view(window)->isEditable(); }));
        ASSERT_TRUE(takeActivation(window->window(), view(window)));
        QTest::keyClick(view(window), Qt::Key_End, Qt::ControlModifier);
        QTest::keyClicks(view(window), text);
    }

    // Text an input method hands over at the end of the document, as one committed composition.
    static void commitAtEnd(WorkspaceWindowController* window, const QString& text)
    {
        ASSERT_TRUE(QTest::qWaitFor([&] { return view(window)->isEditable(); }));
        ASSERT_TRUE(takeActivation(window->window(), view(window)));
        QTest::keyClick(view(window), Qt::Key_End, Qt::ControlModifier);
        QInputMethodEvent commit;
        commit.setCommitString(text);
        QApplication::sendEvent(view(window), &commit);
    }

    static void press(WorkspaceWindowController* window, Qt::Key key,
        Qt::KeyboardModifiers modifiers = Qt::ControlModifier)
    {
        ASSERT_TRUE(takeActivation(window->window()));
        QWidget* focus = QApplication::focusWidget();
        QTest::keyClick(focus ? focus : window->window(), key, modifiers);
    }

    static NoticeBanner* banner(WorkspaceWindowController* window)
    {
        return window->current().editorVC().banner();
    }

    // The banner's text, once it shows one.
    static QString bannerText(WorkspaceWindowController* window)
    {
        EditorViewController& pane = window->current().editorVC();
        EXPECT_TRUE(QTest::qWaitFor([&] { return pane.isBannerShown(); }));
        return pane.isBannerShown() ? pane.banner()->message() : QString();
    }

    static QPushButton* bannerButton(WorkspaceWindowController* window, const QString& key)
    {
        return bannerButtonTitled(window, L(key));
    }

    static QPushButton* bannerButtonTitled(WorkspaceWindowController* window, const QString& title)
    {
        for (QPushButton* button : banner(window)->buttons()) {
            if (button->text() == title)
                return button;
        }
        ADD_FAILURE() << "no banner button " << title.toStdString();
        return nullptr;
    }

    static void click(QAbstractButton* button)
    {
        ASSERT_NE(button, nullptr);
        QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
    }

    static QAbstractButton* alertButton(QMessageBox* box, const QString& key)
    {
        for (QAbstractButton* button : box->buttons()) {
            if (button->text() == L(key))
                return button;
        }
        ADD_FAILURE() << "no alert button " << key.toStdString();
        return nullptr;
    }

    static QFileDialog* savePanel(WorkspaceWindowController* window)
    {
        QFileDialog* found = nullptr;
        EXPECT_TRUE(QTest::qWaitFor([&] {
            found = qobject_cast<QFileDialog*>(window->sheet());
            return found && found->isVisible();
        }));
        return found;
    }

    // Types the path into the panel's name field and presses Return, as a user does.
    static void choose(QFileDialog* panel, const QString& file)
    {
        ASSERT_NE(panel, nullptr);
        auto* name = panel->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        ASSERT_NE(name, nullptr);
        // The panel is in front with the name field focused, as the user sees it: a field without
        // the focus is overwritten by the panel's own file selection.
        ASSERT_TRUE(takeActivation(panel, name));
        name->selectAll();
        QTest::keyClicks(name, file);
        // Writing over an existing file is confirmed the way the panel asks: its question runs a
        // loop of its own inside the Return key, so it is answered from a timer of that loop.
        QTimer confirmer;
        QObject::connect(&confirmer, &QTimer::timeout, panel, [panel] {
            for (QMessageBox* confirm : panel->findChildren<QMessageBox*>()) {
                if (confirm->isVisible())
                    QTest::keyClick(confirm, Qt::Key_Y, Qt::AltModifier);
            }
        });
        confirmer.start(20);
        QTest::keyClick(name, Qt::Key_Return);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !panel->isVisible(); }));
    }

    // The autosave that follows the typing has run: no timer is armed and no write runs.
    static bool waitUntilAutosaveRan(DocumentTab& tab)
    {
        return QTest::qWaitFor([&] { return !tab.autosaveTimer.isActive() && !tab.pendingSave; });
    }

    static QList<DraftStore::Draft> drafts()
    {
        std::optional<QList<DraftStore::Draft>> found;
        DraftStore::pending([&](QList<DraftStore::Draft> list) { found = std::move(list); });
        EXPECT_TRUE(QTest::qWaitFor([&] { return found.has_value(); }));
        return found.value_or(QList<DraftStore::Draft> {});
    }

    // Waits until a draft holds the text.
    static bool draftHolds(const QString& text)
    {
        return QTest::qWaitFor([&] {
            for (const DraftStore::Draft& draft : drafts()) {
                if (draft.text.contains(text))
                    return true;
            }
            return false;
        });
    }

    static void screenshot(WorkspaceWindowController* window, const QString& name)
    {
        EXPECT_TRUE(window->window()->grab().toImage().save(name + QStringLiteral(".png")));
    }

    // The window with the alert or panel in front of it, as the display shows them.
    static void screenshotWithSheet(WorkspaceWindowController* window, const QString& name)
    {
        ASSERT_NE(window->sheet(), nullptr);
        QApplication::processEvents();
        const QRect frame = window->window()->frameGeometry();
        const QPixmap shot = QGuiApplication::primaryScreen()->grabWindow(
            0, frame.x(), frame.y(), frame.width(), frame.height());
        EXPECT_TRUE(shot.save(name + QStringLiteral(".png")));
    }

    static mode_t modeOf(const QString& file)
    {
        struct stat st
        {
        };
        EXPECT_EQ(::stat(QFile::encodeName(file).constData(), &st), 0);
        return st.st_mode & 07777;
    }

    void lock(const QString& folder, QFile::Permissions permissions)
    {
        m_lockedFolders.append(folder);
        ASSERT_TRUE(QFile::setPermissions(folder, permissions));
    }

    static QString message(const QString& key, const QStringList& arguments)
    {
        return L(key, false, arguments);
    }

    QStringList m_lockedFolders;
    QStringList m_mounts;
};

// Typing into a file marked read-only changes nothing on disk; the tab says so once. Save asks:
// Cancel keeps it as it is, Overwrite writes it and leaves it read-only.
TEST_F(SaveFailureWindow, AReadOnlyFileIsNotAutosavedAndSaveAsksBeforeWritingOverIt)
{
    const QByteArray original = "# Kept\n\nDo not change me.\n";
    const QString file = write(QStringLiteral("kept.md"), original);
    ASSERT_EQ(::chmod(QFile::encodeName(file).constData(), 0444), 0);
    WorkspaceWindowController* window = open(file);
    DocumentTab& tab = window->current();

    typeAtEnd(window, QStringLiteral(" Typed."));
    const QString readOnly
        = message(QStringLiteral("error.readOnly"), { QStringLiteral("kept.md") });
    EXPECT_EQ(bannerText(window), readOnly);
    ASSERT_TRUE(waitUntilAutosaveRan(tab));
    EXPECT_EQ(read(file), original);
    EXPECT_EQ(window->sheet(), nullptr) << "autosave asks nothing";
    EXPECT_TRUE(draftHolds(QStringLiteral("Typed.")));
    screenshot(window, QStringLiteral("save-read-only-banner"));

    typeAtEnd(window, QStringLiteral(" More."));
    ASSERT_TRUE(waitUntilAutosaveRan(tab));
    EXPECT_EQ(read(file), original);
    EXPECT_EQ(window->sheet(), nullptr);

    press(window, Qt::Key_S);
    auto* question = sheet(window);
    ASSERT_NE(question, nullptr);
    EXPECT_EQ(question->text(), readOnly);
    screenshotWithSheet(window, QStringLiteral("save-read-only-question"));
    click(alertButton(question, QStringLiteral("alert.cancel")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->sheet() == nullptr; }));
    EXPECT_EQ(read(file), original);
    EXPECT_TRUE(tab.isDirty());
    EXPECT_EQ(bannerText(window), readOnly);

    press(window, Qt::Key_S);
    question = sheet(window);
    ASSERT_NE(question, nullptr);
    click(alertButton(question, QStringLiteral("alert.overwrite")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !tab.isDirty(); }));
    EXPECT_EQ(read(file), QByteArray("# Kept\n\nDo not change me. Typed. More.\n"));
    EXPECT_EQ(modeOf(file), mode_t(0444)) << "still marked read-only";
    EXPECT_FALSE(window->current().editorVC().isBannerShown());
}

// The banner's Overwrite does what the question's does; its Save As writes the text elsewhere and
// leaves the read-only file as it was.
TEST_F(SaveFailureWindow, TheReadOnlyBannerSavesElsewhereOrOverwritesAsChosen)
{
    const QByteArray original = "Read only.\n";
    const QString file = write(QStringLiteral("ro.md"), original);
    ASSERT_EQ(::chmod(QFile::encodeName(file).constData(), 0444), 0);
    WorkspaceWindowController* window = open(file);

    typeAtEnd(window, QStringLiteral(" Copy"));
    bannerText(window);
    click(bannerButton(window, QStringLiteral("banner.saveAs")));
    const QString copy = path(QStringLiteral("copy.md"));
    choose(savePanel(window), copy);
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->current().file->url() == copy; }));
    EXPECT_TRUE(QTest::qWaitFor([&] { return read(copy) == "Read only. Copy\n"; }));
    EXPECT_EQ(read(file), original);
    EXPECT_FALSE(window->current().editorVC().isBannerShown());

    WorkspaceWindowController* second = open(file);
    DocumentTab& tab = second->current();
    typeAtEnd(second, QStringLiteral(" Over"));
    bannerText(second);
    click(bannerButton(second, QStringLiteral("alert.overwrite")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !tab.isDirty(); }));
    EXPECT_EQ(read(file), QByteArray("Read only. Over\n"));
}

// A tab whose last save failed holds text its file does not: closing it asks, and Discard closes
// it without writing.
TEST_F(SaveFailureWindow, ClosingATabWhoseSaveFailedAsksAndDiscardLeavesTheFileAsItWas)
{
    const QByteArray original = "Protected.\n";
    const QString file = write(QStringLiteral("protected.md"), original);
    ASSERT_EQ(::chmod(QFile::encodeName(file).constData(), 0444), 0);
    WorkspaceWindowController* window = open(file);
    open(write(QStringLiteral("other.md"), "Other.\n"));
    window->selectTab(0);
    typeAtEnd(window, QStringLiteral(" Typed."));
    EXPECT_EQ(bannerText(window),
        message(QStringLiteral("error.readOnly"), { QStringLiteral("protected.md") }));
    ASSERT_TRUE(waitUntilAutosaveRan(window->current()));

    press(window, Qt::Key_W);
    auto* prompt = sheet(window);
    ASSERT_NE(prompt, nullptr);
    EXPECT_EQ(prompt->text(),
        message(QStringLiteral("alert.saveChanges.title"), { QStringLiteral("protected.md") }));
    click(alertButton(prompt, QStringLiteral("alert.discard")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return tabCount(window) == 1; }));
    EXPECT_EQ(read(file), original);
}

// A full disk: told once in the tab, naming the document and its folder, without an alert; the
// text stays in the tab and its draft, and the next save after room was made writes it.
TEST_F(SaveFailureWindow, AFullDiskIsToldOnceInTheTabAndTheNextSaveWritesWhenThereIsRoom)
{
    if (!test::PermissionSandbox::canMount())
        GTEST_SKIP() << "mounting a small disk needs root and a mount namespace of its own";
    const QString disk = path(QStringLiteral("disk"));
    ASSERT_TRUE(QDir().mkpath(disk));
    ASSERT_TRUE(test::PermissionSandbox::mountSmallDisk(disk, 64 * 1024));
    m_mounts.append(disk);
    const QByteArray original = "# Full\n\nThe disk is full.\n";
    const QString file = write(QStringLiteral("disk/full.md"), original);
    ASSERT_TRUE(test::PermissionSandbox::fill(disk));
    WorkspaceWindowController* window = open(file);
    DocumentTab& tab = window->current();

    typeAtEnd(window, QStringLiteral(" Lost?"));
    const QString noSpace
        = message(QStringLiteral("error.save.noSpace"), { QStringLiteral("full.md"), disk });
    EXPECT_EQ(bannerText(window), noSpace);
    EXPECT_EQ(window->sheet(), nullptr) << "a banner, not an alert";
    EXPECT_NE(bannerButton(window, QStringLiteral("banner.saveAs")), nullptr);
    EXPECT_EQ(read(file), original);
    EXPECT_TRUE(draftHolds(QStringLiteral("Lost?")));
    screenshot(window, QStringLiteral("save-disk-full-banner"));

    // Every retry fails the same way: nothing new is shown and typing goes on.
    typeAtEnd(window, QStringLiteral(" No."));
    ASSERT_TRUE(waitUntilAutosaveRan(tab));
    press(window, Qt::Key_S);
    ASSERT_TRUE(waitUntilAutosaveRan(tab));
    EXPECT_EQ(window->sheet(), nullptr);
    EXPECT_EQ(bannerText(window), noSpace);
    EXPECT_EQ(window->current().editorVC().markdownSnapshot()(),
        QStringLiteral("# Full\n\nThe disk is full. Lost? No.\n"));

    ASSERT_TRUE(QFile::remove(disk + QStringLiteral("/filler")));
    typeAtEnd(window, QStringLiteral(" Kept."));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !tab.isDirty(); }));
    EXPECT_EQ(read(file), QByteArray("# Full\n\nThe disk is full. Lost? No. Kept.\n"));
    EXPECT_FALSE(window->current().editorVC().isBannerShown());
}

// A folder the user may not write in, and a folder that is gone: each is said in the user's words.
// Saving the document puts it back where it was; so does Save As onto its own name from the
// deleted-file banner.
TEST_F(SaveFailureWindow, AReadOnlyFolderAndAVanishedOneAreToldAndSavingPutsTheFileBack)
{
    const QString folder = path(QStringLiteral("locked"));
    const QString file = write(QStringLiteral("locked/notes.md"), "Notes.\n");
    WorkspaceWindowController* window = open(file);
    DocumentTab& tab = window->current();
    lock(folder, QFile::ReadOwner | QFile::ExeOwner);
    if (::access(QFile::encodeName(folder).constData(), W_OK) == 0)
        GTEST_SKIP() << "this user may write in any folder";

    typeAtEnd(window, QStringLiteral(" Locked."));
    EXPECT_EQ(bannerText(window),
        message(QStringLiteral("error.save.noPermission"), { QStringLiteral("notes.md"), folder }));
    EXPECT_EQ(read(file), QByteArray("Notes.\n"));
    EXPECT_EQ(window->sheet(), nullptr);
    screenshot(window, QStringLiteral("save-folder-read-only-banner"));
    ASSERT_TRUE(
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    press(window, Qt::Key_S);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !tab.isDirty(); }));
    EXPECT_EQ(read(file), QByteArray("Notes. Locked.\n"));
    EXPECT_FALSE(window->current().editorVC().isBannerShown());

    // The folder goes, with the file in it: the typing's autosave finds it gone.
    ASSERT_TRUE(QDir(folder).removeRecursively());
    typeAtEnd(window, QStringLiteral(" Back."));
    EXPECT_EQ(bannerText(window),
        message(QStringLiteral("banner.folderDeleted"), { QStringLiteral("notes.md"), folder }));
    ASSERT_TRUE(waitUntilAutosaveRan(tab));
    EXPECT_FALSE(QFileInfo::exists(folder)) << "autosave does not bring the folder back by itself";
    screenshot(window, QStringLiteral("save-folder-gone-banner"));
    press(window, Qt::Key_S);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !tab.isDirty(); }));
    EXPECT_EQ(read(file), QByteArray("Notes. Locked. Back.\n"));
    EXPECT_FALSE(window->current().editorVC().isBannerShown());

    // Only the file goes; the banner's Save As onto its own name writes it again.
    ASSERT_TRUE(QFile::remove(file));
    typeAtEnd(window, QStringLiteral(" Again."));
    EXPECT_EQ(bannerText(window), L(QStringLiteral("banner.deleted")));
    click(bannerButton(window, QStringLiteral("banner.saveAs")));
    choose(savePanel(window), file);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !tab.isDirty(); }));
    EXPECT_EQ(read(file), QByteArray("Notes. Locked. Back. Again.\n"));
    EXPECT_FALSE(tab.hasExternalConflict);
    EXPECT_FALSE(window->current().editorVC().isBannerShown());
}

// Closing a tab whose file was deleted asks; its Save As onto the same name writes the file and
// the tab closes.
TEST_F(SaveFailureWindow, TheClosePromptsSaveAsOntoTheDeletedFilesOwnNameWritesIt)
{
    const QString file = write(QStringLiteral("gone.md"), "Gone.\n");
    WorkspaceWindowController* window = open(file);
    open(write(QStringLiteral("other.md"), "Other.\n"));
    window->selectTab(0);
    ASSERT_TRUE(takeActivation(window->window(), view(window)));
    typeAtEnd(window, QStringLiteral(" Here."));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window->current().isDirty(); }));
    ASSERT_TRUE(QFile::remove(file));
    EXPECT_EQ(bannerText(window), L(QStringLiteral("banner.deleted")));
    typeAtEnd(window, QStringLiteral(" Unsaved."));

    press(window, Qt::Key_W);
    auto* prompt = sheet(window);
    ASSERT_NE(prompt, nullptr);
    click(alertButton(prompt, QStringLiteral("banner.saveAs")));
    choose(savePanel(window), file);
    ASSERT_TRUE(QTest::qWaitFor([&] { return tabCount(window) == 1; }));
    EXPECT_EQ(read(file), QByteArray("Gone. Here. Unsaved.\n"));
}

// A file read in a guessed encoding that the typed text no longer fits: autosave does not turn it
// into UTF-8 and asks nothing while the user types; the tab says so once, with the choice. Save
// asks; the notice's Save as UTF-8 converts the file.
TEST_F(SaveFailureWindow, AGuessedEncodingTheTextNoLongerFitsIsHeldWithANoticeUntilTheUserConverts)
{
    const QByteArray original = "Caf\xE9 cr\xE8me\n";
    const QString file = write(QStringLiteral("menu.md"), original);
    WorkspaceWindowController* window = open(file);
    DocumentTab& tab = window->current();
    EXPECT_EQ(bannerText(window),
        message(QStringLiteral("notice.encodingGuessed"),
            { QStringLiteral("menu.md"), QStringLiteral("Windows-1252") }));
    // The reading is right: the user says so, and autosave may write Windows-1252 from now on.
    click(bannerButtonTitled(window,
        message(QStringLiteral("notice.saveInEncoding"), { QStringLiteral("Windows-1252") })));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window->current().editorVC().isBannerShown(); }));

    commitAtEnd(window, QString::fromUtf8("\u4e2d\u6587"));
    const QString refused
        = message(QStringLiteral("error.encodingChange"), { QStringLiteral("menu.md") });
    EXPECT_EQ(bannerText(window), refused);
    ASSERT_TRUE(waitUntilAutosaveRan(tab));
    EXPECT_EQ(window->sheet(), nullptr) << "autosave asks nothing";
    EXPECT_EQ(read(file), original);
    EXPECT_TRUE(draftHolds(QString::fromUtf8("\u4e2d\u6587")));
    screenshot(window, QStringLiteral("save-encoding-change-banner"));

    // Every autosave after more typing is refused the same way, without a word more.
    for (const QString& more : { QStringLiteral(" one"), QStringLiteral(" two") }) {
        typeAtEnd(window, more);
        ASSERT_TRUE(waitUntilAutosaveRan(tab));
        EXPECT_EQ(window->sheet(), nullptr);
        EXPECT_EQ(bannerText(window), refused);
    }
    EXPECT_EQ(read(file), original);
    EXPECT_EQ(window->current().editorVC().markdownSnapshot()(),
        QString::fromUtf8("Caf\u00e9 cr\u00e8me\u4e2d\u6587 one two\n"));

    press(window, Qt::Key_S);
    auto* question = sheet(window);
    ASSERT_NE(question, nullptr);
    EXPECT_EQ(question->text(), refused);
    screenshotWithSheet(window, QStringLiteral("save-encoding-change-question"));
    click(alertButton(question, QStringLiteral("alert.cancel")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->sheet() == nullptr; }));
    EXPECT_EQ(read(file), original);
    EXPECT_TRUE(tab.isDirty());
    EXPECT_EQ(bannerText(window), refused);

    click(bannerButton(window, QStringLiteral("alert.convertEncoding")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !tab.isDirty(); }));
    EXPECT_EQ(read(file), QString::fromUtf8("Caf\u00e9 cr\u00e8me\u4e2d\u6587 one two\n").toUtf8());
    EXPECT_FALSE(window->current().editorVC().isBannerShown());

    typeAtEnd(window, QStringLiteral(" three"));
    EXPECT_TRUE(QTest::qWaitFor([&] {
        return read(file)
            == QString::fromUtf8("Caf\u00e9 cr\u00e8me\u4e2d\u6587 one two three\n").toUtf8();
    })) << "autosave goes on in UTF-8";
}

// Paths handed over at start that cannot be opened are named in one alert, with the reason.
TEST_F(SaveFailureWindow, PathsGivenAtStartThatCannotBeOpenedAreNamedInAnAlert)
{
    const QString missing = path(QStringLiteral("missing.md"));
    const QString closed = path(QStringLiteral("closed"));
    const QString inside = write(QStringLiteral("closed/inside.md"), "Inside.\n");
    lock(closed, QFile::Permissions());
    if (QFileInfo::exists(inside))
        GTEST_SKIP() << "this user may enter any folder";

    m_delegate->didFinishLaunching({ missing, inside });
    ASSERT_EQ(m_delegate->windows().size(), 1);
    WorkspaceWindowController* shown = window();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(shown->window()));
    auto* alert = sheet(shown);
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->text(),
        message(QStringLiteral("error.cannotOpen.missing"), { missing }) + QStringLiteral("\n\n")
            + message(QStringLiteral("error.cannotOpen.noPermission"), { inside, closed }));
    shown->window()->resize(1000, 560);
    screenshotWithSheet(shown, QStringLiteral("open-paths-alert"));
    alert->button(QMessageBox::Ok)->click();
    EXPECT_TRUE(shown->tabLocations().isEmpty());
}

// A name typed into the save panel that leads into folders that do not exist: nothing is made,
// the alert names the missing folder, and the document stays with its own file.
TEST_F(SaveFailureWindow, SaveAsIntoAFolderThatDoesNotExistIsRefusedAndMakesNoFolder)
{
    const QString file = write(QStringLiteral("notes.md"), "Notes.\n");
    WorkspaceWindowController* window = open(file);
    typeAtEnd(window, QStringLiteral(" More."));
    const QString mistyped = path(QStringLiteral("mistyped"));
    press(window, Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
    choose(savePanel(window), mistyped + QStringLiteral("/deeper/copy.md"));

    auto* alert = sheet(window);
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->text(),
        message(QStringLiteral("error.save.noFolder"),
            { QStringLiteral("copy.md"), mistyped + QStringLiteral("/deeper") }));
    window->window()->resize(1000, 560);
    screenshotWithSheet(window, QStringLiteral("save-as-no-folder"));
    alert->button(QMessageBox::Ok)->click();
    EXPECT_FALSE(QFileInfo::exists(mistyped));
    ASSERT_NE(window->current().file, nullptr);
    EXPECT_EQ(window->current().file->url(), file);
    EXPECT_TRUE(QTest::qWaitFor([&] { return read(file) == "Notes. More.\n"; }));
}

// Where the save panel starts for a document without a file of its own: a recovered draft of a
// file in that file's folder; a recovered untitled draft or a new document in the user's
// documents folder, or the home folder while that folder is not there; never wherever the
// program was started.
TEST_F(SaveFailureWindow, TheSavePanelOfADocumentWithoutAFileStartsInItsFolderOrTheDocuments)
{
    const QString documents = path(QStringLiteral("Papers"));
    const QString userDirs
        = qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/user-dirs.dirs");
    const auto forgetUserDirs = qScopeGuard([&] { QFile::remove(userDirs); });
    {
        QFile dirs(userDirs);
        ASSERT_TRUE(dirs.open(QIODevice::WriteOnly));
        dirs.write("XDG_DOCUMENTS_DIR=\"" + QFile::encodeName(documents) + "\"\n");
    }
    const QString drafted = write(QStringLiteral("drafts/kept.md"), "On disk.\n");
    DraftStore::store(QUuid::createUuid(), drafted, [] { return QStringLiteral("Edited.\n"); });
    drainDrafts();
    DraftStore::store(QUuid::createUuid(), std::nullopt, [] { return QStringLiteral("Lost.\n"); });
    drainDrafts();
    UserDefaults::standard().setValue(Settings::kDidShowWelcome.key, true);
    m_delegate->didFinishLaunching({});
    ASSERT_TRUE(QTest::qWaitFor([&] { return window() && tabCount(window()) == 2; }));
    WorkspaceWindowController* shown = window();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(shown->window()));
    press(shown, Qt::Key_N);
    ASSERT_EQ(tabCount(shown), 3);
    // The drafts come back in the order the store lists them.
    const int fileDraft = shown->tabTitles().at(0).startsWith(QStringLiteral("kept.md")) ? 0 : 1;

    struct Case
    {
        const char* name;
        int tab;
        bool documentsThere;
        QString folder;
    };
    const Case cases[] = {
        { "draft of a file", fileDraft, false, path(QStringLiteral("drafts")) },
        { "new document", 2, true, documents },
        { "untitled draft", 1 - fileDraft, true, documents },
        { "new document, no documents folder", 2, false, QDir::homePath() },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.documentsThere)
            ASSERT_TRUE(QDir().mkpath(documents));
        else
            ASSERT_TRUE(QDir(documents).removeRecursively());
        press(shown, Qt::Key(Qt::Key_1 + c.tab));
        ASSERT_EQ(shown->currentIndex(), c.tab);
        press(shown, Qt::Key_S);
        QFileDialog* panel = savePanel(shown);
        ASSERT_NE(panel, nullptr);
        EXPECT_EQ(panel->directory().absolutePath(), c.folder);
        if (c.documentsThere)
            screenshotWithSheet(shown, QStringLiteral("save-panel-documents"));
        QTest::keyClick(panel, Qt::Key_Escape);
        ASSERT_TRUE(QTest::qWaitFor([&] { return shown->sheet() == nullptr; }));
    }
}

} // namespace
} // namespace wendroft
