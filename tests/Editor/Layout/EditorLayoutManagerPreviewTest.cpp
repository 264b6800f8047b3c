/*
 * Paints notes that hold fenced diagrams into images and reads single pixels back to learn what
 * was drawn. The fixture is handed cachedRender as its source of results, which picks an answer by
 * a word in the diagram's source, so each test chooses a failure, a picture or no result through
 * its Markdown. A test loads text, finds a diagram's box by a needle, paints, and compares colours
 * at points worked out from that box. After an edit or a change of the expanded diagram it
 * restyles and looks the box up again, because the earlier box describes the earlier layout.
 */
#include "DrawingFixture.h"

#include "Appearance/Palette.h"

namespace wendroft::test {

namespace {

// The renderer's cache as the tests want it: failures for sources that ask for one, a plain
// picture for every other source, nothing at all for a source that is still rendering.
std::optional<DiagramRenderOutput> cachedRender(const DiagramRenderRequest& request)
{
    if (request.source.contains(QStringLiteral("pending")))
        return std::nullopt;
    if (request.source.contains(QStringLiteral("failing")))
        return DiagramRenderOutput::failure(QStringLiteral("Parse error"));
    // The reason "empty" is told apart from other failures: the first test expects it on the plain
    // code block background, and "Parse error" on the Caution one.
    if (request.source.contains(QStringLiteral("blank")))
        return DiagramRenderOutput::failure(QStringLiteral("empty"));
    DiagramRenderOutput output;
    output.size = QSizeF(200, 80);
    // 400 by 160 pixels at a ratio of 2 make 200 by 80 points, the size reported above. A new
    // QImage holds undefined pixels, so the solid fill is needed for a test to know the picture by
    // one pixel.
    output.image = QImage(400, 160, QImage::Format_ARGB32_Premultiplied);
    output.image.setDevicePixelRatio(2);
    output.image.fill(QColor(20, 140, 60));
    return output;
}

} // namespace

class EditorLayoutPreviews : public DrawingFixture
{
protected:
    EditorLayoutPreviews()
        : DrawingFixture(cachedRender)
    { }

