/*
 * Checks opening, moving and deleting against an environment in memory that records the questions
 * asked and the files opened. Opening never asks here, while a move or a delete first checks its
 * arguments and paths, then asks once and acts only on agreement. The tests follow that order, so
 * a refusal must leave no question behind and a declined question must leave the file in place.
 */
#include "AI/Tools/DeleteFileTool.h"
#include "AI/Tools/MoveFileTool.h"
#include "AI/Tools/OpenFileTool.h"

#include "AI/Tools/ToolTestSupport.h"
#include "Support/Localization.h"

namespace wendroft {
namespace {

using namespace Qt::StringLiterals;
using namespace testing;
using Document = InMemoryAgentEnvironment::Document;

class FileToolsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        useEnglish();
        env.setDocument(u"notes/a.md"_s, Document { u"a\n"_s, false });
        env.setActivePath(u"notes/a.md"_s);
    }
    // Fetches the tool by name for each call; what carries over from one call to the next is the
    // state of env.
    std::expected<ToolResult, ToolError> run(const char* tool, const char* json)
    {
        return runTool(*standardTool(QString::fromUtf8(tool)), json, env);
    }

    InMemoryAgentEnvironment env;
};

TEST_F(FileToolsTest, OpenFileShowsTheDocumentAtTheLine)
{
    env.setDocument(u"notes/a.md"_s, Document { u"line\n"_s.repeated(20), false });
    const auto atLine = run("open_file", R"({"path": "notes/a.md", "line": 12})");
    ASSERT_TRUE(atLine);
    EXPECT_EQ(atLine->text, u"OK: opened notes/a.md at line 12."_s);
    EXPECT_EQ(atLine->target, (OpenTarget { u"notes/a.md"_s, 12 }));
    const auto plain = run("open_file", R"({"path": "notes/a.md"})");
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->text, u"OK: opened notes/a.md."_s);
    EXPECT_EQ(plain->target, (OpenTarget { u"notes/a.md"_s, std::nullopt }));
    EXPECT_EQ(env.opened().size(), 2);
    EXPECT_TRUE(env.questions().isEmpty());
}

// The editor scrolls to the line the reply names, also when the model asks for one outside the
// document or beyond what an int holds.
TEST_F(FileToolsTest, OpenFileKeepsTheLineInsideTheDocument)
{
    env.setDocument(u"notes/a.md"_s, Document { u"one\ntwo\nthree\n"_s, false });
    struct Case
    {
        const char* line;
        int shown;
        const char* text;
    };
    const Case cases[] = {
        { "3", 3, "OK: opened notes/a.md at line 3." },
        { "4", 3, "OK: opened notes/a.md at line 3 (line 4 is past the end; line 3 is the last)." },
        { "4294967297", 3,
            "OK: opened notes/a.md at line 3 (line 4294967297 is past the end; line 3 is the "
            "last)." },
        { "99999999999999", 3,
            "OK: opened notes/a.md at line 3 (line 99999999999999 is past the end; line 3 is the "
            "last)." },
        { "0", 1, "OK: opened notes/a.md at line 1 (lines start at 1)." },
        { "-4294967295", 1, "OK: opened notes/a.md at line 1 (lines start at 1)." },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // The digits go in without quotes so that the tool receives a JSON number.
        const QByteArray json = R"({"path": "notes/a.md", "line": )" + QByteArray(c.line) + "}";
        const auto result = run("open_file", json.constData());
        ASSERT_TRUE(result);
        EXPECT_EQ(result->text, QString::fromUtf8(c.text));
        EXPECT_EQ(result->target, (OpenTarget { u"notes/a.md"_s, c.shown }));
        ASSERT_FALSE(env.opened().isEmpty());
        // The line handed to the environment must be the one named in the reply and in the target,
        // not the one asked for.
        EXPECT_EQ(env.opened().last().second, c.shown);
    }
}

// A path made only of spaces counts as missing. For a move one message covers both arguments,
// whichever is absent.
TEST_F(FileToolsTest, MissingArgumentsAreRefusedWithoutAsking)
{
    struct Case
    {
        const char* tool;
        const char* json;
        const char* text;
    };
    const Case cases[] = {
        { "open_file", R"({"path": "   "})", "Error: path is required." },
        { "move_file", R"({"from": "notes/a.md"})", "Error: from and to are required." },
        { "move_file", R"({"from": " ", "to": "b.md"})", "Error: from and to are required." },
        { "delete_file", R"({})", "Error: path is required." },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.tool) + c.json);
        EXPECT_EQ(modelText(run(c.tool, c.json)), QString::fromUtf8(c.text));
    }
    EXPECT_TRUE(env.questions().isEmpty());
}

