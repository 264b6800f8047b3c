/*
 * Checks that diagram SVGs can share a page without clashing ids, and that pictures and KaTeX
 * fonts travel inside the output as data URLs. Renaming goes through an embedder object whose
 * serial grows with each unique() call, so the order of calls within a test decides the expected
 * names. The other functions are called on the class itself and need no such object. Picture and
 * font expectations are computed from the bundled web assets, so those tests need the assets to be
 * present.
 */
#include "Document/Export/DiagramEmbedder.h"

#include "Document/Export/ExportTestSupport.h"
#include "Editor/Layout/DiagramRenderer.h"
#include "Platform/Web/WebAssets.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

namespace wendroft {
namespace {

using namespace Qt::StringLiterals;

// The shape of a Mermaid SVG from the render page: the root's id in the style rules, derived ids
// on markers and nodes, references through url(#...) and href, and label text.
const QString kMermaidSVG
    = uR"svg(<svg id="mermaid-1" aria-labelledby="chart-title-mermaid-1"><title id="chart-title-mermaid-1">mermaid-1 mermaid-12</title><style>#mermaid-1{fill:#333}#mermaid-1 .edge{marker-end:url(#mermaid-1_arrow)}</style><marker id="mermaid-1_arrow"/><path marker-end="url(#mermaid-1_arrow)"/><g id="mermaid-12"><use href="#mermaid-12"/><use xlink:href='#mermaid-1_arrow'/><text>see mermaid-1 and #mermaid-12</text></g></svg>)svg"_s;

TEST(DiagramEmbedder, MermaidIdentifiersAreRenamedPerSVGAndNeverInLabels)
{
    // A fresh embedder starts at serial 1. In the first result mermaid-1 becomes dg1x0 and
    // mermaid-12 becomes dg1x1, while suffixes such as _arrow are kept. Replacing mermaid-1 as a
    // bare prefix would wrongly turn mermaid-12 into dg1x02.
    DiagramEmbedder embedder(DiagramRenderer::shared());
    const QString first = embedder.unique(kMermaidSVG);
    EXPECT_TEXT_EQ(first,
        uR"svg(<svg id="dg1x0" aria-labelledby="chart-title-dg1x0"><title id="chart-title-dg1x0">mermaid-1 mermaid-12</title><style>#dg1x0{fill:#333}#dg1x0 .edge{marker-end:url(#dg1x0_arrow)}</style><marker id="dg1x0_arrow"/><path marker-end="url(#dg1x0_arrow)"/><g id="dg1x1"><use href="#dg1x1"/><use xlink:href='#dg1x0_arrow'/><text>see mermaid-1 and #mermaid-12</text></g></svg>)svg"_s);
    // The same input again must get new names, or two copies of one diagram on a page would share
    // ids.
    const QString second = embedder.unique(kMermaidSVG);
    EXPECT_TRUE(second.startsWith(u"<svg id=\"dg2x0\""_s));
    EXPECT_TRUE(second.contains(u"<g id=\"dg2x1\">"_s));
}

TEST(DiagramEmbedder, SVGWithoutIdentifiersStaysButStillAdvancesTheSerial)
{
    DiagramEmbedder embedder(DiagramRenderer::shared());
    // The only mermaid-7 here is label text, so there is nothing to rename.
    const QString plain = u"<svg><text>mermaid-7</text></svg>"_s;
    EXPECT_TEXT_EQ(embedder.unique(plain), plain);
    EXPECT_TRUE(embedder.unique(kMermaidSVG).startsWith(u"<svg id=\"dg2x0\""_s));
}

TEST(DiagramEmbedder, DrawioSVGLosesItsWarningLinkAndCarriesItsPictures)
{
    // Stops the test early if the picture is absent, because the expected text below dereferences
    // it.
    const auto pixel = WebAssets::shared().asset(u"images/1x1.png"_s);
    ASSERT_TRUE(pixel.has_value()) << "the draw.io assets are missing";
    const QString svg
        = u"<svg><image xlink:href=\"images/1x1.png\"/><image href=\"images/x.webp\"/>"
          "<image href=\"img/not-in-the-pack.png\"/>"
          "<a target=\"_blank\" href=\"https://example.com/svg-export-text-problems\">"
          "<text>Text is not\nSVG - cannot display</text></a></svg>"_s;
    // Only the PNG is inlined. The webp has no supported type and the last picture has no asset,
    // so both references stay as written, while the link goes together with the text inside it.
    EXPECT_TEXT_EQ(DiagramEmbedder::standalone(svg),
        u"<svg><image xlink:href=\"data:image/png;base64,"_s
            + QString::fromLatin1(pixel->toBase64())
            + u"\"/><image href=\"images/x.webp\"/><image href=\"img/not-in-the-pack.png\"/></svg>"_s);
}

TEST(DiagramEmbedder, PictureTypesFollowTheExtension)
{
    const struct
    {
        QString path;
        std::optional<QString> type;
    } cases[] = {
        { u"a.SVG"_s, u"image/svg+xml"_s },
        { u"images/b.png"_s, u"image/png"_s },
        { u"c.gif"_s, u"image/gif"_s },
        { u"d.jpg"_s, u"image/jpeg"_s },
        { u"e.JPEG"_s, u"image/jpeg"_s },
        { u"f.webp"_s, std::nullopt },
        { u"noextension"_s, std::nullopt },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        EXPECT_EQ(DiagramEmbedder::imageType(c.path), c.type);
    }
}

TEST(DiagramEmbedder, KatexStylesheetCarriesEveryWoff2FontAsData)
{
    const auto original = WebAssets::read(u"katex/katex.min.css"_s, WebAssets::shared().folder());
    ASSERT_TRUE(original.has_value());
    const QRegularExpression woff2(u"url\\(fonts/[^)]+\\.woff2\\)"_s);
    const qsizetype fonts = QString::fromUtf8(*original).count(woff2);
    // Without this floor, a pattern that matched nothing would let the later comparison pass as 0
    // equals 0.
    ASSERT_GT(fonts, 10);
    // Bound by reference, since a copy would have its own address and break the identity check at
    // the end.
    const QString& sheet = DiagramEmbedder::katexStylesheet();
    EXPECT_EQ(sheet.count(woff2), 0);
    EXPECT_EQ(sheet.count(u"url(data:font/woff2;base64,"_s), fonts);
    EXPECT_FALSE(sheet.contains(u"url(fonts/"_s)); // nor a fallback beside the page
    EXPECT_EQ(&DiagramEmbedder::katexStylesheet(), &sheet); // made once
}

} // namespace
} // namespace wendroft
