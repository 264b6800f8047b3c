/*
 * Turns a tab's Markdown into an HTML page, a PDF or printed pages in coroutines that start on the
 * main thread and hand work to the export queue. An export is rendered into a staging file, given
 * the attributes of the file it replaces and renamed over it, so a failure before the rename
 * leaves the old file whole. m_task holds the token of the running work: a new export or print
 * starts while it is empty, and the finishing callback empties it again.
 */
#include "Workspace/TabExporter.h"

#include "Document/Export/DocumentExport.h"
#include "Document/Export/HTMLExport.h"
#include "Document/Export/PDFExport.h"
#include "Document/FileAttributes.h"
#include "Document/FileSystem.h"
#include "Support/Localization.h"
#include "Support/NativePath.h"
#include "Support/WorkCancellation.h"
#include "Workspace/DocumentTab.h"
#include "Workspace/EditorViewController.h"
#include "Workspace/StatusBarView.h"
#include "Workspace/WindowHost.h"

#include <QCoro/QCoroFuture>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QMainWindow>
#include <QPrintDialog>
#include <QPrinter>
#include <QSaveFile>

#include <cerrno>
#include <cstdio>

#include <fcntl.h>
#include <unistd.h>

namespace wendroft {
namespace {

using ExportResult = std::expected<void, DocumentExportError>;
using ExportFinished = std::function<void(ExportResult)>;

constexpr double kDoneMessageSeconds = 6;
constexpr double kCancelledMessageSeconds = 4;

// What an export or print takes from its tab when the command runs.
struct ExportRequest
{
    TabExporter::Kind kind = TabExporter::Kind::Pdf;
    // Run on the export queue by render and runPrint, not when the request is put together.
    std::function<QString()> snapshot;
    QString title;
    std::optional<QUrl> baseURL;
    // The same token as the exporter's m_task, which is how cancelExport reaches the running
    // coroutine.
    std::shared_ptr<WorkCancellation> cancellation;
};

ExportResult writePage(const QString& path, const QString& page)
{
    QSaveFile file(path);
    // The chain stops at the first step that fails, so errorString tells of that step.
    if (!file.open(QIODevice::WriteOnly) || file.write(page.toUtf8()) < 0 || !file.commit())
        return std::unexpected(DocumentExportError::fileSystem(path, file.errorString()));
    return {};
}

// The staged export takes what the file it replaces is besides its bytes (owner, mode, extended
// attributes, ACL), as a saved document does; a new file keeps the mode it was made with.
ExportResult takeAttributes(
    const QString& staging, const QString& target, const QString& destination)
{
    const auto attributes = FileAttributes::of(target);
    // A first export has no file to take attributes from, which is no failure. Any other error
    // ends the export before the rename, so the old file is not replaced by one with a different
    // owner or mode.
    if (!attributes && attributes.error().code == ENOENT)
        return {};
    if (!attributes)
        return std::unexpected(
            DocumentExportError::fileSystem(destination, attributes.error().message()));
    const int fd = ::open(NativePath::encode(staging).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::unexpected(
            DocumentExportError::fileSystem(destination, SystemError { errno, staging }.message()));
    // The result is looked at after the descriptor is closed, so neither outcome leaks it.
    const auto applied = attributes->applyTo(fd, staging);
    ::close(fd);
    if (!applied)
        return std::unexpected(
            DocumentExportError::fileSystem(destination, applied.error().message()));
    return {};
}

// rename(2) replaces the file at the target atomically, or puts the staging file there. The
// target is the file a link at the destination points to; errors name the destination.
ExportResult moveIntoPlace(
    const QString& staging, const QString& target, const QString& destination)
{
    // Done before the rename, so the export never stands at the target with the wrong mode, and a
    // failure here leaves the target untouched.
    if (ExportResult taken = takeAttributes(staging, target, destination); !taken)
        return taken;
    if (std::rename(NativePath::encode(staging).constData(), NativePath::encode(target).constData())
        != 0)
        return std::unexpected(DocumentExportError::fileSystem(
            destination, SystemError { errno, destination }.message()));
    return {};
}

// The hidden staging file is this program's business: what went wrong with it names the file the
// user chose.
ExportResult naming(const QString& destination, const QString& staging, ExportResult result)
{
    // A cancellation, or an error that names another path, passes through unchanged.
    if (!result && result.error().code == DocumentExportError::Code::FileSystem
        && result.error().path == staging)
        return std::unexpected(DocumentExportError::fileSystem(destination, result.error().detail));
    return result;
}

ExportResult cancelledOr(const ExportRequest& request, ExportResult result)
{
    // A cancel that arrives during the last step turns its success into a cancellation, so
    // runExport skips the move. A failure keeps its own error.
    if (result && request.cancellation->isCancelled())
        return std::unexpected(DocumentExportError::cancelled());
    return result;
}

// Renders the document into path: the Markdown on the export queue, then the page or the PDF.
QCoro::Task<ExportResult> render(ExportRequest request, QString path)
{
    const QString markdown = co_await DocumentExport::onQueue<QString>(request.snapshot);
    // Cancellation is noticed between steps: this check spares the layout when the cancel came
    // while the Markdown was being made.
    if (request.cancellation->isCancelled())
        co_return std::unexpected(DocumentExportError::cancelled());
    if (request.kind == TabExporter::Kind::Pdf) {
        // The PDF is written straight to path, while the HTML below comes back as text and needs a
        // write of its own.
        const ExportResult written = co_await PDFExport::write(
            markdown, request.title, request.baseURL, path, request.cancellation);
        co_return cancelledOr(request, written);
    }
    const std::expected<QString, DocumentExportError> page = co_await HTMLExport::document(
        markdown, request.title, request.baseURL, request.cancellation);
    if (!page)
        co_return std::unexpected(page.error());
    std::function<ExportResult()> pageWrite
        = [path, text = *page] { return writePage(path, text); };
    const ExportResult written = co_await DocumentExport::onQueue<ExportResult>(pageWrite);
    co_return cancelledOr(request, written);
}

// Once the move has started the export completes, whatever is cancelled meanwhile. An export onto
// a symbolic link writes the file it points to, staged beside that file.
QCoro::Task<> runExport(ExportRequest request, QString destination, ExportFinished finished)
{
    const QString target = FileSystem::resolveSymlinks(destination);
    // Staged beside the resolved target because rename cannot cross file systems and would replace
    // a link itself, not the file it points to.
    const QString staging = DocumentExport::stagingPath(target);
    ExportResult rendered = co_await render(request, staging);
    ExportResult result = naming(destination, staging, std::move(rendered));
    if (result) {
        std::function<ExportResult()> move = [staging, target, destination] {
            return moveIntoPlace(staging, target, destination);
        };
        result = co_await DocumentExport::onQueue<ExportResult>(move);
    }
    // Clears what a failed or cancelled export left behind. After a successful rename nothing has
    // this name any more, and the call does nothing.
    QFile::remove(staging);
    finished(result);
}

QCoro::Task<> runPrint(
    ExportRequest request, std::shared_ptr<QPrinter> printer, ExportFinished finished)
{
    const QString markdown = co_await DocumentExport::onQueue<QString>(request.snapshot);
    // A cancel during the snapshot means the printer is never drawn to. The coroutine holds the
    // shared printer, so it outlives the dialog and the slot that started the print.
    ExportResult result = request.cancellation->isCancelled()
        ? std::unexpected(DocumentExportError::cancelled())
        : co_await PDFExport::print(markdown, request.baseURL, printer, request.cancellation);
    finished(result);
}

} // namespace

TabExporter::TabExporter(WindowHost& host)
    : m_host(host)
{ }

void TabExporter::exportDocument(Kind kind)
{
    // Refuses while work is running, another sheet is up or the current tab still waits for its
    // text.
    if (m_task || m_host.sheet() || m_host.current().needsLoad())
        return;
    DocumentTab& tab = m_host.current();
    auto* panel = new QFileDialog(m_host.window());
    panel->setAcceptMode(QFileDialog::AcceptSave);
    panel->setFileMode(QFileDialog::AnyFile);
    const QString suffix = kind == Kind::Html ? QStringLiteral("html") : QStringLiteral("pdf");
    panel->setNameFilter(
        kind == Kind::Html ? QStringLiteral("HTML (*.html)") : QStringLiteral("PDF (*.pdf)"));
    panel->setDefaultSuffix(suffix);
    // The panel starts in the folder of the tab's file, else in the workspace root, else wherever
    // the dialog opens by default.
    if (tab.file)
        panel->setDirectory(QFileInfo(tab.file->url()).absolutePath());
    else if (const std::optional<QString> root = m_host.workspaceRoot())
        panel->setDirectory(*root);
    // A title of Notes exported as Kind::Pdf proposes Notes.pdf.
    panel->selectFile(m_host.documentTitle(tab) + u'.' + suffix);
    m_host.presentSheet(panel);
    // The tab is held weakly, so if it is gone when the panel closes nothing is exported. With
    // this as the context object, the connection ends with the exporter.
    connect(panel, &QFileDialog::finished, this,
        [this, panel, kind, weak = std::weak_ptr(m_host.shared(tab))](int result) {
            const std::shared_ptr<DocumentTab> tab = weak.lock();
            const QStringList files = panel->selectedFiles();
            if (tab && result == QDialog::Accepted && !files.isEmpty())
                performExport(kind, *tab, files.front());
        });
}

void TabExporter::performExport(Kind kind, DocumentTab& tab, const QString& destination)
{
    // Asked again here, as this method can be called without the panel and other work may have
    // begun while the panel was open.
    if (m_task)
        return;
    EditorViewController& pane = tab.editorVC();
    const auto token = std::make_shared<WorkCancellation>();
    ExportRequest request { kind, pane.markdownSnapshot(), m_host.documentTitle(tab),
        pane.editor().baseURL(), token };
    pane.statusBar()->setMessage(L(QStringLiteral("export.working")));
    // Stored before the coroutine starts, since its callback compares m_task with this token to
    // empty it. A token stored afterwards could stay behind and block later exports.
    m_task = token;
    ExportFinished finished = [self = QPointer(this), weak = std::weak_ptr(m_host.shared(tab)),
                                  token, destination](const ExportResult& result) {
        const std::shared_ptr<DocumentTab> tab = weak.lock();
        // The pane may have been given up while the export ran. The message is then dropped, but a
        // failure still reaches the user through the host.
        StatusBarView* bar
            = tab && tab->residentEditor ? tab->residentEditor->statusBar() : nullptr;
        if (result) {
            if (bar)
                bar->setMessage(
                    L(QStringLiteral("export.done"), false, FileSystem::fileName(destination)),
                    kDoneMessageSeconds);
        } else if (result.error().code == DocumentExportError::Code::Cancelled) {
            if (bar)
                bar->setMessage(L(QStringLiteral("export.cancelled")), kCancelledMessageSeconds);
        } else {
            if (bar)
                bar->setMessage(L(QStringLiteral("export.failed")), kDoneMessageSeconds);
            if (self)
                self->m_host.showError(result.error().toString());
        }
        if (self && self->m_task == token)
            self->m_task.reset();
    };
    // The task is not awaited: a QCoro task starts at once and its frame lives until it finishes.
    // The arguments are therefore passed by value, as references into this method would dangle.
    runExport(std::move(request), destination, std::move(finished));
}

// The printer is chosen first; the pages are then laid out as for the PDF and drawn onto it.
void TabExporter::printDocument()
{
    if (m_task || m_host.sheet() || m_host.current().needsLoad())
        return;
    DocumentTab& tab = m_host.current();
    const QString title = m_host.documentTitle(tab);
    // The dialog has a bare pointer to the printer, and the shared pointer captured by the slot
    // below keeps it alive meanwhile.
    auto printer = std::make_shared<QPrinter>(QPrinter::HighResolution);
    printer->setDocName(title);
    auto* dialog = new QPrintDialog(printer.get(), m_host.window());
    m_host.presentSheet(dialog);
    connect(dialog, &QDialog::finished, this,
        [this, printer, title, weak = std::weak_ptr(m_host.shared(tab))](int answer) {
            const std::shared_ptr<DocumentTab> tab = weak.lock();
            if (answer != QDialog::Accepted || !tab || m_task)
                return;
            // The text is taken after the dialog is accepted, the title when it was opened.
            EditorViewController& pane = tab->editorVC();
            const auto token = std::make_shared<WorkCancellation>();
            // The kind and title just fill the request, as runPrint reads neither. The title
            // reaches the printer as its document name.
            ExportRequest request { Kind::Pdf, pane.markdownSnapshot(), title,
                pane.editor().baseURL(), token };
            m_task = token;
            // A print writes nothing to the status bar: success and cancellation end silently, and
            // other errors are shown by the host.
            ExportFinished printed = [self = QPointer(this), token](const ExportResult& result) {
                if (self && !result && result.error().code != DocumentExportError::Code::Cancelled)
                    self->m_host.showError(result.error().toString());
                if (self && self->m_task == token)
                    self->m_task.reset();
            };
            runPrint(std::move(request), printer, std::move(printed));
        });
}

void TabExporter::cancelExport()
{
    // m_task stays set until the coroutine notices the cancel and finishes, so isExporting remains
    // true and no new work starts until then.
    if (m_task)
        m_task->cancel();
}

} // namespace wendroft
