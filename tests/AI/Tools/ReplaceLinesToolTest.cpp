#include "AI/Tools/ReplaceLinesTool.h"

#include "AI/Tools/ToolTestSupport.h"

namespace wendroft {
namespace {

using namespace Qt::StringLiterals;
using namespace testing;
using Document = InMemoryAgentEnvironment::Document;

TEST(ReplaceLinesTool, MessageNamesTheRangeAsSent)
{
    useEnglish();
    const struct
    {
        const char* args;
        const char* firstLine;
        const char* text; // the document afterwards, when it changed
    } cases[] = {
        { R"({"start_line": 2, "end_line": 3, "new_text": "x"})", "OK: replaced lines 2–3 in a.md.",
            "1\nx\n4\n" },
        { R"({"start_line": 2, "end_line": 999, "new_text": "x"})",
            "OK: replaced lines 2–999 in a.md.", "1\nx\n" },
        { R"({"start_line": 1, "end_line": 2, "new_text": ""})", "OK: deleted lines 1–2 in a.md.",
            "3\n4\n" },
        { R"({"start_line": 2, "new_text": "x"})", "Error: start_line and end_line are required.",
            nullptr },
        { R"({"start_line": 2, "end_line": 2})",
            "Error: new_text is required. Pass an empty string to delete the lines.", nullptr },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        InMemoryAgentEnvironment env;
        env.setDocument(u"a.md"_s, Document { numberLines(4) });
        env.setActivePath(u"a.md"_s);
        const QString text = modelText(runTool(*standardTool(u"replace_lines"_s), c.args, env));
        EXPECT_EQ(
            text.section(u'\n', 0, 0).section(u" Lines"_s, 0, 0), QString::fromUtf8(c.firstLine));
        EXPECT_EQ(
            env.document(u"a.md"_s)->text, c.text ? QString::fromUtf8(c.text) : numberLines(4));
    }
    const auto tool = standardTool(u"replace_lines"_s);
    EXPECT_EQ(tool->summary(arguments(R"({"start_line": 4, "end_line": 4})")).title,
        u"Edit current document, line 4"_s);
    EXPECT_EQ(
        tool->summary(arguments(R"({"path": "x/a.md", "start_line": 4, "end_line": 6})")).title,
        u"Edit a.md, lines 4–6"_s);
}

} // namespace
} // namespace wendroft
