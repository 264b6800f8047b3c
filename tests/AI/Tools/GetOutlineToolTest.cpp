/*
 * Checks the outline in its two forms: the full text for the model, with a line number for each
 * heading, and the short count for the user. One test relies on the active document and the other
 * names its file.
 */
#include "AI/Tools/GetOutlineTool.h"

#include "AI/Tools/ToolTestSupport.h"

namespace wendroft {
namespace {

using namespace Qt::StringLiterals;
using namespace testing;
using Document = InMemoryAgentEnvironment::Document;

// The arguments are empty, so the tool falls back to the active path.
TEST(GetOutlineTool, ListsHeadingsWithLinesAndLevels)
{
    useEnglish();
    InMemoryAgentEnvironment env;
    env.setDocument(u"a.md"_s, Document { u"# One\n\ntext\n## Two\n"_s });
    env.setActivePath(u"a.md"_s);
    const auto outcome = runTool(*standardTool(u"get_outline"_s), "{}", env);
    ASSERT_TRUE(outcome);
    // The line break at the end adds no fifth line. The numbers are lines of the document, so Two
    // is L4 and not the second entry.
    EXPECT_EQ(outcome->text, u"File: a.md — 4 lines, 2 headings\nL1  # One\nL4  ## Two"_s);
    EXPECT_EQ(outcome->detail, u"2 headings"_s);
    EXPECT_EQ(outcome->target, std::nullopt);
}

// The header keeps the plural even for one line, and a document without headings gets an explicit
// note instead of an empty list. The title uses just the file name, the reply the full path.
TEST(GetOutlineTool, DocumentWithoutHeadingsSaysSoAndKeepsLinesPlural)
{
    useEnglish();
    InMemoryAgentEnvironment env;
    env.setDocument(u"notes/b.md"_s, Document { u"just text\n"_s });
    const std::shared_ptr<const AgentTool> tool = standardTool(u"get_outline"_s);
    const auto outcome = runTool(*tool, R"({"path": "notes/b.md"})", env);
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->text, u"File: notes/b.md — 1 lines, 0 headings\n(no headings)"_s);
    EXPECT_EQ(outcome->detail, u"0 headings"_s);
    EXPECT_EQ(tool->summary(arguments(R"({"path": "notes/b.md"})")).title, u"Outline of b.md"_s);
}

} // namespace
} // namespace wendroft
