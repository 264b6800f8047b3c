/*
 * Lays Markdown out as pages in an editor nobody sees and paints them into a PDF file or onto a
 * printer. Both entry points build a PagedDocument and hand it to layOut, which imports the text,
 * waits for pictures and renders, and cuts the finished layout into pages. drawPages then paints
 * from that same live layout, so the document must outlive the drawing, and the page cuts hold
 * only while the layout stays as it was measured. A failure or a cancellation travels back as the
 * unexpected value of the step it happened in and ends the job.
 */
#include "Document/Export/PDFExport.h"

#include "BlockModel/AttributeKeys.h"
#include "BlockModel/ImageAttachment.h"
#include "BlockModel/MathAttachment.h"
#include "Document/Export/DocumentExport.h"
#include "Document/Export/PDFPagination.h"
#include "Document/Export/PDFTextLayer.h"
#include "Document/FileSystem.h"
#include "Editor/EditorController.h"
#include "Editor/Layout/DiagramRenderer.h"
#include "Editor/Layout/ImageLoader.h"
#include "Editor/Layout/MathAttachmentCell.h"
#include "Editor/Layout/RenderClock.h"
#include "Editor/Theme/DiagramMark.h"
#include "Editor/Theme/EditorTheme.h"
#include "Markdown/MarkdownImporter.h"
#include "Platform/Text/PaintContext.h"
#include "Platform/Text/TextAttachment.h"
#include "Support/EventLoopPause.h"
#include "Support/Localization.h"
#include "Support/WorkCancellation.h"

#include <QCoro/QCoroFuture>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>

#include <chrono>