// Declining is a successful result with its own wording for the model, so the outcome holds a
// value and not an error.
TEST_F(FileToolsTest, MoveAndDeleteAskOnceAndDecliningChangesNothing)
{
    struct Case
    {
        const char* tool;
        const char* json;
        ApprovalRequest question;
        const char* declined;
    };
    const Case cases[] = {
        { "move_file", R"({"from": "notes/a.md", "to": "archive/a.md"})",
            { ApprovalRequest::Kind::Move, L(u"ai.approve.move.title"_s),
                u"notes/a.md  →  archive/a.md"_s },
            "The user declined to move the file. Do not retry; ask what they want instead." },
        { "delete_file", R"({"path": "notes/a.md"})",
            { ApprovalRequest::Kind::Delete, L(u"ai.approve.delete.title"_s), u"notes/a.md"_s },
            "The user declined to delete the file. Do not retry; ask what they want instead." },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tool);
        env.setAnswers({ false });
        // Questions pile up over the loop, so the count is taken before each run and must grow by
        // exactly one.
        const qsizetype asked = env.questions().size();
        const auto outcome = run(c.tool, c.json);
        ASSERT_TRUE(outcome);
        EXPECT_EQ(*outcome, ToolResult::declined(QString::fromUtf8(c.declined)));
        ASSERT_EQ(env.questions().size(), asked + 1);
        EXPECT_EQ(env.questions().last(), c.question);
        // The file must survive the first case also because the second one tries to delete it.
        EXPECT_TRUE(env.document(u"notes/a.md"_s));
    }
}

// No answers are set here, and the environment then agrees. The delete works on the path the move
// has just produced, so the second half depends on the first.
TEST_F(FileToolsTest, AgreedMoveAndDeleteReportWithTheModelsPaths)
{
    const auto moved = run("move_file", R"({"from": "notes/a.md", "to": "archive/a.md"})");
    ASSERT_TRUE(moved);
    EXPECT_EQ(moved->text, u"OK: moved notes/a.md to archive/a.md."_s);
    EXPECT_EQ(moved->target, (OpenTarget { u"archive/a.md"_s, std::nullopt }));
    EXPECT_TRUE(env.document(u"archive/a.md"_s));

    const auto deleted = run("delete_file", R"({"path": "archive/a.md"})");
    ASSERT_TRUE(deleted);
    EXPECT_EQ(deleted->text, u"OK: moved archive/a.md to the Trash."_s);
    // After a delete there is nothing left to open, so the result has no target.
    EXPECT_FALSE(deleted->target);
    EXPECT_FALSE(env.document(u"archive/a.md"_s));
}

// The user is asked only about paths the environment accepts, so a refusal needs no question.
TEST_F(FileToolsTest, RefusedPathsAreReportedBeforeAnyQuestion)
{
    // The missing source is found out before the question, so the user is not asked about a move
    // that could not happen.
    EXPECT_EQ(modelText(run("move_file", R"({"from": "missing.md", "to": "b.md"})")),
        u"Error: File not found: missing.md"_s);
    EXPECT_EQ(modelText(run("delete_file", R"({"path": "missing.md"})")),
        u"Error: File not found: missing.md"_s);
    EXPECT_TRUE(env.questions().isEmpty());
}

// A card shows only the last part of a path, and for a move the destination as its detail. It must
// also cope with incomplete arguments: a blank destination gives no detail, and a delete without a
// path gets the text for the current document, although running it that way is refused.
TEST_F(FileToolsTest, CardsNameTheDocument)
{
    struct Case
    {
        const char* tool;
        const char* json;
        ToolSummary summary;
    };
    const Case cases[] = {
        { "open_file", R"({"path": "notes/a.md"})",
            { u"arrow.up.right.square"_s, L(u"ai.tool.open"_s).arg(u"a.md"_s), std::nullopt } },
        { "move_file", R"({"from": "notes/a.md", "to": "b.md"})",
            { u"arrow.right.doc.on.clipboard"_s, L(u"ai.tool.move"_s).arg(u"a.md"_s), u"b.md"_s } },
        { "move_file", R"({"from": "notes/a.md", "to": " "})",
            { u"arrow.right.doc.on.clipboard"_s, L(u"ai.tool.move"_s).arg(u"a.md"_s),
                std::nullopt } },
        { "delete_file", R"({})",
            { u"trash"_s, L(u"ai.tool.delete"_s).arg(L(u"ai.tool.currentDoc"_s)), std::nullopt } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.tool) + c.json);
        EXPECT_EQ(standardTool(QString::fromUtf8(c.tool))->summary(arguments(c.json)), c.summary);
    }
}

} // namespace
} // namespace wendroft
