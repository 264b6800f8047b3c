#include "Document/Export/HTMLExport.h"

#include "BlockModel/ImageAttachment.h"
#include "Document/Export/DiagramEmbedder.h"
#include "Document/Export/DocumentExport.h"
#include "Document/Export/HTMLWriter.h"
#include "Editor/Layout/DiagramRenderer.h"
#include "Markdown/MarkdownImporter.h"
#include "Markdown/Renderer.h"
#include "Support/Localization.h"
#include "Support/WorkCancellation.h"

#include <QCoro/QCoroFuture>

#include <QUuid>

#include <chrono>
#include <utility>
#include <vector>

namespace wendroft::HTMLExport {

using namespace Qt::StringLiterals;

namespace {

// No script, no base, no form, no web font; styles only inline, pictures as data or remote
// addresses. Diagram and formula markup comes from the renderer and stands in the page as is.
const QString kContentSecurityPolicy = u"default-src 'none'; script-src 'none'; "
                                       "style-src 'unsafe-inline'; img-src data: http: https:; "
                                       "font-src data:; base-uri 'none'; form-action 'none'"_s;

struct Diagram
{
    DiagramKind kind;
    QString source;
};

// What the export queue hands back: the body with a placeholder per diagram, or the first image
// error.
struct Body
{
    QString html;
    std::vector<Diagram> diagrams;
    std::optional<DocumentExportError> error;
};

Body writeBody(const QString& markdown, const std::optional<QUrl>& baseURL, const QString& token)
{
    MarkdownImporter importer(baseURL);
    const Renderer renderer(importer.importDocument(markdown).content);
    Body body;
    qint64 budget = kImageBudget;
    const auto imageSource = [&](const ImageAttachment& image) {
        if (!body.error) {
            auto source = HTMLExport::imageSource(image, baseURL, budget);
            if (source)
                return *source;
            body.error = source.error();
        }
        return image.source();
    };
    const auto diagram = [&](DiagramKind kind, const QString& source) -> std::optional<QString> {
        body.diagrams.push_back({ kind, source });
        return token + QString::number(body.diagrams.size() - 1) + token;
    };
    body.html = HTMLWriter(renderer, imageSource, diagram).body();
    return body;
}

// The body with each placeholder replaced by its diagram's markup. A piece between two tokens
// that is not a diagram's index stays as it was.
QString substituted(const QString& body, const QString& token, const QStringList& diagrams)
{
    const QStringList pieces = body.split(token);
    QString page;
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        bool isNumber = false;
        const int index = pieces[i].toInt(&isNumber);
        if (i % 2 == 1 && isNumber && index >= 0 && index < diagrams.size())
            page += diagrams[index];
        else
            page += pieces[i];
    }
    return page;
}

QString page(const QString& title, const QString& body, bool withMath)
{
    return u"<!DOCTYPE html>\n<html lang=\""_s + Localization::current()
        + u"\">\n<head>\n<meta charset=\"utf-8\">\n"
          "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
          "<meta http-equiv=\"Content-Security-Policy\" content=\""_s
        + kContentSecurityPolicy + u"\">\n<title>"_s + escapedTitle(title)
        + u"</title>\n<style>\n"_s + stylesheet() + u'\n'
        + (withMath ? DiagramEmbedder::katexStylesheet() : QString())
        + u"\n</style>\n</head>\n<body>\n<article>\n"_s + body
        + u"</article>\n</body>\n</html>\n"_s;
}

QCoro::Task<std::expected<QString, DocumentExportError>> exportPage(QString markdown, QString title,
    std::optional<QUrl> baseURL, std::shared_ptr<WorkCancellation> cancellation,
    DiagramRenderer* renderer)
{
    const QString token
        = u"WENDROFT-"_s + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    QFuture<Body> written = DocumentExport::onQueue<Body>(
        [markdown, baseURL, token] { return writeBody(markdown, baseURL, token); });
    const Body body = co_await written;
    if (body.error)
        co_return std::unexpected(*body.error);

    DiagramEmbedder embedder(renderer ? *renderer : DiagramRenderer::shared(), cancellation);
    const auto deadline
        = std::chrono::steady_clock::now() + std::chrono::milliseconds(kDiagramDeadlineMs);
    qint64 budget = kDiagramBudget;
    QStringList diagrams;
    for (const Diagram& diagram : body.diagrams) {
        if (cancellation && cancellation->isCancelled())
            co_return std::unexpected(DocumentExportError::cancelled());
        if (std::chrono::steady_clock::now() >= deadline)
            co_return std::unexpected(DocumentExportError::assets());
        auto html = co_await embedder.html(diagram.kind, diagram.source);
        if (!html)
            co_return std::unexpected(html.error());
        budget -= html->toUtf8().size();
        if (budget < 0)
            co_return std::unexpected(DocumentExportError::budget());
        diagrams << *html;
    }
    const QString html = diagrams.isEmpty() ? body.html : substituted(body.html, token, diagrams);
    co_return page(title, html, embedder.usesMath());
}

} // namespace

QString escapedTitle(const QString& title)
{
    return QString(title)
        .replace(u'&', u"&amp;"_s)
        .replace(u'<', u"&lt;"_s)
        .replace(u'>', u"&gt;"_s);
}

// GCC 12 destroys twice a temporary converted into a coroutine's argument (a QUrl passed for the
// optional, say): callers get a plain function, which hands the coroutine exact types.
QCoro::Task<std::expected<QString, DocumentExportError>> document(QString markdown, QString title,
    std::optional<QUrl> baseURL, std::shared_ptr<WorkCancellation> cancellation,
    DiagramRenderer* renderer)
{
    return exportPage(std::move(markdown), std::move(title), std::move(baseURL),
        std::move(cancellation), renderer);
}

} // namespace wendroft::HTMLExport
