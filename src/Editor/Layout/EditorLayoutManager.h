#pragma once

#include "BlockModel/BlockInfo.h"
#include "Editor/Layout/ListMarker.h"
#include "Editor/Layout/Region.h"
#include "Editor/Theme/DiagramMark.h"
#include "Editor/Theme/DiagramRenderRequest.h"
#include "Platform/Text/LayoutManager.h"

#include <QFont>
#include <QHash>
#include <QList>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace wendroft {

class AttributedString;

// The layout manager of the rich editor. The text holds no drawing of its own for containers and
// list items; this manager draws them around the laid-out text: callout boxes with their icons,
// quote bars, code and raw frames, diagram frames and previews, the block highlight, list
// markers and task checkboxes, inline chips, the selection and the placeholder hint. Colours are
// resolved for the appearance when drawn. Main thread only.
class EditorLayoutManager : public LayoutManager
{
    Q_OBJECT

public:
    // What the diagram renderer's cache holds for a request (DiagramRenderer::cached).
    using DiagramCache
        = std::function<std::optional<DiagramRenderOutput>(const DiagramRenderRequest&)>;
    // Asks the editor for an urgent render of a preview that has nothing to show yet.
    using RenderRequest = std::function<void(const DiagramRenderRequest&)>;

    struct Placeholder
    {
        int location = 0;
        QString text;
        friend bool operator==(const Placeholder&, const Placeholder&) = default;
    };
    struct CodeBox
    {
        QRectF rect;
        TextRange range; // the whole block
    };
    struct DiagramBox
    {
        QRectF rect; // the room of the preview
        TextRange range; // the whole block
        DiagramMarkPtr mark;
    };

    explicit EditorLayoutManager(DiagramCache cache = {}, QObject* parent = nullptr);

    const std::optional<Placeholder>& placeholder() const { return m_placeholder; }
    // Redraws the old and the new location.
    void setPlaceholder(std::optional<Placeholder> placeholder);
    const std::optional<TextRange>& blockHighlight() const { return m_blockHighlight; }
    // Does not redraw: whoever sets it asks the view to.
    void setBlockHighlight(std::optional<TextRange> range) { m_blockHighlight = range; }
    void setRenderRequest(RenderRequest request) { m_renderRequest = std::move(request); }

    // The decorated blocks that the glyphs touch, each at its full extent, in drawing order.
    std::vector<Region> regions(TextRange glyphRange);
    std::vector<Region> regions(const std::vector<TextRange>& glyphRanges);
    // Where a region is drawn, in view coordinates: a callout's box, a quote's bar, the frame of
    // a code, raw or diagram block.
    QRectF regionFrame(const Region& region, QPointF origin);
    void drawBlockDecorations(
        QPainter& painter, const std::vector<TextRange>& glyphRanges, const PaintContext& context);
    void drawBlockHighlight(QPainter& painter, TextRange glyphRange, const PaintContext& context);

    // The frame of the code block at a location and the block's range; view coordinates.
    std::optional<CodeBox> codeBox(int location, QPointF origin);
    // The preview room of the diagram block at a location, its range and its mark.
    std::optional<DiagramBox> diagramBox(int location, QPointF origin);

    // The markers of the list items whose first paragraphs the glyphs touch.
    std::vector<ListMarker> listMarkers(TextRange glyphRange, QPointF origin);
    // The start of the paragraph whose task checkbox, grown by 5 on every side, holds the point
    // (container coordinates).
    std::optional<int> taskCheckbox(QPointF point);

    // The selection as painted: one rect per line fragment, within the used rect vertically,
    // widened over chips and by a tail at a selected line end, snapped to device pixels.
    QList<QRectF> selectionRects(
        const QList<QRectF>& rects, TextRange characterRange, const PaintContext& context);
    // The chips of a background run of inline code, a key or a highlight, in view coordinates:
    // the run's rects off the line spacing, a key's cap, code widened; empty for any other run.
    QList<QRectF> chipFrames(const QList<QRectF>& rects, TextRange characterRange,
        const QColor& color, const PaintContext& context);
    // How far a chip reaches beyond its glyphs at a character: 3 for a key, 2 for code, else 0.
    qreal chipPadding(int at) const;
    // The range holds images and line feeds only, and at least one image.
    bool coversOnlyImages(TextRange range) const;