namespace wendroft::PDFExport {

using namespace Qt::StringLiterals;

namespace {

using Clock = std::chrono::steady_clock;

bool isCancelled(const std::shared_ptr<WorkCancellation>& cancellation)
{
    // Without a token the job cannot be cancelled.
    return cancellation && cancellation->isCancelled();
}

// Leading front matter is not printed, unless it is all the document holds (the editor's empty
// last paragraph aside).
void dropFrontMatter(TextStorage& storage)
{
    const AttributedString& text = storage.text();
    // Front matter may span several paragraphs. Each pass moves end to the start of the next
    // paragraph and stops at the first of another kind, so a raw block further down is kept.
    int end = 0;
    while (end < text.length()) {
        const auto* raw = blockInfo(text, end)->leaf().as<Leaf::Raw>();
        if (!raw || raw->kind != RawKind::FrontMatter)
            break;
        end = text.paragraphRange(TextRange(end, 0)).end();
    }
    const bool followedByContent = !QStringView(text.string()).mid(end).trimmed().isEmpty();
    if (end > 0 && followedByContent)
        storage.replaceCharacters(TextRange(0, end), AttributedString());
}

std::shared_ptr<const TextAttachment> attachmentAt(const AttributedString& text, int index)
{
    const auto value = text.attribute(kAttachmentAttribute, index);
    // Null covers both a character without an attachment and a value of another type, so callers
    // need one test only.
    return value ? value->as<TextAttachment>() : nullptr;
}

int pendingImages(const AttributedString& text)
{
    int pending = 0;
    text.enumerateAttribute(kAttachmentAttribute, TextRange(0, text.length()),
        [&](const std::optional<AttributeValue>& value, TextRange, bool&) {
            const auto image = value ? value->as<ImageAttachment>() : nullptr;
            if (!image)
                return;
            const auto state = image->loading().state;
            // An image whose load has not started counts as pending too. A failed one does not: it
            // ends the wait and is left for missingAsset to report.
            pending += state == ImageAttachment::LoadState::Idle
                || state == ImageAttachment::LoadState::Loading;
        });
    return pending;
}

bool isBusy(EditorController& controller)
{
    const AttributedString& text = controller.storage().text();
    // Renders are tracked in two places, the styler and the rendering object, and both must be
    // idle besides the images. Empty text skips the image scan.
    return (!text.isEmpty() && pendingImages(text) > 0) || controller.styler().hasPendingRenders()
        || !controller.rendering().outstandingDiagrams().isEmpty();
}

bool hasImage(const std::optional<DiagramRenderOutput>& output)
{
    return output && !output->error && !output->image.isNull();
}

// Why a picture has no image to draw, in the words HTML export uses where they apply.
QString whyNotLoaded(const ImageAttachment& image)
{
    // Only a recorded failure has a specific reason; an image still idle or loading when the
    // deadline passed ends here.
    if (image.loading().state != ImageAttachment::LoadState::Failed)
        return L(u"export.picture.timeout"_s);
    const std::optional<QUrl> url = ImageLoader::resolve(image.source(), image.baseURL());
    if (!url)
        return L(u"export.picture.unresolved"_s);
    // Tested before isLocalFile, because a data address is no local file and would otherwise be
    // reported as a failed download.
    if (url->scheme() == u"data")
        return L(u"export.picture.notAPicture"_s);
    if (!url->isLocalFile())
        return L(u"export.picture.download"_s);
    if (!QFileInfo::exists(url->toLocalFile()))
        return L(u"export.picture.missing"_s);
    return L(u"export.picture.notAPicture"_s);
}

// The first picture, formula or diagram without what the page would draw, and why; none when
// everything is there.
std::optional<DocumentExportError> missingAsset(
    EditorController& controller, const DiagramRenderer& renderer)
{
    const AttributedString& text = controller.storage().text();
    std::optional<DocumentExportError> missing;
    // Attributes are constant within a run, so looking at its first character is enough.
    text.enumerateAttributes(TextRange(0, text.length()),
        [&](const Attributes& attributes, TextRange range, bool& stop) {
            if (const auto attachment = attachmentAt(text, range.location)) {
                if (const auto* math = dynamic_cast<const MathAttachment*>(attachment.get())) {
                    // Formulas keep no result that is read here: the request is rebuilt from the
                    // LaTeX and its place in the text, and the renderer's cache is asked for it.
                    // It has to equal the request that was rendered, or a finished formula counts
                    // as missing.
                    if (!hasImage(renderer.cached(MathAttachmentCell::request(
                            math->latex(), text, range.location, controller.textView()))))
                        missing = DocumentExportError::assets();
                } else if (const auto* image
                    = dynamic_cast<const ImageAttachment*>(attachment.get())) {
                    // The image is held weakly, so the test is whether it is still there to draw,
                    // not what the load state says.
                    if (!image->loading().loadedImage.lock())
                        missing
                            = DocumentExportError::picture(image->source(), whyNotLoaded(*image));
                }
            }
            // A run may carry both an attachment and a diagram mark; testing missing first keeps
            // the attachment's more precise error.
            if (const auto it = attributes.constFind(kDiagramAttribute);
                !missing && it != attributes.constEnd()) {
                // A mark that desires no render has nothing to wait for. Otherwise the render it
                // shows must be free of errors and still be in the cache.
                if (const auto mark = it->as<DiagramMark>(); mark && mark->desired()) {
                    if (mark->error() || !mark->shown()
                        || !hasImage(renderer.cached(*mark->shown())))
                        missing = DocumentExportError::assets();
                }
            }
            stop = missing.has_value();
        });
    return missing;
}

// Waits until images have loaded and renders have come back, applying them as they arrive.
QCoro::Task<std::expected<void, DocumentExportError>> waitForLayoutAndImages(
    EditorController& controller, const DiagramRenderer& renderer,
    std::shared_ptr<WorkCancellation> cancellation)
{
    LayoutManager& layout = controller.layoutManager();
    layout.ensureLayout(TextRange(0, controller.storage().text().length()));
    // One deadline for all assets together, not one per picture: 10,000 ms at 50 ms a poll gives
    // about 200 rounds at most.
    const auto deadline = Clock::now() + std::chrono::milliseconds(kReadyDeadlineMs);
    while (isBusy(controller)) {
        // Names the first asset that is missing. The general error stands in when work is still
        // outstanding although nothing is found missing.
        if (Clock::now() >= deadline)
            co_return std::unexpected(
                missingAsset(controller, renderer).value_or(DocumentExportError::assets()));
        // Suspends instead of blocking, so the event loop can deliver loads and renders meanwhile.
        co_await EventLoopPause(std::chrono::milliseconds(kPollMs));
        if (isCancelled(cancellation))
            co_return std::unexpected(DocumentExportError::cancelled());
        controller.rendering().flushLoadedImages();
        controller.rendering().flushRenderedDiagrams();
    }
    // The loop may not have run at all, or work may have finished after its last flush, so results
    // are applied once more before the final layout.
    controller.rendering().flushLoadedImages();
    controller.rendering().flushRenderedDiagrams();
    layout.ensureLayout(TextRange(0, controller.storage().text().length()));
    // No longer busy does not mean successful, since failed loads are not pending either.
    if (const std::optional<DocumentExportError> missing = missingAsset(controller, renderer))
        co_return std::unexpected(*missing);
    co_return {};
}

// An editor laid out at the page's width, rendering while nobody sees it; its images stay pinned
// until it goes.
struct OffscreenEditor
{
    explicit OffscreenEditor(DiagramRenderer& renderer)
        : controller(renderer, clock)
    {
        // The pin is keyed by the controller's address, which is why this type cannot be copied.
        ImageLoader::shared().openExportPin(&controller);
        controller.darkOverride = false;
        controller.tracksDiagramFocus = false;
        controller.rendersOffscreen = true;
    }
    // The destructor's body runs before the members are destroyed, so the pin is closed while the
    // controller still exists.
    ~OffscreenEditor() { ImageLoader::shared().closeExportPin(&controller); }
    OffscreenEditor(const OffscreenEditor&) = delete;
    OffscreenEditor& operator=(const OffscreenEditor&) = delete;

