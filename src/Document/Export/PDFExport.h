#pragma once

#include "Document/Export/DocumentExportError.h"

#include <QCoro/QCoroTask>
#include <QSizeF>
#include <QString>
#include <QUrl>

#include <expected>
#include <memory>
#include <optional>

class QPrinter;

namespace wendroft {

class DiagramRenderer;
class WorkCancellation;

// An A4 PDF that looks like the rich editor: the document is laid out by an editor nobody sees,
// cut into pages at good places and drawn by Qt's PDF painter over our own layout, so text stays
// text. Always in the light appearance; page numbers only with two pages or more.
namespace PDFExport {

inline constexpr QSizeF kPageSize { 595.28, 841.89 }; // points
inline constexpr qreal kScale = 0.75; // page points per layout unit
inline constexpr qreal kLayoutWidth = 697.7066666666666; // 523.28 pt on the page
inline constexpr qreal kBodyHeight = 999.8533333333334; // 749.89 pt on the page
inline constexpr qreal kLeftMargin = 36; // points
inline constexpr qreal kTopMargin = 40;
inline constexpr qreal kBottomMargin = 52;
inline constexpr qreal kTopInset = 16; // layout units above the text
inline constexpr qreal kDiagramHeightCap = 919.8650666666667; // 0.92 bodies, at body size 16
inline constexpr int kReadyDeadlineMs = 10'000; // for images, formulas and diagrams
inline constexpr int kPollMs = 50;
inline constexpr qreal kPageNumberSize = 8.5; // points

// Writes the PDF of markdown to path, replacing what is there. baseURL: the document's file or
// folder, for relative images. Main thread; the import runs on the export queue. Cancelled is
// tested after the import, during the waits and before each page (the pages written so far stay
// in the file). renderer: the shared one unless given.
QCoro::Task<std::expected<void, DocumentExportError>> write(QString markdown, QString title,
    std::optional<QUrl> baseURL, QString path,
    std::shared_ptr<WorkCancellation> cancellation = nullptr, DiagramRenderer* renderer = nullptr);

// Prints the same pages on the printer the user chose, drawn as text and shapes like the PDF,
// scaled down where the paper is smaller than A4. A printer that prints to a PDF file gets the
// same text layer as an export.
QCoro::Task<std::expected<void, DocumentExportError>> print(QString markdown,
    std::optional<QUrl> baseURL, std::shared_ptr<QPrinter> printer,
    std::shared_ptr<WorkCancellation> cancellation = nullptr, DiagramRenderer* renderer = nullptr);

} // namespace PDFExport

} // namespace wendroft
