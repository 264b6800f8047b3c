/*
 * Turns picked, pasted or dropped pictures into image attachments in the text, and hands a picture
 * in the text to the services that show it. Clipboard or drop data becomes a list of sources, the
 * public insert asks the controller for the document's folder, and the private insert stores each
 * source there, wraps the result in a piece and passes the pieces on as one insertion. The folder
 * arrives through a callback, so the view is held weakly and the selection is read again once the
 * folder is known.
 */
#include "EditorView/Images.h"

#include "BlockModel/AttributeKeys.h"
#include "BlockModel/ImageAttachment.h"
#include "Document/ImageStore.h"
#include "Editor/Layout/ImageLoader.h"
#include "EditorView/BlockDeletion.h"
#include "EditorView/MarkdownFragments.h"
#include "EditorView/MarkdownTextView.h"
#include "EditorView/ViewText.h"
#include "Platform/Text/Pasteboard.h"
#include "Platform/Text/TextAttachment.h"
#include "Platform/Text/TextStorage.h"
#include "Support/Localization.h"

#include <QApplication>
#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QMimeData>
#include <QMimeDatabase>
#include <QPointer>

namespace wendroft {

namespace {

constexpr qreal kAttachmentSlop = 1;

// A file whose name says it is an image; what it holds is checked when it is stored.
bool isImageFile(const QString& path)
{
    const QFileInfo info(path);
    // A folder can be named like "trip.png" and would then match by extension, so folders are
    // ruled out first.
    if (info.isDir())
        return false;
    return QMimeDatabase()
        .mimeTypeForFile(path, QMimeDatabase::MatchExtension)
        .name()
        .startsWith(QStringLiteral("image/"));
}

// Encodes in memory. A null image or a failed save gives an empty array, which the caller tests
// for before using the result.
QByteArray pngOf(const QImage& image)
{
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (image.isNull() || !image.save(&buffer, "PNG"))
        return {};
    return png;
}

// The outcome of storing one image: the source string written into its attachment, and the
// alternative text, which is empty for raw bytes because they come without a file name.
struct Stored
{
    QString source;
    QString alt;
};

// What went wrong with one image, for the alert's details.
QString failureText(const SystemError& error)
{
    return error.message();
}

QString notAnImageText(const QString& path)
{
    return L(QStringLiteral("image.notAnImage"), false, QStringList { QFileInfo(path).fileName() });
}

// Makes a file reachable from the document's folder. A file already inside the folder is
// referenced where it lies; one from elsewhere is copied under a new name. The error case carries
// text ready for the alert.
std::expected<Stored, QString> storeFile(const QString& path, const QString& folder)
{
    const QFileInfo info(path);
    const QString alt = info.completeBaseName();
    // The reader examines the file itself, so a text file renamed to .png, which passes the check
    // by extension, is refused here before anything is copied.
    QImageReader reader(path);
    if (!reader.canRead())
        return std::unexpected(notAnImageText(path));
    // Both paths are resolved before comparing, since a folder reached through a symbolic link
    // would otherwise not match its own files. The added slash keeps "/docs-old/a.png" from
    // counting as inside "/docs", while "/docs/img/a.png" gives the source "img/a.png".
    const QString resolvedFolder = FileSystem::resolveSymlinks(folder);
    const QString resolvedFile = FileSystem::resolveSymlinks(info.absoluteFilePath());
    if (resolvedFile.startsWith(resolvedFolder + u'/'))
        return Stored { resolvedFile.mid(resolvedFolder.size() + 1), alt };
    const auto target = ImageStore::uniqueURL(alt, info.suffix(), folder);
    if (!target)
        return std::unexpected(failureText(target.error()));
    QFile source(path);
    // QFile::copy does not overwrite an existing file, so the target name has to be unused at this
    // point.
    if (!source.copy(*target))
        return std::unexpected(source.errorString());
    // The name is read back from the target, because the one chosen there may differ from the
    // original file's name. The alternative text keeps the original base name.
    return Stored { QStringLiteral("assets/") + QFileInfo(*target).fileName(), alt };
}

std::expected<Stored, QString> storeData(const Images::Data& data, const QString& folder)
{
    const auto placed = ImageStore::place(data.bytes, data.ext, folder);
    if (!placed)
        return std::unexpected(failureText(placed.error()));
    return Stored { placed->source, QString() };
}

} // namespace

// The first kind of image the data holds: image files, else (unless it holds other text) PNG,
// TIFF as PNG, then JPEG bytes.
std::vector<Images::Source> Images::sources(const QMimeData& data)
{
    std::vector<Source> sources;
    for (const QUrl& url : data.urls()) {
        if (url.isLocalFile() && isImageFile(url.toLocalFile()))
            sources.emplace_back(File { url.toLocalFile() });
    }
    if (!sources.empty())
        return sources;
    // Text next to image data usually means the text is what was copied, so the image is passed
    // over. A single-line URL is the exception: it may accompany a copied picture, and the image
    // bytes then win.
    if (data.hasText()) {
        const QString text = data.text().trimmed();
        if (!text.isEmpty() && !ViewText::singleLineURL(text))
            return {};
    }
    if (data.hasFormat(Pasteboard::kPng)) {
        sources.emplace_back(Data { data.data(Pasteboard::kPng), QStringLiteral("png") });
        return sources;
    }
    if (data.hasFormat(Pasteboard::kTiff)) {
        const QByteArray png = pngOf(QImage::fromData(data.data(Pasteboard::kTiff), "TIFF"));
        // A TIFF that cannot be decoded or re-encoded does not end the search; the JPEG check
        // below still gets its turn.
        if (!png.isEmpty()) {
            sources.emplace_back(Data { png, QStringLiteral("png") });
            return sources;
        }
    }
    if (data.hasFormat(Pasteboard::kJpeg))
        sources.emplace_back(Data { data.data(Pasteboard::kJpeg), QStringLiteral("jpg") });
    return sources;
}

Images::Images(MarkdownTextView& view)
    : m_view(view)
{ }

bool Images::isCodeOrRawAtSelection() const
{
    const int length = m_view.textStorage().length();
    // With no text there is no paragraph to look up, and the clamp below would have an upper bound
    // of -1. The clamp itself maps a caret behind the last character to that character.
    if (length == 0)
        return false;
    const Leaf& leaf = m_view.doc()
                           .para(std::clamp(m_view.selectedRange().location, 0, length - 1))
                           .info->leaf();
    return leaf.is<Leaf::Code>() || leaf.is<Leaf::Raw>();
}

void Images::choose()
{
    if (!m_view.window() || !m_view.services.chooseImages)
        return;
    // The chooser may answer after the view is gone; the weak pointer then reads null and the
    // answer is dropped.
    const QPointer<MarkdownTextView> self(&m_view);
    m_view.services.chooseImages([self](const QStringList& paths) {
        if (!self || paths.isEmpty())
            return;
        self->setFocus(Qt::OtherFocusReason);
        std::vector<Source> sources;
        for (const QString& path : paths)
            sources.emplace_back(File { path });
        self->images().insert(sources);
    });
}

void Images::insert(const std::vector<Source>& sources)
{
    EditorController* controller = m_view.controller();
    if (sources.empty() || !controller)
        return;
    // Checked before the folder is requested, so an insertion refused in code or raw blocks stores
    // no files.
    if (isCodeOrRawAtSelection()) {
        QApplication::beep();
        return;
    }
    const QPointer<MarkdownTextView> self(&m_view);
    controller->withDocumentDirectory([self, sources](const QString& folder) {
        if (self)
            self->images().insert(sources, folder);
    });
}

// Stores first and edits afterwards: the selection is deleted only once at least one image has
// been stored, so a complete failure leaves the text as it was.
void Images::insert(const std::vector<Source>& sources, const QString& folder)
{
    EditorController* controller = m_view.controller();
    if (!controller)
        return;
    const int length = m_view.textStorage().length();
    const bool inCell = length > 0
        && m_view.doc()
               .para(std::clamp(m_view.selectedRange().location, 0, length - 1))
               .info->leaf()
               .is<Leaf::Cell>();
    const std::optional<QUrl> baseURL = controller->baseURL();
    std::vector<EditorOps::Piece> pieces;
    std::optional<QString> failure;
    for (const Source& source : sources) {
        // A table cell takes one image. Failed sources add no piece, so if the first of three
        // files cannot be stored and the second can, the second is inserted and the third is never
        // stored.
        if (inCell && !pieces.empty())
            break;
        const auto* file = std::get_if<File>(&source);
        const std::expected<Stored, QString> stored
            = file ? storeFile(file->path, folder) : storeData(std::get<Data>(source), folder);
        if (!stored) {
            // One bad image does not stop the rest. A later failure overwrites an earlier one, so
            // the alert names the last.
            failure = stored.error();
            continue;
        }
        // In the text an image is a single attachment character; the picture's source, alternative
        // text and base URL travel in the attribute attached to it.
        Attributes attributes { { kAttachmentAttribute,
            AttributeValue(std::make_shared<ImageAttachment>(
                stored->source, stored->alt, std::nullopt, baseURL)) } };
        pieces.push_back(
            { AttributedString(QString(kAttachmentCharacter), attributes), BlockInfo::plain() });
    }
    if (failure && m_view.services.alert)
        m_view.services.alert(L(QStringLiteral("image.saveFailed")), *failure);
    if (pieces.empty())
        return;
    m_view.setFocus(Qt::OtherFocusReason);
    if (!BlockDeletion(m_view).deleteSelection())
        return;
    // Several images going into a paragraph that has content get an empty piece at each end, so
    // that no image is the first or last piece. Two images thus become four pieces: empty, image,
    // image, empty. A single image, or an empty paragraph, needs no such padding.
    if (pieces.size() >= 2
        && !m_view.doc().para(m_view.selectedRange().location).content.isEmpty()) {
        const EditorOps::Piece empty { AttributedString(), BlockInfo::plain() };
        pieces.insert(pieces.begin(), empty);
        pieces.push_back(empty);
    }
    MarkdownFragments(m_view).insertPieces(pieces);
}

std::optional<Images::Hit> Images::at(QPointF viewportPoint) const
{
    const std::optional<int> index
        = m_view.textGeometry().characterIndex(viewportPoint, kAttachmentSlop);
    return index ? ViewText::attachmentAt<ImageAttachment>(m_view.textStorage().text(), *index)
                 : std::nullopt;
}

// Only pictures reach the system's opener: a local file that does not read as an image is
// shown in its folder instead, so that nothing in a document can run a program.
void Images::open(const ImageAttachment& image)
{
    EditorController* controller = m_view.controller();
    const std::optional<QUrl> url
        = ImageLoader::resolve(image.source(), controller ? controller->baseURL() : std::nullopt);
    if (!url || url->scheme() == QStringLiteral("data"))
        return;
    const bool web
        = url->scheme() == QStringLiteral("http") || url->scheme() == QStringLiteral("https");
    // Schemes other than http, https and file stop here, so a mailto: source opens nothing.
    if (!web && !url->isLocalFile())
        return;
    // A missing file cannot be read either and therefore also takes the reveal path.
    if (url->isLocalFile() && !QImageReader(url->toLocalFile()).canRead()) {
        if (m_view.services.revealFile)
            m_view.services.revealFile(url->toLocalFile());
        return;
    }
    if (m_view.services.openImage)
        m_view.services.openImage(*url);
}

} // namespace wendroft
