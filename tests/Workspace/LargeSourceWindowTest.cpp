#include "App/ShellFixture.h"
#include "Navigation/SourceEditor.h"
#include "Navigation/SourceEditorTestSupport.h"
#include "Platform/Text/TextStorage.h"
#include "Workspace/TabLoader.h"

#include <QApplication>
#include <QClipboard>
#include <QTest>

#include <gtest/gtest.h>

namespace wendroft {
namespace {

// A document large enough to open in source mode, opened as the Open command does: the editor
// makes its own copy of the text on a worker. Keys typed before or after that copy arrives are
// what Ctrl+S writes, every other byte as it was read; undoing them all and saving again gives back
// the file as it was.
class LargeSourceWindow : public test::ShellFixture
{
protected:
    void typeUndoAndSave(bool copyArrivesFirst)
    {
        QByteArray original;
        for (int i = 0; original.size() <= TabLoader::kLargeTextBytes; ++i)
            original += "## Section " + QByteArray::number(i) + "\n\nText of *section* "
                + QByteArray::number(i) + " with \xC3\xA9, \xE4\xB8\xAD and \xF0\x9F\x98\x80.\n\n";
        const QString path = write(QStringLiteral("large.md"), original);
        CopyQueueHold hold;
        WorkspaceWindowController* window = openToType(path);
        ASSERT_NE(window, nullptr);
        DocumentTab& tab = window->current();
        EditorViewController& pane = tab.editorVC();
        ASSERT_TRUE(pane.isSourceMode());
        const TextStorage& storage = pane.source().textView()->textStorage();
        if (copyArrivesFirst) {
            hold.release();
            ASSERT_TRUE(test::drain(SourceEditor::copyQueue()));
            EXPECT_TRUE(storage.string().isDetached());
        }

        QWidget* view = QApplication::focusWidget();
        ASSERT_EQ(view, pane.source().textView());
        QTest::keyClicks(view, QStringLiteral("Start "));
        QTest::keyClick(view, Qt::Key_End, Qt::ControlModifier);
        QTest::keyClicks(view, QStringLiteral(" End"));
        if (!copyArrivesFirst) {
            hold.release();
            ASSERT_TRUE(test::drain(SourceEditor::copyQueue()));
        }
        QTest::keyClick(view, Qt::Key_S, Qt::ControlModifier);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !tab.isDirty() && !tab.pendingSave; }));
        EXPECT_EQ(read(path), "Start " + original + " End");

        while (pane.source().undo().canUndo())
            QTest::keyClick(view, Qt::Key_Z, Qt::ControlModifier);
        EXPECT_EQ(storage.string().toUtf8(), original);
        QTest::keyClick(view, Qt::Key_S, Qt::ControlModifier);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !tab.isDirty() && !tab.pendingSave; }));
        EXPECT_EQ(read(path), original);
    }

    void typeIntoLatin1Text(const QString& separator)
    {
        constexpr int kWidenedAtMost = 256 * 1024;
        const QString words
            = QStringLiteral("words on one long line, caf\u00e9 and na\u00efve, that never ends")
            + separator;
        QString text;
        while (text.size() <= SourceEditor::kMaximumCopyAhead)
            text += words;
        const QByteArray original = text.toUtf8();
        const QString path = write(QStringLiteral("latin1.md"), original);
        WorkspaceWindowController* window = openToType(path);
        ASSERT_NE(window, nullptr);
        DocumentTab& tab = window->current();
        EditorViewController& pane = tab.editorVC();
        ASSERT_TRUE(pane.isSourceMode());
        const TextStorage& storage = pane.source().textView()->textStorage();
        const auto narrowLength = [&] { return storage.text().characters().narrowLength(); };
        ASSERT_TRUE(QTest::qWaitFor([&] { return narrowLength() == storage.length(); }));

        QWidget* view = QApplication::focusWidget();
        ASSERT_EQ(view, pane.source().textView());
        QTest::keyClick(view, Qt::Key_End, Qt::ControlModifier);
        QTest::sendKeyEvent(QTest::Click, view, Qt::Key_Agrave, QStringLiteral("\u00e0"), {});
        QTest::keyClicks(view, QStringLiteral(" la fin"));
        for (int i = 0; i < 4; ++i)
            QTest::keyClick(view, Qt::Key_Left, Qt::ShiftModifier);
        QTest::keyClick(view, Qt::Key_C, Qt::ControlModifier);
        EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral(" fin"));
        QTest::keyClick(view, Qt::Key_Home, Qt::ControlModifier);
        QTest::keyClicks(view, QStringLiteral("D"));
        QTest::sendKeyEvent(QTest::Click, view, Qt::Key_Eacute, QStringLiteral("\u00e9"), {});
        QTest::keyClicks(view, QStringLiteral("but "));
        EXPECT_GE(narrowLength(), storage.length() - kWidenedAtMost);

        QTest::keyClick(view, Qt::Key_S, Qt::ControlModifier);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !tab.isDirty() && !tab.pendingSave; }));
        EXPECT_EQ(read(path),
            "D\xC3\xA9"
            "but "
                + original + "\xC3\xA0 la fin");
        EXPECT_GE(narrowLength(), storage.length() - kWidenedAtMost);
    }
};

