#include "AI/Tools/InsertLinesTool.h"

#include "AI/Tools/ToolTestSupport.h"

namespace wendroft {
namespace {

using namespace Qt::StringLiterals;
using namespace testing;
using Document = InMemoryAgentEnvironment::Document;

TEST(InsertLinesTool, MessageNamesTheLinesAndTheLineInsertedAfter)
{
    useEnglish();
    const struct
    {
        const char* args;
        const char* firstLine;
    } cases[] = {
        { R"({"text": "a\nb"})", "OK: inserted 2 line(s) after line 10 in a.md." },
        { R"({"text": "a", "after_line": 99})", "OK: inserted 1 line(s) after line 10 in a.md." },
        { R"({"text": "a", "after_line": 0})", "OK: inserted 1 line(s) after line 0 in a.md." },
        { R"({"text": ""})", "Error: text is required." },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        InMemoryAgentEnvironment env;
        env.setDocument(u"a.md"_s, Document { numberLines(10) });
        env.setActivePath(u"a.md"_s);
        const QString text = modelText(runTool(*standardTool(u"insert_lines"_s), c.args, env));
        EXPECT_EQ(
            text.section(u'\n', 0, 0).section(u" Lines"_s, 0, 0), QString::fromUtf8(c.firstLine));
    }
}

} // namespace
} // namespace wendroft
