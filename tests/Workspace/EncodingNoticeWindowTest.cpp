#include "Workspace/TabSaver.h"
#include "Workspace/WorkspaceWindowController.h"

#include "App/ShellFixture.h"
#include "Support/Dispatch.h"
#include "Support/Localization.h"
#include "Support/TestOutput.h"
#include "Support/UserDefaults.h"
#include "Support/WindowActivation.h"
#include "Workspace/DocumentTab.h"
#include "Workspace/EditorViewController.h"
#include "Workspace/NoticeBanner.h"

#include <QApplication>
#include <QClipboard>
#include <QMainWindow>
#include <QMessageBox>
#include <QPushButton>
#include <QStringEncoder>
#include <QTest>

#include <gtest/gtest.h>

namespace wendroft {
namespace {

// Files whose reading is in doubt, opened in the real program's window and driven by keys and the
// mouse: what stays on disk, what the tab says, and what its button does.
class EncodingNotice : public test::ShellFixture
{
protected:
    WorkspaceWindowController* open(const QString& file)
    {
        return openToType(file, QSize(1000, 560));
    }

    // Typed at the very end of the document, after Ctrl+End.
    static void typeAtEnd(WorkspaceWindowController* window, const QString& text)
    {
        // Back in the text, as after a click into it.
        ASSERT_TRUE(
            takeActivation(window->window(), window->current().editorVC().activeTextView()));
        QWidget* focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr);
        QTest::keyClick(focus, Qt::Key_End, Qt::ControlModifier);
        QTest::keyClicks(focus, text);
    }

    // Waits until the autosave that the typing started has had its turn.
    static void waitPastAutosave(DocumentTab& tab)
    {
        ASSERT_TRUE(QTest::qWaitFor([&] { return !tab.autosaveTimer.isActive(); }, 10000));
        TabSaver::fileQueue().drain();
        QCoreApplication::processEvents();
    }

    static QPushButton* bannerButton(DocumentTab& tab, const QString& title)
    {
        for (QPushButton* button : tab.editorVC().banner()->buttons()) {
            if (button->text() == title)
                return button;
        }
        return nullptr;
    }

    static void screenshot(WorkspaceWindowController* window, const QString& name)
    {
        QCoreApplication::processEvents();
        EXPECT_TRUE(wendroft::test::savePictureToLookAt(window->window()->grab(), name));
    }
};

QByteArray utf16le(const QString& text)
{
    QStringEncoder encoder(QStringEncoder::Utf16LE);
    return encoder(text);
}

// A UTF-16 file without a mark is read as UTF-16 (not as text full of NULs), and since that is a
// guess, typing does not write it until the user says so with the notice's button; from then on
// autosave writes it, in UTF-16 still.
TEST_F(EncodingNotice, AUtf16FileWithoutAMarkIsHeldUntilTheUserSavesItInThatEncoding)
{
    const QByteArray original = utf16le(QStringLiteral("# Notes\n\nFirst line\n"));
    const QString file = write(QStringLiteral("notes.md"), original);
    WorkspaceWindowController* window = open(file);
    ASSERT_NE(window, nullptr);
    DocumentTab& tab = window->current();
    EXPECT_EQ(currentText(window), QStringLiteral("# Notes\n\nFirst line\n"));
    ASSERT_TRUE(tab.editorVC().isBannerShown());
    EXPECT_EQ(tab.editorVC().banner()->message(),
        L(QStringLiteral("notice.encodingGuessed"), false,
            { QStringLiteral("notes.md"), QStringLiteral("UTF-16 LE") }));

    typeAtEnd(window, QStringLiteral(" typed"));
    waitPastAutosave(tab);
    EXPECT_EQ(read(file), original) << "autosave held the guessed file";
    EXPECT_TRUE(tab.isDirty());
    EXPECT_TRUE(tab.editorVC().isBannerShown());
    screenshot(window, QStringLiteral("encoding-notice-utf16.png"));

    QPushButton* save = bannerButton(
        tab, L(QStringLiteral("notice.saveInEncoding"), false, QStringLiteral("UTF-16 LE")));
    ASSERT_NE(save, nullptr);
    QTest::mouseClick(save, Qt::LeftButton, {}, save->rect().center());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !tab.isDirty() && !tab.pendingSave; }));
    EXPECT_EQ(read(file), utf16le(QStringLiteral("# Notes\n\nFirst line typed\n")));
    EXPECT_FALSE(tab.editorVC().isBannerShown());

    typeAtEnd(window, QStringLiteral(" again"));
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            return read(file) == utf16le(QStringLiteral("# Notes\n\nFirst line typed again\n"));
        },
        10000))
        << "autosave goes on once the user agreed";
}

