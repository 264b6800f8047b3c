#include "AI/Tools/ReadFileTool.h"

#include "AI/Tools/ToolTestSupport.h"

namespace wendroft {
namespace {

using namespace Qt::StringLiterals;
using namespace testing;
using Document = InMemoryAgentEnvironment::Document;

class ReadFileToolTest : public ::testing::Test
{
protected:
    void SetUp() override { useEnglish(); }

    QString read(const QString& text, const char* json, bool dirty = false)
    {
        InMemoryAgentEnvironment env;
        env.setDocument(u"a.md"_s, Document { text, true, dirty });
        env.setActivePath(u"a.md"_s);
        const auto outcome = runTool(*tool, json, env);
        if (outcome)
            detail = outcome->detail.value_or(QString());
        return modelText(outcome);
    }

    std::shared_ptr<const AgentTool> tool = standardTool(u"read_file"_s);
    QString detail;
};

TEST_F(ReadFileToolTest, ShowsNumberedLinesUnderAHeader)
{
    EXPECT_EQ(read(u"# Title\n\nBody\n"_s, "{}"),
        u"File: a.md — 3 lines\nShowing lines 1–3:\n1| # Title\n2| \n3| Body"_s);
    EXPECT_EQ(detail, u"3 lines"_s);
    EXPECT_EQ(read(u"only\n"_s, R"({"path": "a.md"})", true),
        u"File: a.md — 1 line, has unsaved changes in the editor\nShowing lines 1–1:\n1| only"_s);
    EXPECT_EQ(detail, u"1 line"_s);
}

TEST_F(ReadFileToolTest, EmptyDocumentIgnoresTheLineArguments)
{
    EXPECT_EQ(read(QString(), R"({"start_line": 50})"),
        u"File: a.md — 0 lines\n(the document is empty)"_s);
    EXPECT_EQ(detail, u"Empty document"_s);
}

TEST_F(ReadFileToolTest, RangesArePagedAndLimited)
{
    struct Case
    {
        const char* name;
        int lines;
        const char* args;
        const char* shown; // the "Showing lines" line
        const char* end; // how the text ends
    };
    const Case cases[] = {
        { "StartZeroReadsFromTheTop", 80, R"({"start_line": 0})", "Showing lines 1–80:", "80| 80" },
        { "DefaultIsOnePage", 2000, "{}", "Showing lines 1–600:",
            "\n600| 600\n…(1400 more lines; call read_file again with start_line=601)" },
        { "AtMost1200Lines", 3000, R"({"start_line": 10, "end_line": 5000})",
            "Showing lines 10–1209:",
            "1209| 1209\n…(1791 more lines; call read_file again with start_line=1210)" },
        { "NumericStringsAreLines", 30, R"({"start_line": "5", "end_line": " 6 "})",
            "Showing lines 5–6:",
            "6| 6\n…(24 more lines; call read_file again with start_line=7)" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString text = read(numberLines(c.lines), c.args);
        EXPECT_EQ(text.section(u'\n', 1, 1), QString::fromUtf8(c.shown));
        EXPECT_TRUE(text.endsWith(QString::fromUtf8(c.end))) << text.right(120).toStdString();
    }
}

TEST_F(ReadFileToolTest, RangesOutsideTheDocumentAreRefused)
{
    EXPECT_EQ(read(numberLines(80), R"({"start_line": 81})"),
        u"Error: start_line 81 is past the end; the document has 80 lines."_s);
    EXPECT_EQ(read(numberLines(80), R"({"start_line": 10, "end_line": 9})"),
        u"Error: end_line (9) must be >= start_line (10)."_s);
    EXPECT_EQ(
        read(numberLines(3), R"({"path": "missing.md"})"), u"Error: File not found: missing.md"_s);
}

TEST_F(ReadFileToolTest, ResultOpensTheFirstLineShown)
{
    InMemoryAgentEnvironment env;
    env.setDocument(u"notes/a.md"_s, Document { numberLines(20) });
    const auto outcome = runTool(*tool, R"({"path": "notes/a.md", "start_line": 4})", env);
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->target, (OpenTarget { u"notes/a.md"_s, 4 }));
    EXPECT_EQ(outcome->detail, u"17 lines"_s);
    EXPECT_FALSE(outcome->isError);
}

TEST_F(ReadFileToolTest, CardTitleNamesTheDocumentAndTheLinesAsSent)
{
    const struct
    {
        const char* args;
        const char* title;
    } cases[] = {
        { "{}", "Read current document" },
        { R"({"path": "notes/a.md", "start_line": 3, "end_line": 3})", "Read a.md, line 3" },
        { R"({"path": "a.md", "start_line": 0, "end_line": 9000})", "Read a.md, lines 0–9000" },
        { R"({"path": "a.md", "start_line": 3})", "Read a.md" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        const ToolSummary summary = tool->summary(arguments(c.args));
        EXPECT_EQ(summary.title, QString::fromUtf8(c.title));
        EXPECT_EQ(summary.symbol, u"doc.text"_s);
    }
}

} // namespace
} // namespace wendroft
