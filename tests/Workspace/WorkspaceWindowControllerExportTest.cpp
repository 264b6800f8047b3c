/*
 * Exports tabs to HTML, to PDF and to a printer, and checks the target file, the status bar and
 * the alerts after success, failure and cancellation. performExport() takes a finished target path
 * and starts at once, while exportDocument() and printDocument() put up a dialog first. The work
 * goes on after these calls return and one runs at a time, so tests wait with waitUntilExported()
 * before reading files or messages. The old target must stay whole until the new one is complete.
 */
#include "Workspace/TabClosing.h"
#include "Workspace/TabExporter.h"
#include "Workspace/TabSaver.h"
#include "Workspace/WorkspaceWindowController.h"

#include "Support/CommandResponder.h"
#include "Workspace/StatusBarView.h"

#include "WindowFixture.h"

#include <QDirIterator>
#include <QPdfDocument>
#include <QPrintDialog>
#include <QPrinter>

namespace wendroft {
namespace {

class WindowExport : public WindowFixture
{
protected:
    // The names start with a dot, so without QDir::Hidden the list would be empty even with a
    // staging file left behind.
    QStringList stagingFiles() const
    {
        return QDir(m_folder.path())
            .entryList({ QStringLiteral(".wendroft-export-*") }, QDir::Files | QDir::Hidden);
    }

    // The system's temporary folder is shared with other processes, so callers compare the list
    // before and after instead of expecting it to be empty.
    static QStringList temporaryPDFs()
    {
        return QDir::temp().entryList({ QStringLiteral("wendroft-*.pdf") }, QDir::Files);
    }

    static QString message(DocumentTab& tab) { return tab.editorVC().statusBar()->message(); }

