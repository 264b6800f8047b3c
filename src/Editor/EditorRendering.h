#pragma once

#include "Editor/Layout/DiagramRenderOwner.h"
#include "Editor/Theme/DiagramRenderRequest.h"
#include "Platform/Text/TextRange.h"

#include <QList>
#include <QSet>

#include <functional>
#include <memory>
#include <optional>

namespace wendroft {

class DiagramMark;
class DiagramRenderer;
class EditorController;
class EditorScrolling;
class RenderClock;
class TextAttachment;
class WorkCancellation;

// The rendered pictures of one editor: diagrams, formulas and images. It asks the shared renderer
// for what the styled text shows, drops what no block wants any more, and brings arrivals in a
// few at a time, each relaid out where it stands without moving what the reader looks at. It also
// keeps the diagram under the caret expanded to its source.
class EditorRendering : public DiagramRenderOwner
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(EditorRendering)

public:
    static constexpr int kRenderFlushDelayMs = 250; // after the last styling pass
    static constexpr int kArrivalCoalesceMs = 30; // renders and images applied together
    static constexpr int kWidthSettleMs = 80; // after the last column-width change

    // What the rendering asks of the editor's styling.
    struct Styling
    {
        // Styles the ranges again now, their neighbouring paragraphs included.
        std::function<void(const QList<TextRange>& ranges)> restyle;
        // Brings the styler's appearance, width and expanded diagram up to date.
        std::function<void()> prepare;
        std::function<bool()> isLoading;
    };

    // clock: the timers; without one the rendering runs its own real timers.
    EditorRendering(EditorController& editor, EditorScrolling& scrolling, Styling styling,
        DiagramRenderer& renderer, RenderClock* clock);
    ~EditorRendering() override;

    void renderDiagram(const DiagramRenderRequest& request, DiagramRenderPriority priority);
    void diagramDidRender(const DiagramRenderRequest& request) override;
    void imageDidLoad(const TextAttachment* attachment);
    void setRenderingActive(bool active);
    bool isRenderingActive() const { return m_renderingActive; }
    void flushLoadedImages();
    void flushRenderedDiagrams();
    void relayoutDiagrams();
    void containerWidthDidChange();
    const QSet<DiagramRenderRequest>& outstandingDiagrams() const { return m_outstandingDiagrams; }
    // After styling: the block renders it planned are asked for once edits settle (at once while
    // loading), and those of edited-away sources are dropped.
    void scheduleDiagramRenders();
    // A document replaces the old one: nothing it asked for is wanted any more.
    void reset();
    // Relays out the images of ranges, which may now load from elsewhere.
    void relayoutAttachments(QList<TextRange> ranges);

    // The diagram whose source the caret is in, unless focus is not tracked.
    std::optional<int> focusedDiagram() const;
    void updateDiagramFocus();

private:
    void flushPendingRenders();
    void request(const DiagramRenderRequest& request, DiagramRenderPriority priority);
    void cancelOutstanding();
    void relayoutInlineMath(const QSet<DiagramRenderRequest>& requests);
    QList<TextRange> diagramRanges(const std::function<bool(const DiagramMark&)>& predicate) const;
    void revealFocusedPreview();

    EditorController& m_editor;
    EditorScrolling& m_scrolling;
    Styling m_styling;
    DiagramRenderer& m_renderer;
    std::unique_ptr<RenderClock> m_ownClock; // the real timers, unless a clock was given
    RenderClock& m_clock;

    bool m_renderingActive = true;
    QSet<DiagramRenderRequest> m_outstandingDiagrams;
    QSet<DiagramRenderRequest> m_blockDiagramRequests; // of Mermaid, draw.io and display math
    QSet<DiagramRenderRequest> m_renderedDiagrams; // finished, waiting for the flush
    bool m_diagramFlushScheduled = false;
    QSet<const TextAttachment*> m_loadedImages;
    bool m_imageFlushScheduled = false;
    std::shared_ptr<WorkCancellation> m_renderTimer;
    std::shared_ptr<WorkCancellation> m_widthTimer;
};

} // namespace wendroft
