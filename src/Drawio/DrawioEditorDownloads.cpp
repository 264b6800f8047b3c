// Exports of the draw.io application: each download goes to a temporary file first and is put
// in the chosen place only when complete, so a failed or partial download leaves nothing behind.

#include "Drawio/DrawioEditor.h"

#include "Drawio/DrawioSheet.h"
#include "Drawio/DrawioWebView.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QUuid>
#include <QWebEngineDownloadRequest>

namespace wendroft {
namespace {

// Puts temp's contents where target is, replacing a file there in one step (the temporary
// folder may lie on another file system); the temporary file never stays.
void putInPlace(const QString& temp, const QString& target)
{
    QFile source(temp);
    QSaveFile destination(target);
    if (source.open(QIODevice::ReadOnly) && destination.open(QIODevice::WriteOnly)) {
        destination.write(source.readAll());
        destination.commit();
    }
    source.remove();
}

} // namespace

void DrawioEditor::download(QWebEngineDownloadRequest* request)
{
    if (m_closing || !m_webView || request->page() != m_webView->page())
        return;
    const QPointer<DrawioEditor> self(this);
    const std::optional<QString> target
        = chooseExportPath ? chooseExportPath(request->suggestedFileName()) : std::nullopt;
    if (!self || m_closing || !target) {
        request->cancel();
        return;
    }
    const QString name = QStringLiteral("wendroft-drawio-")
        + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() + QLatin1Char('-')
        + QFileInfo(*target).fileName();
    request->setDownloadDirectory(QDir::tempPath());
    request->setDownloadFileName(name);
    m_pendingDownloads.insert(
        request->id(), { QDir::tempPath() + QLatin1Char('/') + name, *target });
    connect(request, &QWebEngineDownloadRequest::isFinishedChanged, this,
        [this, request] { downloadEnded(request); });
    request->accept();
}

void DrawioEditor::downloadEnded(QWebEngineDownloadRequest* request)
{
    if (!request->isFinished())
        return;
    const auto pending = m_pendingDownloads.find(request->id());
    if (pending == m_pendingDownloads.end())
        return;
    const PendingDownload files = *pending;
    m_pendingDownloads.erase(pending);
    if (request->state() == QWebEngineDownloadRequest::DownloadCompleted)
        putInPlace(files.temp, files.target);
    else
        QFile::remove(files.temp);
}

} // namespace wendroft
