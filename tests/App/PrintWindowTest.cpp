// Printing as a user does it: Ctrl+P in the editor, a file chosen in the print dialog by keys and
// the Print button clicked; the pages reach the printer as text, not as pictures.

#include "ShellFixture.h"
#include "Support/WindowActivation.h"
#include "Workspace/TabExporter.h"

#include <QApplication>
#include <QCompleter>
#include <QDialogButtonBox>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPdfDocument>
#include <QPrintDialog>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTimer>

namespace wendroft::test {
namespace {

class PrintWindow : public ShellFixture
{
protected:
    QPrintDialog* pressCtrlP(QWidget* target)
    {
        QTest::keyClick(target, Qt::Key_P, Qt::ControlModifier);
        QPrintDialog* dialog = nullptr;
        EXPECT_TRUE(QTest::qWaitFor([&] {
            dialog = window()->window()->findChild<QPrintDialog*>();
            return dialog && dialog->isVisible();
        }));
        return dialog;
    }

    static QPushButton* button(QDialog* dialog, QDialogButtonBox::ButtonRole role)
    {
        auto* box = dialog->findChild<QDialogButtonBox*>();
        for (QAbstractButton* candidate : box ? box->buttons() : QList<QAbstractButton*>()) {
            if (box->buttonRole(candidate) == role)
                return qobject_cast<QPushButton*>(candidate);
        }
        return nullptr;
    }

    // Types the folder first and lets the name completion list it: a listing that arrives while
    // the name is typed brings up a list late, and a highlighted entry replaces the typed name.
    // Types the name over the field's text. The dialog may still fill the field in while the
    // test types, so a user who sees a mixed name types it again; a few times at most.
    static void typeFileName(QLineEdit* file, const QString& name)
    {
        const QString folder = QFileInfo(name).absolutePath();
        auto* listing = file->completer()
            ? qobject_cast<QFileSystemModel*>(file->completer()->model())
            : nullptr;
        for (int attempt = 0; attempt < 3 && file->text() != name; ++attempt) {
            QTest::mouseClick(file, Qt::LeftButton);
            QTest::keyClick(file, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClick(file, Qt::Key_Backspace);
            if (listing && listing->rowCount(listing->index(folder)) == 0) {
                QSignalSpy listed(listing, &QFileSystemModel::directoryLoaded);
                QTest::keyClicks(file, folder + QLatin1Char('/'));
                listed.wait(10000);
            } else {
                QTest::keyClicks(file, folder + QLatin1Char('/'));
            }
            QTest::keyClicks(file, QFileInfo(name).fileName());
        }
    }

    // Clicks a button whose click may open a message box in a loop of its own: the box is
    // answered and its text returned, where the test would otherwise wait on it for ever.
    static QString clickAnsweringMessages(QAbstractButton* target)
    {
        QString message;
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (box && box->isVisible()) {
                message = box->text();
                box->reject();
            }
        });
        watch.start(50);
        QTest::mouseClick(target, Qt::LeftButton);
        return message;
    }

    bool printDialogGone() const
    {
        return QTest::qWaitFor([&] {
            auto* dialog = window()->window()->findChild<QPrintDialog*>();
            return !dialog || !dialog->isVisible();
        });
    }
};

TEST_F(PrintWindow, CtrlPPrintsThePagesAsTextToTheFileChosenInTheDialog)
{
    m_delegate->didFinishLaunching(
        { write(QStringLiteral("notes.md"), "# Notes\n\nText of 中文 notes.\n") });
    QMainWindow* main = window()->window();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(main));
    TextView* view = editor(window(), 0);
    ASSERT_TRUE(takeActivation(main, view));
    const QString printed = path(QStringLiteral("printed.pdf"));

    // Cancelled first: nothing is printed and the keys go back to the text.
    QPrintDialog* dialog = pressCtrlP(view);
    ASSERT_NE(dialog, nullptr);
    QTest::mouseClick(button(dialog, QDialogButtonBox::RejectRole), Qt::LeftButton);
    ASSERT_TRUE(printDialogGone());
    EXPECT_FALSE(window()->exporter().isExporting());
    EXPECT_FALSE(QFile::exists(printed));

    dialog = pressCtrlP(view);
    ASSERT_NE(dialog, nullptr);
    auto* file = dialog->findChild<QLineEdit*>(QStringLiteral("filename"));
    ASSERT_NE(file, nullptr) << "printing to a file is offered";
    ASSERT_TRUE(file->isVisible());
    typeFileName(file, printed);
    // The file name's completion list would take the click meant for Print.
    ASSERT_TRUE(QTest::qWaitFor([] { return QApplication::activePopupWidget() == nullptr; }));
    ASSERT_EQ(file->text().toStdString(), printed.toStdString());
    EXPECT_TRUE(main->screen()->grabWindow(0).save(QStringLiteral("print-dialog.png")));
    EXPECT_EQ(
        clickAnsweringMessages(button(dialog, QDialogButtonBox::AcceptRole)).toStdString(), "")
        << "the dialog took the file name without a question";
    ASSERT_TRUE(printDialogGone());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window()->exporter().isExporting(); }, 60000));

    QPdfDocument document;
    ASSERT_EQ(document.load(printed), QPdfDocument::Error::None);
    EXPECT_EQ(document.pageCount(), 1);
    EXPECT_TRUE(document.getAllText(0).text().simplified().contains(
        QStringLiteral("Notes Text of 中文 notes.")))
        << "the page holds text";
    EXPECT_LT(QFileInfo(printed).size(), 200 * 1024) << "not a picture of the page";
}

} // namespace
} // namespace wendroft::test
