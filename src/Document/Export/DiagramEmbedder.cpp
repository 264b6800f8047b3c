/*
 * Turns one diagram or formula at a time into markup by awaiting the renderer's callback as a
 * future, then rewriting the returned text with regular expressions. A request goes through html,
 * for diagrams on through figure, which renders light and then dark, and each rendering passes the
 * cancellation checks in markup. Mermaid output then gets fresh identifiers, and draw.io output
 * gets its pictures inlined. The serial behind those identifiers lives in the embedder, so they
 * stay distinct only among SVGs that went through the same one.
 */
#include "Document/Export/DiagramEmbedder.h"

#include "Editor/Layout/DiagramRenderer.h"
#include "Editor/Theme/EditorTheme.h"
#include "Platform/Web/WebAssets.h"
#include "Support/WorkCancellation.h"

#include <QCoro/QCoroFuture>
#include <QDir>
#include <QFileInfo>
#include <QFuture>
#include <QHash>
#include <QPromise>
#include <QRegularExpression>

namespace wendroft {

using namespace Qt::StringLiterals;

namespace {

// The identifiers the render page gives a Mermaid SVG, digits taken whole.
const QRegularExpression& mermaidID()
{
    static const QRegularExpression expression(u"mermaid-\\d+"_s);
    return expression;
}

// The lazy match ends at the first closing tag, so a later link in the SVG survives; the dot also
// matches line breaks because the link may span lines.
const QRegularExpression& svgTextProblems()
{
    static const QRegularExpression expression(u"<a [^>]*svg-export-text-problems[^>]*>.*?</a>"_s,
        QRegularExpression::DotMatchesEverythingOption);
    return expression;
}

// Matches only relative paths under img/ or images/, so data: and absolute addresses stay as they
// are. Group 1 keeps the attribute's spelling, group 2 is the asset path.
const QRegularExpression& svgImageHref()
{
    static const QRegularExpression expression(u"(xlink:href|href)=\"((?:img|images)/[^\"]+)\""_s);
    return expression;
}

const QRegularExpression& katexFont()
{
    static const QRegularExpression expression(u"url\\(fonts/([^)]+\\.woff2)\\)"_s);
    return expression;
}

// The source list of a font face, before any of it is inlined.
const QRegularExpression& fontSources()
{
    // Stops at the first semicolon or brace. An inlined font has a semicolon in
    // "data:font/woff2;base64", which would cut the list short.
    static const QRegularExpression expression(u"src:[^;}]*"_s);
    return expression;
}

// Takes the comma before the entry along, so the list stays well formed. A woff2 entry never
// matches, since the closing parenthesis must follow "woff" or "ttf" directly.
const QRegularExpression& fallbackFont()
{
    static const QRegularExpression expression(
        u",\\s*url\\(fonts/[^)]+\\.(?:woff|ttf)\\)\\s*format\\(\"[a-z]+\"\\)"_s);
    return expression;
}

// Each match of expression replaced by what replace makes of it; the text between stays.
QString replaced(const QString& text, const QRegularExpression& expression,
    const std::function<QString(const QRegularExpressionMatch&)>& replace)
{
    QString result;
    qsizetype copied = 0;
    // Matches come from the original text, so what replace returns is never searched again.
    for (const QRegularExpressionMatch& match : expression.globalMatch(text)) {
        result.append(QStringView(text).mid(copied, match.capturedStart() - copied));
        result.append(replace(match));
        copied = match.capturedEnd();
    }
    return result.append(QStringView(text).mid(copied));
}

// An SVG cut into what may name an identifier: the insides of style elements, each tag's
// attributes, and the text between, which is what a reader sees.
const QRegularExpression& svgPieces()
{
    // The style alternative comes first, so a whole style element is one piece and its rules are
    // not taken for text. Group 1 is unset for every other tag.
    static const QRegularExpression expression(u"(<style\\b[^>]*>)(.*?)(</style>)|<[^>]*>"_s,
        QRegularExpression::DotMatchesEverythingOption);
    return expression;
}

// Attributes of a tag; the value is group 3 (double quotes) or 4 (single quotes).
const QRegularExpression& attribute()
{
    static const QRegularExpression expression(
        u"([\\w:.-]+)(\\s*=\\s*)(?:\"([^\"]*)\"|'([^']*)')"_s);
    return expression;
}

const QRegularExpression& urlReference()
{
    static const QRegularExpression expression(u"url\\(\\s*['\"]?#[^)]*\\)"_s);
    return expression;
}

// The leading # keeps a bare "mermaid-3" elsewhere in the rules, such as in a class name, from
// being renamed.
const QRegularExpression& cssIDSelector()
{
    static const QRegularExpression expression(u"#mermaid-\\d+"_s);
    return expression;
}

// Makes the renderer's callback awaitable. The future is taken and the promise started before the
// request goes out, so an answer given at once is not lost.
QCoro::Task<DiagramRenderOutput> rendered(DiagramRenderer& renderer, DiagramRenderRequest request)
{
    auto promise = std::make_shared<QPromise<DiagramRenderOutput>>();
    QFuture<DiagramRenderOutput> future = promise->future();
    promise->start();
    // The promise is shared because QPromise cannot be copied. The returned value is kept in a
    // local, which lives in the coroutine frame until the await is over.
    const auto pending = renderer.result(request, [promise](const DiagramRenderOutput& output) {
        promise->addResult(output);
        promise->finish();
    });
    co_return co_await future;
}

} // namespace

// The renderer is held by reference and the tasks use the embedder itself, so both must outlive
// every task still running. Without a cancellation object nothing counts as cancelled.
DiagramEmbedder::DiagramEmbedder(
    DiagramRenderer& renderer, std::shared_ptr<WorkCancellation> cancellation)
    : m_renderer(renderer)
    , m_cancellation(std::move(cancellation))
{ }

QCoro::Task<std::expected<QString, DocumentExportError>> DiagramEmbedder::html(
    DiagramKind kind, QString source)
{
    switch (kind) {
    case DiagramKind::Mermaid:
        co_return co_await figure(DiagramRenderKind::mermaid(), source);
    case DiagramKind::Drawio:
        co_return co_await figure(DiagramRenderKind::drawio(), source);
    case DiagramKind::Math:
    case DiagramKind::InlineMath: {
        const bool display = kind == DiagramKind::Math;
        // The local variable hides the method of the same name already in its own initializer,
        // hence this->.
        auto markup = co_await this->markup(DiagramRenderRequest(
            DiagramRenderKind::math(display), source, false, EditorTheme::current().bodySize));
        if (!markup)
            co_return markup;
        // Set only after a successful rendering, so a failed formula does not make the page ask
        // for the style sheet.
        m_usesMath = true;
        co_return display ? *markup + u'\n' : *markup;
    }
    }
    co_return std::unexpected(DocumentExportError::assets());
}

// Renders one after the other; a failure of the light version returns before the dark one is
// requested.
QCoro::Task<std::expected<QString, DocumentExportError>> DiagramEmbedder::figure(
    DiagramRenderKind kind, QString source)
{
    const auto light = co_await markup(DiagramRenderRequest(kind, source, false, 0));
    if (!light)
        co_return light;
    const auto dark = co_await markup(DiagramRenderRequest(kind, source, true, 0));
    if (!dark)
        co_return dark;
    const bool mermaid = kind == DiagramRenderKind::mermaid();
    // Both SVGs end up in the same page, so each gets its own call and thereby its own serial.
    const QString lightSVG = mermaid ? unique(*light) : standalone(*light);
    const QString darkSVG = mermaid ? unique(*dark) : standalone(*dark);
    co_return u"<figure class=\"diagram\">\n<div class=\"d-light\">"_s + lightSVG
        + u"</div>\n<div class=\"d-dark\">"_s + darkSVG + u"</div>\n</figure>\n"_s;
}

QCoro::Task<std::expected<QString, DocumentExportError>> DiagramEmbedder::markup(
    DiagramRenderRequest request)
{
    const auto cancelled = [this] { return m_cancellation && m_cancellation->isCancelled(); };
    if (cancelled())
        co_return std::unexpected(DocumentExportError::cancelled());
    const DiagramRenderOutput output = co_await rendered(m_renderer, request);
    // A cancelled export ends as cancelled, not with whatever the renderer answered meanwhile.
    if (cancelled())
        co_return std::unexpected(DocumentExportError::cancelled());
    if (output.error)
        co_return std::unexpected(DocumentExportError::diagram(*output.error));
    if (output.markup)
        co_return *output.markup;
    // The renderer gave neither an error nor markup.
    co_return std::unexpected(DocumentExportError::assets());
}

QString DiagramEmbedder::unique(const QString& svg)
{
    ++m_serial;
    QHash<QString, QString> names;
    // The same old name gets the same new one within a call, which keeps references pointing at
    // their targets. With serial 2, "mermaid-12" becomes "dg2x0", the next new name "dg2x1", and
    // "mermaid-12-arrow" turns into "dg2x0-arrow".
    const auto rename = [&](const QRegularExpressionMatch& match) {
        const QString old = match.captured();
        auto it = names.constFind(old);
        if (it == names.constEnd()) {
            it = names.insert(
                old, u"dg"_s + QString::number(m_serial) + u'x' + QString::number(names.size()));
        }
        return *it;
    };
    const auto renameIn = [&](const QString& text) { return replaced(text, mermaidID(), rename); };
    const auto renameAttribute = [&](const QRegularExpressionMatch& match) {
        const QString name = match.captured(1).toLower();
        // An unmatched group starts at -1, which tells an empty double-quoted value from a
        // single-quoted one.
        const bool doubleQuoted = match.capturedStart(3) >= 0;
        const QString value = doubleQuoted ? match.captured(3) : match.captured(4);
        QString renamed;
        if (name == u"id" || name == u"aria-labelledby" || name == u"aria-describedby")
            renamed = renameIn(value);
        else if ((name == u"href" || name == u"xlink:href") && value.startsWith(u'#'))
            renamed = renameIn(value);
        else
            renamed = replaced(value, urlReference(),
                [&](const QRegularExpressionMatch& url) { return renameIn(url.captured()); });
        const QChar quote = doubleQuoted ? u'"' : u'\'';
        return match.captured(1) + match.captured(2) + quote + renamed + quote;
    };
    return replaced(svg, svgPieces(), [&](const QRegularExpressionMatch& piece) {
        if (piece.capturedStart(1) >= 0) {
            // Style rules name identifiers as selectors and in url(#...) references.
            QString rules = replaced(
                piece.captured(2), cssIDSelector(), [&](const QRegularExpressionMatch& selector) {
                    return renameIn(selector.captured());
                });
            // The selector pass has already changed url(#mermaid-7); this one reaches names with
            // something before the identifier, such as url(#x_mermaid-7). New names no longer
            // contain "mermaid-", so nothing is renamed twice.
            rules = replaced(rules, urlReference(),
                [&](const QRegularExpressionMatch& url) { return renameIn(url.captured()); });
            return piece.captured(1) + rules + piece.captured(3);
        }
        return replaced(piece.captured(), attribute(), renameAttribute);
    });
}

QString DiagramEmbedder::standalone(const QString& svg)
{
    const QString withoutWarning = QString(svg).remove(svgTextProblems());
    return replaced(withoutWarning, svgImageHref(), [](const QRegularExpressionMatch& match) {
        const QString path = match.captured(2);
        const auto bytes = WebAssets::shared().asset(path);
        const auto type = imageType(path);
        // A picture that is not among the assets, or whose type is unknown, keeps its original
        // address.
        if (!bytes || !type)
            return match.captured();
        return match.captured(1) + u"=\"data:"_s + *type + u";base64,"_s
            + QString::fromLatin1(bytes->toBase64()) + u'"';
    });
}

std::optional<QString> DiagramEmbedder::imageType(const QString& path)
{
    const QString extension = QFileInfo(path).suffix().toLower();
    if (extension == u"svg")
        return u"image/svg+xml"_s;
    if (extension == u"png")
        return u"image/png"_s;
    if (extension == u"gif")
        return u"image/gif"_s;
    if (extension == u"jpg" || extension == u"jpeg")
        return u"image/jpeg"_s;
    return std::nullopt;
}

const QString& DiagramEmbedder::katexStylesheet()
{
    // Built on the first call and kept for the life of the process, including an empty result.
    static const QString sheet = [] {
        const WebAssets& assets = WebAssets::shared();
        if (!assets.hasFolder())
            return QString();
        const QString folder = QDir(assets.folder()).filePath(u"katex"_s);
        const auto css = WebAssets::read(u"katex.min.css"_s, folder);
        if (!css)
            return QString();
        // A face whose woff2 comes along loses its fallback files, which would be looked for
        // beside the exported page.
        return replaced(
            QString::fromUtf8(*css), fontSources(), [&](const QRegularExpressionMatch& face) {
                const QString sources = face.captured();
                const QRegularExpressionMatch woff2 = katexFont().match(sources);
                // A face without a woff2 entry, or whose font cannot be read, keeps its whole
                // list, fallbacks included.
                if (!woff2.hasMatch())
                    return sources;
                const auto font = WebAssets::read(u"fonts/"_s + woff2.captured(1), folder);
                if (!font)
                    return sources;
                // For example, url(fonts/A.woff2) format("woff2"),url(fonts/A.woff) format("woff")
                // ends as one data: address followed by format("woff2").
                QString inlined = sources.left(woff2.capturedStart())
                    + u"url(data:font/woff2;base64,"_s + QString::fromLatin1(font->toBase64())
                    + u')' + sources.mid(woff2.capturedEnd());
                return inlined.remove(fallbackFont());
            });
    }();
    return sheet;
}

} // namespace wendroft