// A paste longer than the pieces the editor keeps its characters in, near the end of the text and
// typed into on both sides, is saved byte for byte, and so is the text after it is undone.
TEST_F(LargeSourceWindow, ALongPasteTypedAroundIsSavedByteForByte)
{
    constexpr int kLinesUp = 50;
    QByteArray original;
    for (int i = 0; original.size() <= 2 * TabLoader::kLargeTextBytes; ++i)
        original += "Line " + QByteArray::number(i) + " with \xC3\xA9 and \xF0\x9F\x98\x80.\n";
    const QString path = write(QStringLiteral("pasted.md"), original);
    WorkspaceWindowController* window = openToType(path);
    ASSERT_NE(window, nullptr);
    DocumentTab& tab = window->current();
    EditorViewController& pane = tab.editorVC();
    ASSERT_TRUE(pane.isSourceMode());
    QWidget* view = QApplication::focusWidget();
    ASSERT_EQ(view, pane.source().textView());

    QByteArray pasted;
    for (int i = 0; pasted.size() < 300 * 1000; ++i)
        pasted += "Pasted " + QByteArray::number(i) + " \xE4\xB8\xAD\n";
    QApplication::clipboard()->setText(QString::fromUtf8(pasted));
    QTest::keyClick(view, Qt::Key_End, Qt::ControlModifier);
    for (int i = 0; i < kLinesUp; ++i)
        QTest::keyClick(view, Qt::Key_Up);
    QTest::keyClicks(view, QStringLiteral("before "));
    QTest::keyClick(view, Qt::Key_V, Qt::ControlModifier);
    QTest::keyClicks(view, QStringLiteral("after "));
    QTest::keyClick(view, Qt::Key_S, Qt::ControlModifier);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !tab.isDirty() && !tab.pendingSave; }));
    qsizetype at = original.size();
    for (int i = 0; i <= kLinesUp; ++i)
        at = original.lastIndexOf('\n', at - 1);
    QByteArray expected = original;
    expected.insert(at + 1, "before " + pasted + "after ");
    EXPECT_EQ(read(path), expected);

    while (pane.source().undo().canUndo())
        QTest::keyClick(view, Qt::Key_Z, Qt::ControlModifier);
    QTest::keyClick(view, Qt::Key_S, Qt::ControlModifier);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !tab.isDirty() && !tab.pendingSave; }));
    EXPECT_EQ(read(path), original);
}

// A text of Latin-1 letters alone, too long to keep twice, opened as the Open command does: once
// the loader lets go of it the editor keeps its characters a byte each. Keys at its end and its
// start, a selection copied and the save show and keep the text as typed, and laying it out from
// its start to its end, as one line or as many, widens only what the view shows.
TEST_F(LargeSourceWindow, ALongLatin1LineKeptAByteEachEditsAndSavesAsUsual)
{
    typeIntoLatin1Text(QStringLiteral(" "));
}

TEST_F(LargeSourceWindow, ManyLatin1LinesKeptAByteEachEditAndSaveAsUsual)
{
    typeIntoLatin1Text(QStringLiteral("\n"));
}

TEST_F(LargeSourceWindow, KeysTypedBeforeTheEditorsCopyArrivesAreSavedByteForByte)
{
    typeUndoAndSave(false);
}

TEST_F(LargeSourceWindow, KeysTypedAfterTheEditorsCopyArrivesAreSavedByteForByte)
{
    typeUndoAndSave(true);
}

} // namespace
} // namespace wendroft