    void processEditing(TextStorage& storage, const TextStorageEdit& edit) override;
    void fillBackgroundRects(QPainter& painter, const QList<QRectF>& rects,
        TextRange characterRange, const QColor& color, const PaintContext& context) override;

protected:
    // Puts the baseline of a line stretched to its minimum height one descent (of the font at
    // the paragraph's end) above the bottom of that height.
    bool shouldSetLineFragmentRect(
        QRectF& fragment, QRectF& used, qreal& baseline, TextRange glyphRange) override;
    void drawBlockBackgrounds(
        QPainter& painter, const QRectF& dirtyRect, const PaintContext& context) override;
    // List markers, diagram previews and the placeholder hint.
    void drawOverlays(QPainter& painter, const std::vector<TextRange>& glyphRanges,
        const PaintContext& context) override;

private:
    struct Extent
    {
        TextRange first;
        TextRange last;
    };
    // The neighbours of a group running from first to last.
    struct GroupInfos
    {
        BlockInfoPtr first;
        BlockInfoPtr prev; // null at the text's start
        BlockInfoPtr last;
        BlockInfoPtr next; // null at the text's end
    };

    bool canDraw() const;
    const AttributedString& text() const;
    TextRange paragraphAt(int location) const;
    BlockInfoPtr infoAt(int location) const;
    GroupInfos groupInfos(const Extent& extent) const;
    QRectF fragmentRectAt(int location);
    QRectF usedRectAt(int location);
    int lastLineLocation(const Extent& extent) const;
    // Visits the paragraphs of the glyphs; the visitor returns false to stop.
    void forEachParagraph(TextRange glyphRange, const std::function<bool(TextRange)>& visit);

    Extent leafExtent(TextRange paragraph, int key);
    Extent containerExtent(TextRange paragraph, qsizetype index, int id);
    QRectF leafBoxFrame(const Extent& extent, QPointF origin);
    QRectF previewBox(const Extent& extent, const DiagramMark& mark, QPointF origin);
    QRectF calloutFrame(const Region& region, QPointF origin);
    QRectF quoteBar(const Region& region, QPointF origin);
    qreal markerCenterY(int location, QPointF origin);
    qreal descent(const QFont& font);
    qreal fontSizeAt(int location) const;

    void drawRegion(QPainter& painter, const Region& region, const PaintContext& context);
    void drawCallout(
        QPainter& painter, const Region& region, CalloutKind kind, const PaintContext& context);
    void drawLeafBox(QPainter& painter, const QRectF& frame, const PaintContext& context);
    void drawDiagram(QPainter& painter, const Region& region, const DiagramMark& mark,
        const PaintContext& context);

    int ordinal(const Container& item, qsizetype level, TextRange paragraph, const BlockInfo& info);
    std::optional<ListMarker> makeMarker(const Container& item, qsizetype level,
        TextRange paragraph, const BlockInfo& info, QPointF origin);
    void drawMarker(QPainter& painter, const ListMarker& marker, const PaintContext& context);

    void drawDiagramPreviews(
        QPainter& painter, const std::vector<TextRange>& glyphRanges, const PaintContext& context);
    void drawPreview(QPainter& painter, const DiagramMark& mark, const QRectF& box,
        const QRectF& notice, bool selected, const PaintContext& context);
    void drawNotice(QPainter& painter, const QString& text, const QRectF& rect, bool failed,
        const PaintContext& context);
    void drawPlaceholder(QPainter& painter, const PaintContext& context);

    DiagramCache m_diagramCache;
    RenderRequest m_renderRequest;
    std::optional<Placeholder> m_placeholder;
    std::optional<TextRange> m_blockHighlight;
    // Container or leaf id to the starts of its first and last paragraphs; valid until an edit.
    QHash<int, std::pair<int, int>> m_extentCache;
    // List item id to the number shown for it; valid until an edit.
    QHash<int, int> m_ordinalCache;
    QHash<QFont, qreal> m_descentCache; // asked for every line: a font's key costs a string
};

} // namespace wendroft
