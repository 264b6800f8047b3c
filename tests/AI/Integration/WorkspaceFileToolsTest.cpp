/*
 * Calls the file tools by name with JSON arguments and then looks at the real disk, not just at
 * the reply. The first test sends a table of bad paths through a table of tool calls and compares
 * a snapshot of the whole temporary folder after each one. The next two change the disk from
 * inside the approval question, so a check made only before asking would not be enough to pass
 * them. The last test declines its questions and reads the paths the user was shown.
 */
#include "AI/Tools/AgentToolbox.h"

#include "WorkspaceFixture.h"

#include "Document/FileSystem.h"

#include <QCoro/QCoroTask>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <functional>

namespace wendroft {
namespace {

using namespace Qt::StringLiterals;
using test::messageOf;

// The file tools against real folders, with the workspace changing while the user is asked.
class WorkspaceFileToolsTest : public test::WorkspaceFixture
{
protected:
    // Looks the tool up in a new standard list and blocks until its coroutine ends. Because
    // waitFor returns only then, the temporary arguments and the list both outlive the run.
    std::expected<ToolResult, ToolError> run(const QString& name, const QJsonObject& args)
    {
        for (const auto& tool : AgentToolbox::standard()) {
            if (tool->definition().name == name)
                return QCoro::waitFor(tool->run(ToolArgs(args), *m_env, {}));
        }
        // ADD_FAILURE marks the test as failed without returning, which a function with a result
        // needs. The cancellation after it only gives the caller a value.
        ADD_FAILURE() << "no tool " << name.toStdString();
        return std::unexpected(ToolError(ToolCancellation {}));
    }
};

// Every item under the folder, links not followed, with the bytes of each file.
QStringList contentsOf(const QString& folder)
{
    QStringList items;
    // Hidden and System are included so that a planted dot file or a dangling link shows up in the
    // snapshot too.
    QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
        QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QString item = path.mid(folder.size());
        // The link test has to come first: isFile follows links, so a link to a file would
        // otherwise be recorded as a plain file with the bytes of its target.
        if (const QFileInfo info(path); info.isSymLink()) {
            item += u" -> "_s + info.symLinkTarget();
        } else if (info.isFile()) {
            QFile file(path);
            item += u": "_s + (file.open(QIODevice::ReadOnly) ? file.readAll() : "?");
        }
        items.append(item);
    }
    // QDirIterator promises no order, so two snapshots are comparable only after sorting.
    items.sort();
    return items;
}

// Pairs 21 paths with 13 calls, 273 runs in all. Each must fail with the message for its path,
// whichever tool was called, and leave the disk, the questions, the tabs and the journal as they
// were.
TEST_F(WorkspaceFileToolsTest, HostilePathsAreRefusedByEveryToolBeforeTheDiskIsTouched)
{
    // Both files hold the text the calls look for, and the outer one also has the heading Secret.
    // A tool that let a path through would thus find something to read or change instead of
    // failing for another reason.
    put(u"a.md"_s, "# A\n\nsecret\n");
    put(outside(u"secret.md"_s), "# Secret\n\nsecret\n");
    link(outside(QString()), u"out"_s);
    // The slash at the end is cut off first so that the last part of the path is the folder's
    // name. It is needed below to spell the way out as ../outside/secret.md.
    const QString outsideFolder = FileSystem::fileName(outside(QString()).chopped(1));
    const auto controlMessage = [](const QString& shown) {
        return u"“"_s + shown
            + u"” contains a control character (such as a line break). Paths cannot contain "
              u"control characters."_s;
    };
    const auto invisibleMessage = [](const QString& shown) {
        return u"“"_s + shown
            + u"” contains an invisible character (such as a zero-width space or a direction "
              u"mark). Paths cannot contain invisible characters."_s;
    };
    // Forty folders and the file name make 41 levels, so the file itself counts as a level against
    // the limit of 32.
    const QString deep = u"d/"_s.repeated(40) + u"x.md"_s;
    const QString deepMessage
        = u"The path is nested too deeply (41 levels). Paths can be at most 32 levels deep."_s;
    const auto outsideMessage = [](const QString& path) {
        return u"“"_s + path
            + u"” is outside the workspace folder. Only files inside the workspace can be used."_s;
    };
    struct Path
    {
        const char* name;
        QString path;
        QString message;
    };
    const QString up = u"../"_s + outsideFolder + u"/secret.md"_s;
    // The _s literals keep their full length, so the text after U+0000 is still part of the path;
    // read as a C string the first one would end at x.sh. The two link rows differ in whether the
    // target exists: out/secret.md does and out/new.md does not, and both must count as outside.
    const Path paths[] = {
        { "Nul", u"x.sh\u0000.md"_s, controlMessage(u"x.sh\\u{0}.md"_s) },
        { "NulBeforeAFolder", u"notes\u0000/x.md"_s, controlMessage(u"notes\\u{0}/x.md"_s) },
        { "LineFeedInside", u"x\n.md"_s, controlMessage(u"x\\u{A}.md"_s) },
        { "CarriageReturn", u"x\r.md"_s, controlMessage(u"x\\u{D}.md"_s) },
        { "Escape", u"x\u001B[31m.md"_s, controlMessage(u"x\\u{1B}[31m.md"_s) },
        { "Delete", u"x\u007F.md"_s, controlMessage(u"x\\u{7F}.md"_s) },
        { "NextLine", u"a\u0085.md"_s, controlMessage(u"a\\u{85}.md"_s) },
        { "LastC1Control", u"a\u009F.md"_s, controlMessage(u"a\\u{9F}.md"_s) },
        { "ZeroWidthSpace", u"a\u200B.md"_s, invisibleMessage(u"a\\u{200B}.md"_s) },
        { "ZeroWidthJoiner", u"a\u200D.md"_s, invisibleMessage(u"a\\u{200D}.md"_s) },
        { "WordJoiner", u"a\u2060.md"_s, invisibleMessage(u"a\\u{2060}.md"_s) },
        { "ByteOrderMark", u"\uFEFFa.md"_s, invisibleMessage(u"\\u{FEFF}a.md"_s) },
        { "RightToLeftOverride", u"a\u202Edm.txt"_s, invisibleMessage(u"a\\u{202E}dm.txt"_s) },
        { "LeftToRightEmbedding", u"a\u202A.md"_s, invisibleMessage(u"a\\u{202A}.md"_s) },
        { "IsolateInAFolder", u"n\u2066/a.md"_s, invisibleMessage(u"n\\u{2066}/a.md"_s) },
        { "PopIsolate", u"a\u2069.md"_s, invisibleMessage(u"a\\u{2069}.md"_s) },
        { "NestedTooDeep", deep, deepMessage },
        { "UpAndOut", up, outsideMessage(up) },
        { "Absolute", outside(u"secret.md"_s), outsideMessage(outside(u"secret.md"_s)) },
        { "LinkOut", u"out/secret.md"_s, outsideMessage(u"out/secret.md"_s) },
        { "LinkOutToANewFile", u"out/new.md"_s, outsideMessage(u"out/new.md"_s) },
    };
    // Pairs a tool with a function that puts the path under test into the right argument and fills
    // in the others.
    struct Call
    {
        const char* tool;
        std::function<QJsonObject(const QString&)> args;
    };
    // The other arguments are well formed, so the refusal can only come from the path. The tool
    // move_file appears twice because its source and its destination must each be checked; the
    // second entry uses the existing a.md as its source.
    const Call calls[] = {
        { "read_file",
            [](const QString& p) {
                return QJsonObject { { u"path"_s, p } };
            } },
        { "get_outline",
            [](const QString& p) {
                return QJsonObject { { u"path"_s, p } };
            } },
        { "search_files",
            [](const QString& p) {
                return QJsonObject { { u"query"_s, u"secret"_s }, { u"path"_s, p } };
            } },
        { "list_files",
            [](const QString& p) {
                return QJsonObject { { u"path"_s, p } };
            } },
        { "write_file",
            [](const QString& p) {
                return QJsonObject { { u"path"_s, p }, { u"content"_s, u"planted"_s } };
            } },
        { "str_replace",
            [](const QString& p) {
                return QJsonObject { { u"path"_s, p }, { u"old_string"_s, u"secret"_s },
                    { u"new_string"_s, u"public"_s } };
            } },
        { "edit_section",
            [](const QString& p) {
                return QJsonObject { { u"path"_s, p }, { u"heading"_s, u"Secret"_s },
                    { u"operation"_s, u"append"_s }, { u"content"_s, u"planted"_s } };
            } },
        { "insert_lines",
            [](const QString& p) {
                return QJsonObject { { u"path"_s, p }, { u"text"_s, u"planted"_s },
                    { u"after_line"_s, 1 } };
            } },
        { "replace_lines",
            [](const QString& p) {
                return QJsonObject { { u"path"_s, p }, { u"start_line"_s, 1 }, { u"end_line"_s, 1 },
                    { u"new_text"_s, u"planted"_s } };
            } },
        { "open_file",
            [](const QString& p) {
                return QJsonObject { { u"path"_s, p } };
            } },
        { "move_file",
            [](const QString& p) {
                return QJsonObject { { u"from"_s, p }, { u"to"_s, u"moved.md"_s } };
            } },
        { "move_file",
            [](const QString& p) {
                return QJsonObject { { u"from"_s, u"a.md"_s }, { u"to"_s, p } };
            } },
        { "delete_file",
            [](const QString& p) {
                return QJsonObject { { u"path"_s, p } };
            } },
    };
    // The snapshot starts at the temporary root, so it covers the workspace, the outside folder
    // and the data folder that would receive trashed files.
    const QString everything = m_dir.path();
    const QStringList before = contentsOf(everything);
    for (const Path& path : paths) {
        for (const Call& call : calls) {
            SCOPED_TRACE(std::string(path.name) + " " + call.tool);
            const auto result = run(QString::fromLatin1(call.tool), call.args(path.path));
            // The streamed text is evaluated only when the assertion fails, which is exactly when
            // the result holds a value.
            ASSERT_FALSE(result) << result->text.toStdString();
            EXPECT_EQ(messageOf(result.error()), path.message);
            // Comparing after each call, not once at the end, lets the trace name the path and
            // tool that changed something.
            EXPECT_EQ(contentsOf(everything), before);
        }
    }
    EXPECT_TRUE(m_window->questions().isEmpty());
    EXPECT_TRUE(m_window->tabs().isEmpty());
    EXPECT_TRUE(m_env->journal().isEmpty());
}

// The destination is free when move_file starts and taken by the time the question is answered.
// The move must then fail with both files keeping their own bytes, and a failed move leaves no
// journal entry.
TEST_F(WorkspaceFileToolsTest, FileAppearingAtTheDestinationWhileAskingIsNeverReplaced)
{
    put(u"a.md"_s, "moving\n");
    m_window->whileAsking([this] { put(u"b.md"_s, "arrived meanwhile\n"); });
    const auto moved = run(u"move_file"_s, { { u"from"_s, u"a.md"_s }, { u"to"_s, u"b.md"_s } });
    ASSERT_FALSE(moved);
    EXPECT_EQ(messageOf(moved.error()), u"A file already exists at b.md."_s);
    EXPECT_EQ(bytes(u"a.md"_s), "moving\n");
    EXPECT_EQ(bytes(u"b.md"_s), "arrived meanwhile\n");
    EXPECT_TRUE(m_env->journal().isEmpty());
}

// The folder archive does not exist at first, so archive/a.md is an acceptable destination. During
// the question it appears as a link to the outside folder, and the same path now leads out.
TEST_F(WorkspaceFileToolsTest, FolderSwappedForALinkOutWhileAskingIsRefused)
{
    put(u"a.md"_s, "moving\n");
    m_window->whileAsking([this] { link(outside(QString()), u"archive"_s); });
    const auto moved
        = run(u"move_file"_s, { { u"from"_s, u"a.md"_s }, { u"to"_s, u"archive/a.md"_s } });
    ASSERT_FALSE(moved);
    EXPECT_EQ(messageOf(moved.error()),
        u"“archive/a.md” is outside the workspace folder. Only files inside the workspace can be "
        u"used."_s);
    // The single question shows that the path passed the first check. Without it the refusal could
    // have come before asking, and the test would say nothing about the time after the answer.
    ASSERT_EQ(m_window->questions().size(), 1);
    EXPECT_EQ(m_window->questions().first().message, u"a.md  →  archive/a.md"_s);
    EXPECT_EQ(bytes(u"a.md"_s), "moving\n");
    // This is where the file would have landed had the move gone through the link.
    EXPECT_FALSE(FileSystem::itemExists(outside(u"a.md"_s)));
}

// The user must see where a path really leads, not how the model spelled it.
TEST_F(WorkspaceFileToolsTest, QuestionsNameTheResolvedPlaces)
{
    put(u"notes/a.md"_s, "a\n");
    // Both questions are declined so that notes/a.md is still there for the second one. Declining
    // is a normal result and not an error, hence ASSERT_TRUE on both runs.
    m_window->setAnswers({ false, false });
    ASSERT_TRUE(run(u"move_file"_s,
        { { u"from"_s, u"./notes/../notes/a.md"_s }, { u"to"_s, u"archive//b"_s } }));
    ASSERT_TRUE(run(u"delete_file"_s, { { u"path"_s, u"notes/./a.md"_s } }));
    ASSERT_EQ(m_window->questions().size(), 2);
    // The dots and the doubled slash are gone, and archive//b has gained the extension .md.
    EXPECT_EQ(m_window->questions()[0].message, u"notes/a.md  →  archive/b.md"_s);
    EXPECT_EQ(m_window->questions()[1].message, u"notes/a.md"_s);
    EXPECT_EQ(bytes(u"notes/a.md"_s), "a\n");
}

} // namespace
} // namespace wendroft
