/*
 * Runs edit_section on a small document in memory and checks the reply the model reads, the text
 * left behind and the refusals. A section reaches from its heading to the next one of the same or
 * a higher level, so an edit of Notes also takes in its sub-heading Sub. The line numbers expected
 * below all follow from the document made in SetUp.
 */
#include "AI/Tools/EditSectionTool.h"

#include "AI/Tools/ToolTestSupport.h"

namespace wendroft {
namespace {

using namespace Qt::StringLiterals;
using namespace testing;
using Document = InMemoryAgentEnvironment::Document;

class EditSectionToolTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        useEnglish();
        env.setDocument(u"a.md"_s,
            Document { u"# Notes\n\nintro\n\n## Sub\n\nsub text\n\n# Next\n\nnext text\n"_s });
        env.setActivePath(u"a.md"_s);
    }
    // Gives the reply as the model sees it, so successes and refusals can be compared as plain
    // text.
    QString edit(const char* json) { return modelText(runTool(*tool, json, env)); }
    // Keeps the status line and drops the lines of the document quoted after it.
    QString firstLine(const char* json) { return edit(json).section(u'\n', 0, 0); }

    InMemoryAgentEnvironment env;
    std::shared_ptr<const AgentTool> tool = standardTool(u"edit_section"_s);
};

TEST_F(EditSectionToolTest, MessagesNameTheOperationTheSectionAndWhatItTookAlong)
{
    const struct
    {
        const char* args;
        const char* firstLine;
    } cases[] = {
        { R"({"heading": "notes", "operation": "Append", "content": "more"})",
            "OK: append on section “Notes” in a.md. Lines 9–9 now read:" },
        { R"({"heading": "Notes", "operation": "delete"})",
            "OK: delete on section “Notes” (it contained 1 sub-heading, now deleted too) in a.md. "
            "Lines 1–1 now read:" },
        { R"({"heading": "Notes", "operation": "replace_content", "content": ""})",
            "OK: replace content on section “Notes” (it contained 1 sub-heading, now replaced "
            "too) in a.md. Lines 2–2 now read:" },
        { R"({"heading": "Sub", "operation": "delete"})",
            "OK: delete on section “Sub” in a.md. Lines 5–5 now read:" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        // Each case starts from the original document again; the second one deletes the very
        // section the third one needs.
        SetUp();
        EXPECT_EQ(firstLine(c.args), QString::fromUtf8(c.firstLine));
    }
}

// An empty string is valid content here and means clearing the section. The heading line itself
// stays.
TEST_F(EditSectionToolTest, ReplacingContentWithNothingEmptiesTheSection)
{
    edit(R"({"heading": "Next", "operation": "replace_content", "content": ""})");
    EXPECT_FALSE(env.document(u"a.md"_s)->text.contains(u"next text"_s));
    EXPECT_TRUE(env.document(u"a.md"_s)->text.contains(u"# Next"_s));
}

// The operation is checked before the content: the third case lacks both and gets the message
// about the operation. Content made only of spaces counts as missing for append, whereas
// replace_content refuses only content that is absent.
TEST_F(EditSectionToolTest, BadArgumentsAreRefusedWithTheirMessages)
{
    const struct
    {
        const char* args;
        const char* error;
    } cases[] = {
        { R"({"operation": "append", "content": "x"})", "heading is required." },
        { R"({"heading": "Notes", "operation": "rewrite"})",
            "operation must be one of: replace_content, append, prepend, insert_before, delete." },
        { R"({"heading": "Notes"})",
            "operation must be one of: replace_content, append, prepend, insert_before, delete." },
        { R"({"heading": "Notes", "operation": "append"})", "content is required for append." },
        { R"({"heading": "Notes", "operation": "append", "content": "  "})",
            "content is required for append." },
        { R"({"heading": "Notes", "operation": "replace_content"})",
            "content is required for replace_content (pass an empty string to clear the "
            "section)." },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        EXPECT_EQ(edit(c.args), u"Error: "_s + QString::fromUtf8(c.error));
    }
    // The refused calls must leave no change behind for the turn.
    EXPECT_TRUE(env.endTurn().isEmpty());
    // The title needs only the heading, so it can be made from arguments that would be refused
    // when run.
    EXPECT_EQ(tool->summary(arguments(R"({"heading": "Notes"})")).title, u"Edit section “Notes”"_s);
}

} // namespace
} // namespace wendroft
