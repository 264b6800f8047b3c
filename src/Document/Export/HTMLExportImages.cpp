#include "Document/Export/HTMLExport.h"

#include "BlockModel/ImageAttachment.h"
#include "Editor/Layout/ImageLoader.h"
#include "Support/Localization.h"

#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>

#include <filesystem>
#include <system_error>

namespace wendroft::HTMLExport {

using namespace Qt::StringLiterals;

namespace {

// The picture types a page may carry, by file extension. Any other file a document names as an
// image stays out of the page: a shared page must never carry a key or a password file.
std::optional<QString> pictureType(const QString& path)
{
    static const QHash<QString, QString> types {
        { u"png"_s, u"image/png"_s },
        { u"apng"_s, u"image/apng"_s },
        { u"jpg"_s, u"image/jpeg"_s },
        { u"jpeg"_s, u"image/jpeg"_s },
        { u"gif"_s, u"image/gif"_s },
        { u"webp"_s, u"image/webp"_s },
        { u"avif"_s, u"image/avif"_s },
        { u"bmp"_s, u"image/bmp"_s },
        { u"ico"_s, u"image/x-icon"_s },
        { u"svg"_s, u"image/svg+xml"_s },
    };
    const auto it = types.constFind(QFileInfo(path).suffix().toLower());
    return it == types.constEnd() ? std::nullopt : std::optional(*it);
}

// Whether the bytes read as a picture too, whatever the file's name says.
bool looksLikePicture(const QByteArray& bytes)
{
    const QMimeType type = QMimeDatabase().mimeTypeForData(bytes);
    if (type.name().startsWith(u"image/"))
        return true;
    const QStringList ancestors = type.allAncestors();
    return std::any_of(ancestors.begin(), ancestors.end(),
        [](const QString& name) { return name.startsWith(u"image/"); });
}

DocumentExportError notAPicture(const QString& path)
{
    return DocumentExportError::picture(path, L(u"export.picture.notAPicture"_s));
}

// An address with a scheme of the web (or any but a file's or data's) names a remote picture.
bool isRemote(const QString& source)
{
    const QUrl url(source.trimmed(), QUrl::TolerantMode);
    const QString scheme = url.scheme().toLower();
    return scheme.size() > 1 && scheme != u"file" && scheme != u"data";
}

bool spend(qint64& budget, qint64 bytes)
{
    budget -= bytes;
    return budget >= 0;
}

std::expected<QString, DocumentExportError> inlinedFile(const QString& path, qint64& budget)
{
    std::error_code error;
    const std::filesystem::path file(path.toStdString());
    const auto status = std::filesystem::status(file, error); // follows symbolic links
    if (error)
        return std::unexpected(
            DocumentExportError::fileSystem(path, QString::fromStdString(error.message())));
    if (!std::filesystem::is_regular_file(status) || !pictureType(path))
        return std::unexpected(notAPicture(path));
    const QString type = *pictureType(path);
    const auto size = std::filesystem::file_size(file, error);
    if (error)
        return std::unexpected(
            DocumentExportError::fileSystem(path, QString::fromStdString(error.message())));
    // Checked before reading: a file that cannot fit is never read.
    if (qint64(size) > kImageFileLimit || qint64(size) > budget)
        return std::unexpected(DocumentExportError::budget());
    QFile reader(path);
    if (!reader.open(QIODevice::ReadOnly))
        return std::unexpected(DocumentExportError::fileSystem(path, reader.errorString()));
    // One byte past the limit tells a file that grew since its size was read.
    const QByteArray bytes = reader.read(kImageFileLimit + 1);
    if (reader.error() != QFileDevice::NoError)
        return std::unexpected(DocumentExportError::fileSystem(path, reader.errorString()));
    if (bytes.size() > kImageFileLimit)
        return std::unexpected(DocumentExportError::budget());
    if (!looksLikePicture(bytes))
        return std::unexpected(notAPicture(path));
    const QString source
        = u"data:"_s + type + u";base64,"_s + QString::fromLatin1(bytes.toBase64());
    if (!spend(budget, source.size())) // Base64 text: one byte per character
        return std::unexpected(DocumentExportError::budget());
    return source;
}

} // namespace

std::expected<QString, DocumentExportError> imageSource(
    const ImageAttachment& image, const std::optional<QUrl>& baseURL, qint64& budget)
{
    // The reader's browser loads a remote picture: its address stays as written, whatever
    // characters it holds.
    if (isRemote(image.source()))
        return image.source();
    const auto url = ImageLoader::resolve(image.source(), baseURL);
    if (!url)
        return std::unexpected(
            DocumentExportError::picture(image.source(), L(u"export.picture.unresolved"_s)));
    if (url->scheme() == u"data") {
        if (!spend(budget, image.source().toUtf8().size()))
            return std::unexpected(DocumentExportError::budget());
        return image.source();
    }
    return inlinedFile(url->toLocalFile(), budget);
}

} // namespace wendroft::HTMLExport