// Bytes that hold NULs, or that no encoding reads, open with a notice saying so and are not
// autosaved; closing asks instead of saving silently, and Ctrl+S is the user's yes. What the user
// did not touch keeps its bytes.
TEST_F(EncodingNotice, NulHoldingAndUndecodableFilesOpenWithANoticeAndAreWrittenOnlyWhenAsked)
{
    struct Case
    {
        const char* name;
        QByteArray bytes;
        const char* notice;
        QByteArray saved;
    };
    const Case cases[] = {
        { "nul.md", QByteArray("Data\0here\n\nEnd\n", 15), "notice.nulCharacters",
            QByteArray("Data\0here\n\nEnd typed\n", 21) },
        { "unreadable.md", "\x81\x81\x81 caf\xE9\n", "notice.encodingUnknown",
            "\x81\x81\x81 caf\xE9 typed\n" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString name = QString::fromLatin1(c.name);
        const QString file = write(name, c.bytes);
        WorkspaceWindowController* window = open(file);
        ASSERT_NE(window, nullptr);
        DocumentTab& tab = window->current();
        ASSERT_TRUE(tab.editorVC().isBannerShown());
        EXPECT_EQ(
            tab.editorVC().banner()->message(), L(QString::fromLatin1(c.notice), false, name));
        EXPECT_NE(bannerButton(tab, L(QStringLiteral("notice.saveAnyway"))), nullptr);

        typeAtEnd(window, QStringLiteral(" typed"));
        waitPastAutosave(tab);
        EXPECT_EQ(read(file), c.bytes);
        screenshot(window, QStringLiteral("encoding-notice-") + name + QStringLiteral(".png"));

        ASSERT_TRUE(takeActivation(window->window()));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_W, Qt::ControlModifier);
        QMessageBox* prompt = sheet(window);
        ASSERT_NE(prompt, nullptr) << "closing asks instead of saving the held file";
        answer(prompt, QStringLiteral("alert.cancel"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !prompt->isVisible(); }));
        EXPECT_EQ(read(file), c.bytes);

        ASSERT_TRUE(takeActivation(window->window()));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_S, Qt::ControlModifier);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !tab.isDirty() && !tab.pendingSave; }));
        EXPECT_EQ(read(file), c.saved);
        EXPECT_FALSE(tab.editorVC().isBannerShown());
    }
}

// A NUL that comes in later, pasted into a file that was read clean, is written by autosave like
// any text; the file now holds a NUL, so the next change waits for the user as with a file that
// was read with one.
TEST_F(EncodingNotice, ANulPastedIntoACleanFileHoldsAutosaveOnceItIsWritten)
{
    const QString file = write(QStringLiteral("clean.md"), "Clean\n");
    WorkspaceWindowController* window = open(file);
    ASSERT_NE(window, nullptr);
    DocumentTab& tab = window->current();
    EXPECT_FALSE(tab.editorVC().isBannerShown());
    ASSERT_TRUE(takeActivation(window->window(), tab.editorVC().activeTextView()));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Slash, Qt::ControlModifier);
    ASSERT_TRUE(QTest::qWaitFor([&] {
        return tab.editorVC().isSourceMode()
            && QApplication::focusWidget() == tab.editorVC().activeTextView();
    }));

    QApplication::clipboard()->setText(QStringView(u"A\0B", 3).toString());
    typeAtEnd(window, QString());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_V, Qt::ControlModifier);
    waitPastAutosave(tab);
    const QByteArray pasted("Clean\nA\0B", 9);
    EXPECT_EQ(read(file), pasted);
    EXPECT_FALSE(tab.editorVC().isBannerShown());

    typeAtEnd(window, QStringLiteral(" typed"));
    waitPastAutosave(tab);
    EXPECT_EQ(read(file), pasted);
    ASSERT_TRUE(tab.editorVC().isBannerShown());
    EXPECT_EQ(tab.editorVC().banner()->message(),
        L(QStringLiteral("notice.nulCharacters"), false, QStringLiteral("clean.md")));
}

} // namespace
} // namespace wendroft
