#pragma once

#include "Editor/Theme/DiagramRenderRequest.h"
#include "Platform/Text/TextAttachmentCell.h"

#include <QHash>
#include <QSizeF>
#include <QString>

class QObject;

namespace wendroft {

class AttributedString;
class DiagramRenderer;
class MathAttachment;

// The cell of an inline formula: the renderer's image in the colour and size of the text around
// it, hanging below the baseline as deep as the formula does; an estimate until the render
// arrives, and the source in a monospaced font when rendering failed. Owned by its attachment;
// main thread only.
class MathAttachmentCell final : public TextAttachmentCell
{
public:
    // What a formula's box looks like: its size, and its baseline from the top edge down.
    struct Metrics
    {
        QSizeF size;
        qreal baseline = 0;
    };
    static constexpr int kKnownLimit = 4000;

    explicit MathAttachmentCell(const MathAttachment& attachment)
        : m_attachment(attachment)
    { }

    // The renderer whose cache formulas are drawn from: the shared one unless another is set (a
    // test's, with a page of its own); nullptr: the shared one again.
    static void setRenderer(DiagramRenderer* renderer);

    // The size inline math takes at a character: its font's, at least 6, to half a point.
    static qreal fontSize(const AttributedString& text, int index);
    // The editor's dark override when the view is its text view, else the view's appearance.
    static bool isDark(const QObject* view);
    // The render request of a formula at a character of the text, for a view.
    static DiagramRenderRequest request(
        const QString& latex, const AttributedString& text, int index, const QObject* view);
    // The box of a formula before anything was rendered for it at that size.
    static Metrics estimate(const QString& latex, qreal fontSize);
    // The box of a formula whose render finished (or failed) with output.
    static Metrics metrics(const DiagramRenderOutput& output, const QString& latex, qreal fontSize);

    QSizeF cellSize() const override { return m_lastSize; }
    QRectF cellFrame(const TextContainer& container, const QRectF& lineFragment,
        QPointF glyphPosition, int characterIndex) override;
    void draw(QPainter& painter, const QRectF& frame, int characterIndex,
        LayoutManager& layoutManager, const PaintContext& context) override;

private:
    static QString metricsKey(qreal fontSize, const QString& latex);
    static DiagramRenderer& renderer();

    // Measured boxes by font size and source, shared by every cell; emptied beyond 4000.
    static QHash<QString, Metrics> s_known;
    static DiagramRenderer* s_renderer;
    const MathAttachment& m_attachment;
    QSizeF m_lastSize { 24, 20 };
};

} // namespace wendroft
