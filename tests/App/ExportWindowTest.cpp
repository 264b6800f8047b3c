// Exporting as a user does it: File ▸ Export as PDF… or HTML… clicked in the menu bar, the file
// picked in the panel and Save clicked; what lands on the disk and what the alert says.

#include "ShellFixture.h"
#include "Support/WindowActivation.h"
#include "Workspace/TabExporter.h"

#include <QDialogButtonBox>
#include <QFileDialog>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTcpServer>
#include <QTimer>

#include <sys/stat.h>

namespace wendroft::test {
namespace {

using namespace Qt::StringLiterals;

mode_t modeOf(const QString& path)
{
    struct stat st
    {
    };
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777 : 0;
}

class ExportWindow : public ShellFixture
{
protected:
    // Opens the document in a tab of the program's window, in front, with the caret in its text.
    void open(const QString& name, const QByteArray& markdown)
    {
        const QString file = write(name, markdown);
        if (m_delegate->windows().isEmpty())
            m_delegate->didFinishLaunching({ file });
        else
            m_delegate->open(file);
        QMainWindow* main = window()->window();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(main));
        ASSERT_TRUE(QTest::qWaitFor([&] {
            return window()->current().file && !window()->current().loadRequest
                && window()->current().file->url() == file
                && window()->current().editorVC().activeTextView()->isEditable();
        }));
        ASSERT_TRUE(takeActivation(main, window()->current().editorVC().activeTextView()));
    }

    // Clicks File ▸ the item, picks the name in the panel that comes up and clicks Save,
    // replacing a file already there when the panel asks; then waits for the export to end.
    void exportAs(const char* item, const QString& name)
    {
        QMainWindow* main = window()->window();
        // The menu bar's commands go to the active window.
        ASSERT_TRUE(takeActivation(main));
        QMenuBar* bar = main->menuBar();
        QAction* file = bar->actions().value(1);
        ASSERT_NE(file, nullptr);
        ASSERT_EQ(file->text(), L(QStringLiteral("menu.file")));
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(file).center());
        QMenu* menu = file->menu();
        ASSERT_TRUE(QTest::qWaitFor([&] { return menu->isVisible(); }));
        QAction* command = nullptr;
        for (QAction* action : menu->actions()) {
            if (action->text() == L(QString::fromLatin1(item)))
                command = action;
        }
        ASSERT_NE(command, nullptr);
        QTest::mouseMove(menu, menu->actionGeometry(command).center());
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(command).center());

        QFileDialog* panel = nullptr;
        ASSERT_TRUE(QTest::qWaitFor([&] {
            panel = main->findChild<QFileDialog*>();
            return panel && panel->isVisible();
        }));
        // The name goes in as if picked; the panel's Save button is clicked.
        panel->selectFile(path(name));
        auto* buttons = panel->findChild<QDialogButtonBox*>();
        ASSERT_NE(buttons, nullptr);
        QPushButton* save = buttons->button(QDialogButtonBox::Save);
        ASSERT_NE(save, nullptr);
        ASSERT_TRUE(save->isEnabled());

        // The panel asks in a loop of its own whether to replace a file that is there.
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (box && box->isVisible() && box->button(QMessageBox::Yes))
                box->button(QMessageBox::Yes)->click();
        });
        watch.start(50);
        QTest::mouseClick(save, Qt::LeftButton);
        watch.stop();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !main->findChild<QFileDialog*>(); }));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !window()->exporter().isExporting(); }, 60000));
    }

    // The alert the window shows, closed once read.
    QString alert()
    {
        QMessageBox* box = sheet(window());
        if (!box)
            return {};
        const QString text = box->text();
        box->accept();
        return text;
    }
};

// The file that is replaced keeps its permissions, and a link stays a link to the file it names,
// which takes the export, as saving does with a document.
TEST_F(ExportWindow, ExportingOverAFileKeepsItsModeAndThroughALinkWritesTheFileLinkedTo)
{
    struct Case
    {
        const char* name;
        const char* item;
        QByteArray start;
        bool link;
    };
    const Case cases[] = {
        { "page.pdf", "menu.file.exportPDF", "%PDF-", false },
        { "page.html", "menu.file.exportHTML", "<!DOCTYPE html>", false },
        { "linked.pdf", "menu.file.exportPDF", "%PDF-", true },
        { "linked.html", "menu.file.exportHTML", "<!DOCTYPE html>", true },
    };
    open(QStringLiteral("notes.md"), "# Notes\n\nSome *text*.\n");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString chosen = path(QString::fromLatin1(c.name));
        const QString real = c.link ? write(u"elsewhere/"_s + QString::fromLatin1(c.name), "old")
                                    : write(QString::fromLatin1(c.name), "old");
        ASSERT_TRUE(QFile::setPermissions(
            real, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup));
        ASSERT_EQ(modeOf(real), mode_t(0640));
        if (c.link) {
            ASSERT_TRUE(QFile::link(real, chosen));
        }

        exportAs(c.item, QString::fromLatin1(c.name));
        EXPECT_EQ(window()->sheet(), nullptr) << "no alert";
        EXPECT_TRUE(read(real).startsWith(c.start)) << read(real).left(20).toStdString();
        EXPECT_EQ(modeOf(real), mode_t(0640));
        EXPECT_EQ(QFileInfo(chosen).isSymLink(), c.link);
        EXPECT_TRUE(QDir(QFileInfo(real).absolutePath())
                        .entryList({ u".wendroft-export-*"_s }, QDir::Files | QDir::Hidden)
                        .isEmpty());
    }
}

// A picture that cannot go into the PDF stops the export as before, and the alert says which one
// and why: a remote badge whose server does not answer, a file that is not there.
TEST_F(ExportWindow, APDFThatCannotIncludeAPictureNamesItAndWhy)
{
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const QString badge = u"http://127.0.0.1:%1/badge.svg"_s.arg(closed.serverPort());
    closed.close(); // nothing answers at that port now
    struct Case
    {
        const char* name;
        QString source;
        QString reason;
    };
    const Case cases[] = {
        { "DeadRemoteBadge", badge, L(u"export.picture.download"_s) },
        { "MissingFile", u"pictures/gone.png"_s, L(u"export.picture.missing"_s) },
    };
    int count = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString document = u"doc%1.md"_s.arg(count);
        const QString pdf = u"doc%1.pdf"_s.arg(count++);
        open(document, "# Readme\n\n![status](" + c.source.toUtf8() + ") Some text.\n");
        exportAs("menu.file.exportPDF", pdf);
        EXPECT_EQ(alert().toStdString(),
            L(u"error.exportPicture"_s, false, c.source, c.reason).toStdString());
        EXPECT_FALSE(QFile::exists(path(pdf)));
    }
}

// Whatever fails names the file the user chose, never the hidden file the export is staged in.
TEST_F(ExportWindow, AFailedExportNamesTheChosenFile)
{
    open(QStringLiteral("notes.md"), "# Notes\n");
    for (const char* item : { "menu.file.exportPDF", "menu.file.exportHTML" }) {
        SCOPED_TRACE(item);
        const QString name
            = u"missing/notes."_s + (QByteArray(item).endsWith("PDF") ? u"pdf"_s : u"html"_s);
        exportAs(item, name);
        const QString shown = alert();
        EXPECT_TRUE(shown.contains(path(name))) << shown.toStdString();
        EXPECT_FALSE(shown.contains(u".wendroft-export"_s)) << shown.toStdString();
    }
}

} // namespace
} // namespace wendroft::test
