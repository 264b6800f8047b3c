/*
 * Sorts a link's text into one of the LinkTarget kinds without following it. An absolute address
 * is parsed and judged by its scheme, a leading "#" makes an anchor in the same document, and
 * other text is a path taken from the document's folder. File addresses and relative paths both
 * end in localFile, which looks at the disk, so an answer holds only for the moment of the call.
 */
#include "EditorView/LinkTarget.h"

#include <QDir>
#include <QFileInfo>

namespace wendroft {

namespace {

bool isMarkdownFile(const QString& path)
{
    static const QStringList kExtensions { QStringLiteral("md"), QStringLiteral("markdown"),
        QStringLiteral("mdown"), QStringLiteral("mkd"), QStringLiteral("txt") };
    return kExtensions.contains(QFileInfo(path).suffix().toLower());
}

bool isExternalScheme(const QString& scheme)
{
    return scheme == u"http" || scheme == u"https" || scheme == u"mailto" || scheme == u"tel";
}

LinkTarget localFile(const QString& path, const QString& fragment)
{
    const QFileInfo info(path);
    if (!info.exists())
        return {};
    // A folder named "x.md" fails isFile() and counts as a LocalFile, which carries no fragment.
    if (info.isFile() && isMarkdownFile(path))
        return { LinkTarget::Kind::Document, {}, info.absoluteFilePath(), fragment };
    return { LinkTarget::Kind::LocalFile, {}, info.absoluteFilePath(), {} };
}

std::optional<QUrl> absoluteURL(const QString& target)
{
    QUrl url(target, QUrl::StrictMode);
    if (!url.isValid())
        url = QUrl(QString::fromLatin1(QUrl::toPercentEncoding(target, "!$&'()*+,;=:@/?#%")),
            QUrl::StrictMode);
    if (!url.isValid())
        return std::nullopt;
    return url;
}

} // namespace

LinkTarget LinkTarget::resolve(const QString& target, const std::optional<QUrl>& baseURL)
{
    if (target.contains(u"://") || target.startsWith(u"mailto:") || target.startsWith(u"tel:")) {
        const std::optional<QUrl> url = absoluteURL(target);
        if (!url)
            return {};
        const QString scheme = url->scheme().toLower();
        if (isExternalScheme(scheme))
            return { Kind::External, *url, {}, {} };
        if (scheme == u"file")
            return localFile(url->toLocalFile(), url->fragment(QUrl::FullyDecoded));
        return {};
    }
    if (target.startsWith(u'#'))
        return { Kind::Heading, {}, {}, target.mid(1) };
    if (!baseURL || !baseURL->isLocalFile())
        return {};
    QString decoded = QUrl::fromPercentEncoding(target.toUtf8());
    if (decoded.isEmpty())
        decoded = target;
    const qsizetype hash = decoded.indexOf(u'#');
    const QString relative = hash < 0 ? decoded : decoded.left(hash);
    const QString fragment = hash < 0 ? QString() : decoded.mid(hash + 1);
    const QString base = baseURL->toLocalFile();
    // With the base "/notes/a.md" the folder is "/notes", so "../img/x%20y.md#top" gives the path
    // "/img/x y.md" and the fragment "top".
    const QString folder = base.endsWith(u'/') ? base : QFileInfo(base).path();
    return localFile(QDir::cleanPath(QDir(folder).absoluteFilePath(relative)), fragment);
}

} // namespace wendroft