    // Declared before the controller, which is constructed with it: members are built in this
    // order and destroyed in reverse.
    TimerRenderClock clock;
    EditorController controller;
};

void drawPageNumber(QPainter& painter, int number, int count)
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setPointSizeF(kPageNumberSize);
    const QString text = QString::number(number) + u" / "_s + QString::number(count);
    // Measured for the painter's device, so that the size matches the resolution the text is drawn
    // at.
    const QFontMetricsF metrics(font, painter.device());
    // The height decides the top edge: for 10 points it is 841.89 - 52 + (52 - 10) / 2 = 810.89.
    const QSizeF size(metrics.horizontalAdvance(text), metrics.height());
    // Centred across the page and within the bottom margin.
    const QPointF topLeft((kPageSize.width() - size.width()) / 2,
        kPageSize.height() - kBottomMargin + (kBottomMargin - size.height()) / 2);
    painter.setFont(font);
    painter.setPen(QColor::fromRgbF(0.55f, 0.55f, 0.55f));
    painter.drawText(QRectF(topLeft, size), Qt::AlignLeft | Qt::AlignTop, text);
}

// textTop: where the page's own lines begin. A page may start above it, to show the top edge of a
// box; lines of the page before are not drawn again there, so the PDF's text holds each once.
void drawPage(QPainter& painter, LayoutManager& layout, const Page& page, qreal textTop)
{
    painter.save();
    // Read from the last transform to the first, a layout height y lands at 40 + 0.75 * (y -
    // page.top) points. With page.top at 1000, a line at 1200 is drawn 190 points down the page.
    painter.translate(kLeftMargin, kTopMargin);
    painter.scale(kScale, kScale);
    painter.translate(0, -page.top);
    const QRectF rect(0, page.top, kLayoutWidth, page.bottom - page.top);
    painter.setClipRect(rect);
    PaintContext context;
    // The same inset goes into laidOutParagraphs, so the cuts and the drawn text share one
    // coordinate system. Changing only one of them would shift the text against the cuts.
    context.origin = QPointF(0, kTopInset);
    context.darkAppearance = false;
    // Half a unit inside the cuts: lines that only touch a cut belong to the other page.
    const QRectF lines(0, textTop + 0.5, kLayoutWidth, page.bottom - textTop - 1);
    // A page with one unit or less of its own lines leaves no height after the half units are
    // taken off; the whole page rectangle is used then.
    layout.draw(painter, lines.height() > 0 ? lines : rect, context);
    painter.restore();
}

// The document laid out at the page's width in an editor nobody sees, cut into pages.
struct PagedDocument
{
    explicit PagedDocument(DiagramRenderer& diagrams)
        : renderer(diagrams)
        , editor(diagrams)
    { }

