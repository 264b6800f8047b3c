#pragma once

#include "Document/Export/DocumentExportError.h"
#include "Platform/Text/DynamicColor.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QUrl>

#include <expected>
#include <memory>
#include <optional>

namespace wendroft {

class DiagramRenderer;
class ImageAttachment;
class WorkCancellation;

// One self-contained HTML page for a document: the body, local images as data: addresses, each
// diagram as a light and a dark SVG, formulas as KaTeX markup and one inline stylesheet with the
// editor's colours for a light and a dark reader. The page runs no script and loads no font.
namespace HTMLExport {

inline constexpr qint64 kImageBudget = 32 * 1024 * 1024; // all images of a page, as written
inline constexpr qint64 kImageFileLimit = 12 * 1024 * 1024; // bytes of one local image file
inline constexpr qint64 kDiagramBudget = 32 * 1024 * 1024; // UTF-8 of all diagram markup
inline constexpr int kDiagramDeadlineMs = 60'000;

// The page of markdown; baseURL is the document's file, against which relative images resolve.
// Main thread; the import and the body are written on the export queue meanwhile. Stops with
// Cancelled at the next diagram once cancellation is cancelled. renderer: the shared one unless
// given.
QCoro::Task<std::expected<QString, DocumentExportError>> document(QString markdown, QString title,
    std::optional<QUrl> baseURL, std::shared_ptr<WorkCancellation> cancellation = nullptr,
    DiagramRenderer* renderer = nullptr);

// The page's stylesheet, without a trailing line feed.
QString stylesheet();
// A colour as CSS for one appearance: "#RRGGBB" when opaque, else "rgba(r,g,b,a.aa)".
QString css(const DynamicColor& color, bool dark);
// "&", "<" and ">" as entities, the ampersands first; quotes stay.
QString escapedTitle(const QString& title);

// The src of one image: a data: address for a local image file, a data: or remote address as
// written. budget: what the page may still spend on image text, lowered by what this one costs.
std::expected<QString, DocumentExportError> imageSource(
    const ImageAttachment& image, const std::optional<QUrl>& baseURL, qint64& budget);

} // namespace HTMLExport

} // namespace wendroft
