/*
 * Checks how a leaf block is recognised as a diagram and which source text is handed on for it.
 * The first two tests call diagramKind, where a code block is decided by its info string and a raw
 * block by its raw kind; the last passes a leaf and its lines to diagramSource. The leaves are
 * built by hand, so no import or styling takes part.
 */
#include "Editor/Theme/DiagramKind.h"

#include <gtest/gtest.h>

namespace wendroft {
namespace {

TEST(DiagramKind, FirstWordOfTheInfoStringInAnyCaseDecides)
{
    struct Case
    {
        const char* info;
        std::optional<DiagramKind> kind;
    };
    // The word has to match whole: "mermaidjs" starts with a known name but gives no kind, while
    // leading blanks and text after the first word are ignored.
    const Case cases[] = {
        { "mermaid", DiagramKind::Mermaid },
        { "Mermaid graph LR", DiagramKind::Mermaid },
        { " \tMERMAID", DiagramKind::Mermaid },
        { "mermaidjs", std::nullopt },
        { "mermaid-x", std::nullopt },
        { "drawio", DiagramKind::Drawio },
        { "draw.io", DiagramKind::Drawio },
        { "drawio2", std::nullopt },
        { "math", DiagramKind::Math },
        { "python", std::nullopt },
        { "", std::nullopt },
        { "   ", std::nullopt },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.info);
        EXPECT_EQ(diagramKind(Leaf::Code { 7, QString::fromUtf8(c.info) }), c.kind);
    }
}

TEST(DiagramKind, OnlyMathRawBlocksAndCodeBlocksAreDiagrams)
{
    EXPECT_EQ(diagramKind(Leaf::Raw { 3, RawKind::Math }), DiagramKind::Math);
    EXPECT_EQ(diagramKind(Leaf::Raw { 3, RawKind::Html }), std::nullopt);
    EXPECT_EQ(diagramKind(Leaf::Raw { 3, RawKind::Other }), std::nullopt);
    EXPECT_EQ(diagramKind(Leaf::Paragraph {}), std::nullopt);
    EXPECT_EQ(diagramKind(Leaf::Heading { 1 }), std::nullopt);
}

TEST(DiagramKind, SourceIsTrimmedAndMathBlocksLoseTheirFences)
{
    struct Case
    {
        const char* name;
        Leaf leaf;
        QStringList lines;
        QString source;
    };
    const Leaf math = Leaf::Raw { 1, RawKind::Math };
    const Leaf mermaid = Leaf::Code { 2, QStringLiteral("mermaid") };
    // Fences come off math only. "$$ x^2 $$" loses both on its single line and then the blanks,
    // leaving "x^2"; a mermaid block keeps its "$$" line as content.
    const Case cases[] = {
        { "OneLineMath", math, { QStringLiteral("$$ x^2 $$") }, QStringLiteral("x^2") },
        { "FencedMath", math, { "$$", "a", "b", "$$" }, QStringLiteral("a\nb") },
        { "OnlyFences", math, { "$$", "$$" }, QString() },
        { "OnlySpaces", math, { "  ", "\t" }, QString() },
        { "CodeKeepsDollars", mermaid, { "$$", "A-->B", "" }, QStringLiteral("$$\nA-->B") },
        { "CodeTrimmed", mermaid, { "", "  graph TD", "A-->B  ", "" },
            QStringLiteral("graph TD\nA-->B") },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(diagramSource(c.leaf, c.lines), c.source);
    }
}

} // namespace
} // namespace wendroft