    // Returns at once when nothing is exporting, and false if an export is still running after a
    // minute.
    bool waitUntilExported() const
    {
        return QTest::qWaitFor([&] { return !m_window->exporter().isExporting(); }, 60000);
    }
};

TEST_F(WindowExport, ExportsReplaceTheTargetAtTheEndAndReportInTheStatusBar)
{
    struct Case
    {
        const char* name;
        TabExporter::Kind kind;
        QByteArray start;
    };
    const Case cases[] = {
        { "page.html", TabExporter::Kind::Html, "<!DOCTYPE html>" },
        { "page.pdf", TabExporter::Kind::Pdf, "%PDF-" },
    };
    DocumentTab& tab = open(write(QStringLiteral("notes.md"), "# Notes\n\nSome *text*.\n"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The target already holds "old", so finding the format's opening bytes there shows that
        // it was replaced.
        const QString target = write(QString::fromLatin1(c.name), "old");
        m_window->exporter().performExport(c.kind, tab, target);
        EXPECT_TRUE(m_window->exporter().isExporting());
        EXPECT_EQ(message(tab), L(QStringLiteral("export.working")));
        ASSERT_TRUE(waitUntilExported());
        EXPECT_TRUE(read(target).startsWith(c.start));
        EXPECT_EQ(
            message(tab), L(QStringLiteral("export.done"), false, QString::fromLatin1(c.name)));
        EXPECT_TRUE(stagingFiles().isEmpty());
    }
}

TEST_F(WindowExport, ACancelledExportLeavesTheOldFileAndNoStagingFile)
{
    DocumentTab& tab = open(write(QStringLiteral("notes.md"), "# Notes\n"));
    const QString target = write(QStringLiteral("notes.pdf"), "old");
    m_window->exporter().performExport(TabExporter::Kind::Pdf, tab, target);
    // Commands while it runs are ignored.
    m_window->exporter().exportDocument(TabExporter::Kind::Html);
    m_window->exporter().printDocument();
    // Had either command been accepted, its dialog would be the window's sheet now.
    EXPECT_EQ(m_window->sheet(), nullptr);
    m_window->exporter().cancelExport();
    ASSERT_TRUE(waitUntilExported());
    EXPECT_EQ(read(target), QByteArray("old"));
    EXPECT_TRUE(stagingFiles().isEmpty());
    EXPECT_EQ(message(tab), L(QStringLiteral("export.cancelled")));
    EXPECT_EQ(m_window->sheet(), nullptr) << "a cancellation raises no alert";
    m_window->exporter().cancelExport(); // nothing runs: nothing happens
}

TEST_F(WindowExport, AFailedExportAlertsUnlessASheetIsUp)
{
    DocumentTab& tab = open(write(QStringLiteral("notes.md"), "# Notes\n"));
    // The folder does not exist, so the export has nowhere to write and must fail.
    const QString nowhere = m_folder.filePath(QStringLiteral("missing/notes.html"));
    m_window->exporter().performExport(TabExporter::Kind::Html, tab, nowhere);
    ASSERT_TRUE(waitUntilExported());
    EXPECT_EQ(message(tab), L(QStringLiteral("export.failed")));
    auto* alert = sheet<QMessageBox>();
    ASSERT_NE(alert, nullptr);

    // With that alert still up, the next failure only reports in the status bar.
    tab.editorVC().statusBar()->setMessage(QString());
    m_window->exporter().performExport(TabExporter::Kind::Html, tab, nowhere);
    ASSERT_TRUE(waitUntilExported());
    EXPECT_EQ(message(tab), L(QStringLiteral("export.failed")));
    EXPECT_EQ(m_window->sheet(), alert);
}

TEST_F(WindowExport, AnExportReportsToItsOwnTabAndFinishesWhenThatTabIsClosed)
{
    DocumentTab& first = open(write(QStringLiteral("a.md"), "# A\n"));
    const QString target = m_folder.filePath(QStringLiteral("a.html"));
    m_window->exporter().performExport(TabExporter::Kind::Html, first, target);
    // Opening this tab makes it current while the first one is still exporting, so a report sent
    // to the current tab would show up in the wrong place.
    DocumentTab& second = open(write(QStringLiteral("b.md"), "# B\n"));
    ASSERT_TRUE(waitUntilExported());
    EXPECT_EQ(message(first), L(QStringLiteral("export.done"), false, QStringLiteral("a.html")));
    EXPECT_NE(message(second), message(first));

    const QString again = m_folder.filePath(QStringLiteral("a2.html"));
    m_window->exporter().performExport(TabExporter::Kind::Html, first, again);
    // After this the test no longer touches the first tab and judges the export by its file alone.
    m_window->tabClosing().remove(first);
    ASSERT_TRUE(waitUntilExported());
    EXPECT_TRUE(read(again).startsWith("<!DOCTYPE html>"));
}

TEST_F(WindowExport, ThePanelProposesTheFirstHeadingCleanedAsTheName)
{
    m_window->showUntitled(QStringLiteral("# Notes: a/b\n"), DocumentWindow::TabChoice::Append);
    m_window->exporter().exportDocument(TabExporter::Kind::Pdf);
    auto* panel = sheet<QFileDialog>();
    ASSERT_NE(panel, nullptr);
    // The heading "Notes: a/b" loses its colon and slash but keeps the space, which gives "Notes
    // ab.pdf".
    EXPECT_EQ(
        QFileInfo(panel->selectedFiles().value(0)).fileName(), QStringLiteral("Notes ab.pdf"));
    static_cast<QDialog*>(panel)->done(QDialog::Rejected);
    EXPECT_FALSE(m_window->exporter().isExporting());
    EXPECT_TRUE(message(m_window->current()).isEmpty()) << "a cancelled panel shows nothing";
}

// The printer is asked for first; the pages are then drawn onto it as text, like the exported
// PDF, and no temporary file is left behind.
TEST_F(WindowExport, PrintingDrawsEveryPageOntoTheChosenPrinterAsText)
{
    open(write(QStringLiteral("notes.md"), "# Notes\n\nText of 中文 notes.\n"));
    const QStringList before = temporaryPDFs();
    const QString printed = m_folder.filePath(QStringLiteral("printed.pdf"));
    // The cancelled round comes first, while the output file does not exist yet, so its absence
    // afterwards is a real check.
    for (const bool accept : { false, true }) {
        SCOPED_TRACE(accept ? "Printed" : "Cancelled");
        m_window->exporter().printDocument();
        auto* dialog = sheet<QPrintDialog>();
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->printer()->docName(), QStringLiteral("notes"));
        // Redirected to a file after the dialog has appeared and before it is accepted, so no real
        // printer is needed.
        dialog->printer()->setOutputFormat(QPrinter::PdfFormat);
        dialog->printer()->setOutputFileName(printed);
        dialog->done(accept ? QDialog::Accepted : QDialog::Rejected);
        // Checked right after the dialog ends: accepting starts the job at once, and cancelling
        // starts none.
        EXPECT_EQ(m_window->exporter().isExporting(), accept);
        ASSERT_TRUE(waitUntilExported());
        EXPECT_EQ(temporaryPDFs(), before);
        EXPECT_EQ(m_window->sheet(), nullptr) << "no alert";
        EXPECT_EQ(QFile::exists(printed), accept);
    }
    QPdfDocument document;
    ASSERT_EQ(document.load(printed), QPdfDocument::Error::None);
    EXPECT_EQ(document.pageCount(), 1);
    // Text can be extracted only if the page was drawn as characters and not as a picture.
    // simplified() turns the line break between heading and paragraph into one space.
    const QString text = document.getAllText(0).text().simplified();
    EXPECT_TRUE(text.contains(QStringLiteral("Notes Text of 中文 notes."))) << text.toStdString();
}

TEST_F(WindowExport, MenuItemsAreValidatedAgainstTheSheetAndTheTabs)
{
    struct Case
    {
        CommandName action;
        bool withSheet;
        bool exporting;
        bool enabled;
    };
    // A sheet turns off opening and closing tabs but not saving, and Cancel Export depends on a
    // running export alone, with or without a sheet.
    const Case cases[] = {
        { CommandName::SelectNextTab, false, false, false }, // one tab
        { CommandName::NewTab, true, false, false },
        { CommandName::CloseCurrentTab, true, false, false },
        { CommandName::CancelExport, true, false, false },
        { CommandName::CancelExport, true, true, true },
        { CommandName::CancelExport, false, false, false },
        { CommandName::CancelExport, false, true, true },
        { CommandName::SaveDocument, true, false, true },
        { CommandName::RevealInFinder, false, false, false }, // untitled
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(CommandNames::selector(c.action)) + (c.withSheet ? " sheet" : "")
            + (c.exporting ? " exporting" : ""));
        if (c.exporting)
            m_window->exporter().performExport(TabExporter::Kind::Pdf, m_window->current(),
                m_folder.filePath(QStringLiteral("x.pdf")));
        // Called just to put up a sheet; the reply is ignored.
        if (c.withSheet)
            m_window->saver().askToSaveForAssets(m_window->current(), [](bool) {});
        const std::optional<CommandState> state = m_window->validateCommand({ c.action, 0, {} });
        // An empty result would mean that the window does not answer for the command at all, which
        // is different from a disabled one.
        ASSERT_TRUE(state);
        EXPECT_EQ(state->enabled, c.enabled);
        // All cases share one window, so the sheet is dismissed and the export cancelled and
        // waited for; otherwise the next case would not start idle.
        if (QDialog* dialog = m_window->sheet())
            dialog->done(QDialog::Rejected);
        m_window->exporter().cancelExport();
        ASSERT_TRUE(waitUntilExported());
    }
}

} // namespace
} // namespace wendroft
