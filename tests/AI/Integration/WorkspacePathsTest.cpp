/*
 * Tests the path rules directly, without running a tool: whether a path lies in the workspace, how
 * it is shown to the user and whether it names a document. Real links are made on disk because
 * containment depends on where a path leads and not on its spelling.
 */
#include "AI/Integration/WorkspacePaths.h"

#include "WorkspaceFixture.h"

#include <gtest/gtest.h>

namespace wendroft {
namespace {

using namespace Qt::StringLiterals;

class WorkspacePathsTest : public test::WorkspaceFixture
{
};

// A path may end in parts that do not exist yet, and the part that exists still decides. So
// linkOut/later.md is outside although no such file exists, while new/deeper/b.md is inside.
// Writing to dangling.md would create outside/new.md, so that link counts as outside too.
TEST_F(WorkspacePathsTest, ContainmentFollowsRealPathsAlsoForMissingTails)
{
    put(u"notes/a.md"_s, "a");
    put(outside(u"secret.md"_s), "secret");
    link(outside(QString()), u"linkOut"_s);
    link(outside(u"new.md"_s), u"dangling.md"_s);
    link(inside(u"notes"_s), u"linkIn"_s);
    // A link to itself leads to no real place, so it must be refused and must not hang the check.
    link(inside(u"loop.md"_s), u"loop.md"_s);
    struct Case
    {
        const char* name;
        QString path;
        bool isInside;
    };
    const Case cases[] = {
        { "PlainFile", u"notes/a.md"_s, true },
        { "MissingFileInMissingFolders", u"new/deeper/b.md"_s, true },
        { "DotDotBackIn", u"notes/../notes/a.md"_s, true },
        { "DotDotOut", u"../outside/secret.md"_s, false },
        { "LinkedFolderOutExistingFile", u"linkOut/secret.md"_s, false },
        { "LinkedFolderOutMissingFile", u"linkOut/later.md"_s, false },
        { "DanglingLinkOut", u"dangling.md"_s, false },
        { "LinkedFolderIn", u"linkIn/a.md"_s, true },
        { "LinkLoop", u"loop.md"_s, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = WorkspacePaths::standardized(inside(c.path));
        EXPECT_EQ(WorkspacePaths::isInside(path, inside(QString())), c.isInside);
    }
}

// The link alias sits outside and points to the workspace, so outside/alias/notes/a.md is the same
// file as notes/a.md and is shown that way. A path outside the root, or any path when there is no
// root, stays absolute.
TEST_F(WorkspacePathsTest, DisplayPathIsRelativeUnderAnySpellingOfTheRoot)
{
    put(u"notes/a.md"_s, "a");
    link(inside(QString()), outside(u"alias"_s));
    const std::optional<QString> root = inside(QString()).chopped(1);
    EXPECT_EQ(WorkspacePaths::displayPath(inside(u"notes/a.md"_s), root), u"notes/a.md"_s);
    EXPECT_EQ(WorkspacePaths::displayPath(outside(u"alias/notes/a.md"_s), root), u"notes/a.md"_s);
    EXPECT_EQ(WorkspacePaths::displayPath(outside(u"b.md"_s), root), outside(u"b.md"_s));
    EXPECT_EQ(WorkspacePaths::displayPath(outside(u"b.md"_s), std::nullopt), outside(u"b.md"_s));
}

// None of these files is created, so the decision rests on the name alone. A name without an
// extension, such as README, is refused.
TEST_F(WorkspacePathsTest, DocumentsAreKnownByExtensionInAnyCase)
{
    struct Case
    {
        const char* path;
        bool isDocument;
    };
    const Case cases[] = { { "NOTES.MD", true }, { "a.markdown", true }, { "b.txt", true },
        { "c.mdown", true }, { "d.mkd", true }, { "picture.png", false }, { "README", false } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        // The first argument is the absolute path and the second the spelling that the message
        // quotes.
        const auto checked = WorkspacePaths::requireDocument(
            inside(QString::fromUtf8(c.path)), QString::fromUtf8(c.path));
        EXPECT_EQ(checked.has_value(), c.isDocument);
        if (!checked) {
            EXPECT_EQ(test::messageOf(checked.error()),
                u"“"_s + QString::fromUtf8(c.path)
                    + u"” is not a Markdown or text document (.md, .markdown, .txt)."_s);
        }
    }
}

} // namespace
} // namespace wendroft