    DiagramRenderer& renderer;
    OffscreenEditor editor;
    // Empty until layOut succeeds. Tops and bottoms are in layout units of this editor, so laying
    // it out again makes them stale.
    std::vector<Page> pages;
};

QCoro::Task<std::expected<void, DocumentExportError>> layOut(PagedDocument& document,
    QString markdown, std::optional<QUrl> baseURL, std::shared_ptr<WorkCancellation> cancellation,
    DiagramRenderer& diagrams)
{
    // The lambda owns copies, since it runs on another thread and the text is needed again below
    // for load.
    QFuture<MarkdownImporter::Result> importing
        = DocumentExport::onQueue<MarkdownImporter::Result>([markdown, baseURL] {
              MarkdownImporter importer(baseURL);
              return importer.importDocument(markdown);
          });
    const MarkdownImporter::Result imported = co_await importing;
    // A running import is not interrupted; a cancellation during it is noticed only here.
    if (isCancelled(cancellation))
        co_return std::unexpected(DocumentExportError::cancelled());

    EditorController& controller = document.editor.controller;
    controller.load(markdown, baseURL, imported);
    // Done before the layout is measured, so that front matter takes no room and its removal
    // shifts no page cut.
    dropFrontMatter(controller.storage());
    // The height is unlimited because the text is laid out as one long column and cut into pages
    // afterwards.
    controller.container().setSize(QSizeF(kLayoutWidth, TextContainer::kUnlimited));
    // A page cannot scroll sideways: a table too wide for it is squeezed onto it.
    controller.container().setTablesMayOverflow(false);
    controller.containerWidthDidChange();
    // The cap is stated for a body size of 16 and is divided by the current size's ratio to it: at
    // 20 it becomes 919.87 / 1.25, about 735.9.
    controller.styler().setMaxDiagramHeight(
        kDiagramHeightCap / (EditorTheme::current().bodySize / 16));
    controller.rendering().relayoutDiagrams();

    if (auto ready = co_await waitForLayoutAndImages(controller, diagrams, cancellation); !ready)
        co_return ready;

    // Measured only once everything has arrived, because a late picture could change the heights
    // the cuts rest on.
    const std::vector<LaidOutParagraph> paragraphs = laidOutParagraphs(controller, kTopInset);
    const Breaks breaks = pageBreaks(paragraphs, kBodyHeight, EditorTheme::current());
    document.pages = paginate(breaks.breaks, breaks.end, kBodyHeight);
    co_return {};
}

// Draws every page onto a device measured in points, each scaled by `scale` from the top left.
QCoro::Task<std::expected<void, DocumentExportError>> drawPages(QPainter& painter,
    QPagedPaintDevice& device, PagedDocument& document, qreal scale,
    std::shared_ptr<WorkCancellation> cancellation)
{
    // The document, painter and device are references used across suspensions; they live in the
    // caller's coroutine frame, which awaits this one.
    const std::vector<Page>& pages = document.pages;
    for (std::size_t i = 0; i < pages.size(); ++i) {
        if (isCancelled(cancellation))
            co_return std::unexpected(DocumentExportError::cancelled());
        // Beginning the painter already opened the first page, so a new one is needed only between
        // pages.
        if (i > 0)
            device.newPage();
        // If the page before ended at 1000 and this one starts at 990, its own lines begin at 1000
        // and the 10 units above show only the repeated edge.
        const qreal textTop = i == 0 ? pages[i].top : std::max(pages[i].top, pages[i - 1].bottom);
        // Restored after each page, or the scale would multiply: 0.9 would be 0.81 on the second
        // page.
        painter.save();
        painter.scale(scale, scale);
        drawPage(painter, document.editor.controller.layoutManager(), pages[i], textTop);
        if (pages.size() > 1)
            drawPageNumber(painter, int(i) + 1, int(pages.size()));
        painter.restore();
        co_await EventLoopPause(std::chrono::milliseconds(0)); // let the main thread breathe
    }
    co_return {};
}

QCoro::Task<std::expected<void, DocumentExportError>> writePDF(QString markdown, QString title,
    std::optional<QUrl> baseURL, QString path, std::shared_ptr<WorkCancellation> cancellation,
    DiagramRenderer* renderer)
{
    PagedDocument document(renderer ? *renderer : DiagramRenderer::shared());
    if (auto laidOut = co_await layOut(
            document, std::move(markdown), std::move(baseURL), cancellation, document.renderer);
        !laidOut)
        co_return laidOut;

    // Opened only after the layout has succeeded, because opening truncates: an earlier failure or
    // cancellation leaves an existing file as it was.
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        co_return std::unexpected(DocumentExportError::fileSystem(path, file.errorString()));
    QPdfWriter writer(&file);
    writer.setResolution(72); // one device unit per point
    // Zero margins put the painter's origin at the paper's corner; drawPage adds the margins
    // itself.
    writer.setPageLayout(
        QPageLayout(QPageSize(kPageSize, QPageSize::Point, QString(), QPageSize::ExactMatch),
            QPageLayout::Portrait, QMarginsF()));
    writer.setTitle(title);
    writer.setCreator(u"Wendroft"_s);
    QPainter painter;
    if (!painter.begin(&writer))
        co_return std::unexpected(DocumentExportError::fileSystem(path, file.errorString()));
    const auto drawn = co_await drawPages(painter, writer, document, 1, cancellation);
    // Ending the painter writes the closing part of the PDF, so it comes before the flush, and
    // also when drawing was cancelled.
    painter.end();
    if (!drawn)
        co_return drawn;
    // Drawing does not report failed writes, so the file is asked: flush pushes out what is
    // buffered and error() shows earlier failures.
    if (!file.flush() || file.error() != QFileDevice::NoError)
        co_return std::unexpected(DocumentExportError::fileSystem(path, file.errorString()));
    // Closed first, because the repair works on the path and needs the complete file there.
    file.close();
    if (const auto repaired = PDFTextLayer::repairFile(path); !repaired)
        co_return std::unexpected(DocumentExportError::fileSystem(path, repaired.error()));
    co_return {};
}

// The printer's paper may differ from A4: the pages are scaled down to fit it, never up.
QCoro::Task<std::expected<void, DocumentExportError>> printPages(QString markdown,
    std::optional<QUrl> baseURL, std::shared_ptr<QPrinter> printer,
    std::shared_ptr<WorkCancellation> cancellation, DiagramRenderer* renderer)
{
    PagedDocument document(renderer ? *renderer : DiagramRenderer::shared());
    if (auto laidOut = co_await layOut(
            document, std::move(markdown), std::move(baseURL), cancellation, document.renderer);
        !laidOut)
        co_return laidOut;

    // Used only to name the destination in error messages.
    const QString target
        = printer->outputFileName().isEmpty() ? printer->printerName() : printer->outputFileName();
    // Both settings come before the painter begins, since they fix the coordinates it starts with.
    printer->setFullPage(true); // our own margins, as on the exported page
    printer->setResolution(72); // one device unit per point
    const QRectF paper = printer->paperRect(QPrinter::Point);
    // Letter paper of 612 by 792 points gives min(1, 1.028, 0.941), so about 0.941. On A3 both
    // ratios exceed 1 and the scale stays 1.
    const qreal scale
        = std::min({ 1.0, paper.width() / kPageSize.width(), paper.height() / kPageSize.height() });
    QPainter painter;
    // A failed begin gives no reason, so a general input/output error is reported.
    if (!painter.begin(printer.get()))
        co_return std::unexpected(
            DocumentExportError::fileSystem(target, SystemError { EIO, target }.message()));
    const auto drawn = co_await drawPages(painter, *printer, document, scale, cancellation);
    if (!drawn) {
        // Aborted before the painter ends, because a normal end would complete the job with the
        // pages drawn so far.
        printer->abort();
        painter.end();
        co_return drawn;
    }
    painter.end();
    // Only output to a named PDF file leaves something to repair, and it is complete only after
    // the painter has ended.
    if (printer->outputFormat() == QPrinter::PdfFormat && !printer->outputFileName().isEmpty()) {
        if (const auto repaired = PDFTextLayer::repairFile(printer->outputFileName()); !repaired)
            co_return std::unexpected(DocumentExportError::fileSystem(target, repaired.error()));
    }
    co_return {};
}

} // namespace

// A plain function in front of the coroutine: GCC 12 destroys twice a temporary converted into a
// coroutine's argument.
QCoro::Task<std::expected<void, DocumentExportError>> write(QString markdown, QString title,
    std::optional<QUrl> baseURL, QString path, std::shared_ptr<WorkCancellation> cancellation,
    DiagramRenderer* renderer)
{
    // Each argument already has its parameter's exact type, so no converted temporary arises; keep
    // the two signatures alike.
    return writePDF(std::move(markdown), std::move(title), std::move(baseURL), std::move(path),
        std::move(cancellation), renderer);
}

QCoro::Task<std::expected<void, DocumentExportError>> print(QString markdown,
    std::optional<QUrl> baseURL, std::shared_ptr<QPrinter> printer,
    std::shared_ptr<WorkCancellation> cancellation, DiagramRenderer* renderer)
{
    return printPages(std::move(markdown), std::move(baseURL), std::move(printer),
        std::move(cancellation), renderer);
}

} // namespace wendroft::PDFExport