    // ASSERT macros need a function that returns void, so a miss is recorded with EXPECT and a
    // default box is returned in its place.
    EditorLayoutManager::DiagramBox box(const QString& needle)
    {
        const auto found = manager.diagramBox(at(needle), {});
        EXPECT_TRUE(found) << needle.toStdString();
        return found.value_or(EditorLayoutManager::DiagramBox {});
    }
    // QColor::rgb() gives an opaque value in the form that QImage::pixel() returns, so the two
    // compare directly.
    static QRgb rgb(const DynamicColorPtr& color) { return color->resolved(false).rgb(); }
};

TEST_F(EditorLayoutPreviews, FailedRendersShowNoticesAcrossTheirRoom)
{
    load(QStringLiteral("```mermaid\nfailing one\n```\n\n```drawio\nblank\n```\n"));
    const auto failed = box(QStringLiteral("failing"));
    ASSERT_TRUE(failed.mark && failed.mark->collapsed());
    const auto empty = box(QStringLiteral("blank"));
    const QImage collapsed = paint({ 640, fullHeight() });
    // Both samples are taken 3 in from the left edge and 8 below the middle, away from the
    // notice's centre line.
    const int failedY = int(failed.rect.center().y()) + 8;
    EXPECT_EQ(collapsed.pixel(int(failed.rect.left()) + 3, failedY),
        rgb(Palette::callout(CalloutKind::Caution).background));
    EXPECT_EQ(collapsed.pixel(int(empty.rect.left()) + 3, int(empty.rect.center().y()) + 8),
        rgb(Palette::codeBlockBackground()))
        << "an empty drawing is a plain notice";

    // The mark's group names the diagram to expand. The change shows only after the restyle, so
    // the box is fetched anew.
    styler.setExpandedDiagram(failed.mark->group());
    restyle();
    const auto open = box(QStringLiteral("failing"));
    ASSERT_FALSE(open.mark->collapsed());
    const QImage expanded = paint({ 640, fullHeight() });
    const int openY = int(open.rect.center().y()) + 8;
    // The inset of 8 lies between the two samples: 3 from the left edge is still outside the
    // notice, 12 is inside it.
    EXPECT_NE(expanded.pixel(int(open.rect.left()) + 3, openY),
        rgb(Palette::callout(CalloutKind::Caution).background))
        << "an open diagram's notice is 8 pt narrower on each side";
    EXPECT_EQ(expanded.pixel(int(open.rect.left()) + 12, openY),
        rgb(Palette::callout(CalloutKind::Caution).background));
}

TEST_F(EditorLayoutPreviews, MissingRendersAreAskedForWhenDrawn)
{
    QList<DiagramRenderRequest> requested;
    manager.setRenderRequest(
        [&](const DiagramRenderRequest& request) { requested.append(request); });
    // The callback is set before the load so that no request can be missed. Of the two diagrams
    // only the first has no result in cachedRender, hence one request.
    load(QStringLiteral("```mermaid\npending graph\n```\n\n```mermaid\ndrawn graph\n```\n"));
    paint({ 640, fullHeight() });
    ASSERT_EQ(requested.size(), 1);
    EXPECT_TRUE(requested.front().source.contains(QStringLiteral("pending graph")));
}

// An edited diagram keeps its earlier picture up, and its new source is still rendered.
TEST_F(EditorLayoutPreviews, AnEditedDiagramShowsItsEarlierPictureAndAsksForTheNewOne)
{
    QList<DiagramRenderRequest> requested;
    manager.setRenderRequest(
        [&](const DiagramRenderRequest& request) { requested.append(request); });
    load(QStringLiteral("```mermaid\ndrawn graph\n```\n"));
    paint({ 640, fullHeight() });
    EXPECT_TRUE(requested.isEmpty());

    // Replaces the five letters of "drawn", which turns a source with a picture into one that
    // cachedRender has no answer for.
    storage.replaceCharacters({ at(QStringLiteral("drawn")), 5 }, QStringLiteral("pending"));
    restyle();
    const auto edited = box(QStringLiteral("pending graph"));
    ASSERT_TRUE(edited.mark && edited.mark->shown());
    // shown() still carries the request of the earlier picture, while the box was found by the new
    // source.
    EXPECT_TRUE(edited.mark->shown()->source.contains(QStringLiteral("drawn graph")));
    const QImage picture = paint({ 640, fullHeight() });
    EXPECT_EQ(picture.pixel(edited.rect.center().toPoint()), QColor(20, 140, 60).rgb());
    ASSERT_EQ(requested.size(), 1);
    EXPECT_TRUE(requested.front().source.contains(QStringLiteral("pending graph")));
}

// A ring is expected when the selection covers a drawio block's whole range. One character less
// gives none, and neither does a whole Mermaid diagram.
TEST_F(EditorLayoutPreviews, OnlyAWholeSelectedDrawingShowsASelectionRing)
{
    load(QStringLiteral("```drawio\n<mxfile/>\n```\n\n```mermaid\ngraph TD\n```\n"));
    struct Case
    {
        const char* name;
        QString needle;
        bool whole;
        bool ring;
    };
    const QList<Case> cases {
        { "whole drawing", QStringLiteral("<mxfile/>"), true, true },
        { "part of a drawing", QStringLiteral("<mxfile/>"), false, false },
        { "whole Mermaid diagram", QStringLiteral("graph TD"), true, false },
    };
    const QSize size(640, fullHeight());
    const QImage unselected = paint(size);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto diagram = box(c.needle);
        // The picture is centred in the box at the mark's size, so its edges come from the centre
        // less half of each dimension.
        const QRectF image(diagram.rect.center().x() - diagram.mark->size().width() / 2,
            diagram.rect.center().y() - diagram.mark->size().height() / 2,
            diagram.mark->size().width(), diagram.mark->size().height());
        PaintContext context;
        context.selectionColor = Palette::selection()->resolved(false);
        context.selection = c.whole
            ? diagram.range
            : TextRange { diagram.range.location, diagram.range.length - 1 };
        const QImage picture = paint(size, context);
        // This point is 4 left of the picture at half its height. Comparing it with the unselected
        // painting shows a ring without naming its colour, and the centre pixel shows that the
        // selection does not tint the picture.
        const QPoint onRing(int(image.left() - 4), int(image.center().y()));
        EXPECT_EQ(picture.pixel(onRing) != unselected.pixel(onRing), c.ring);
        EXPECT_EQ(picture.pixel(image.center().toPoint()), QColor(20, 140, 60).rgb());
    }
}

} // namespace wendroft::test
