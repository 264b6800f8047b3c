/*
 * Checks the folder listing, path helpers and file creation of FileTree, and the FileNode tree of
 * a folder. Each test gets a temporary folder of its own from the fixture, fills it with touch,
 * mkdir and symlink, and compares what is reported with what is on disk. Nodes start at makeRoot
 * and get their children through reload or, on the way to a path, through find. Children sit in an
 * optional that has to be filled before the tests read it.
 */
#include "Navigation/FileTree.h"
#include "Navigation/FileNode.h"

#include "Support/QtPrinters.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <unistd.h>

namespace wendroft {

// gtest finds this printer through the namespace of its argument, so it has to stay outside the
// unnamed namespace below.
inline void PrintTo(const FileTree::Entry& entry, std::ostream* out)
{
    *out << entry.name.toStdString() << (entry.isDirectory ? "/" : "");
}

namespace {

// Creates an empty file. ASSERT needs a function that returns void, and on failure it leaves this
// function but not the calling test.
void touch(const QString& path)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
}

// The node must have loaded its children before, since value() throws on an empty optional.
QStringList names(const std::shared_ptr<FileNode>& node)
{
    QStringList result;
    for (const auto& child : node->children().value())
        result.append(child->name());
    return result;
}

class FileTreeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        // Resolves links in the temporary path itself, so that the links a test makes are the only
        // ones in its expected paths.
        root = QDir(m_dir.path()).canonicalPath();
    }
    QString at(const QString& relative) const { return root + u'/' + relative; }
    // mkpath creates missing parents too: "a/b/c" makes three folders.
    void mkdir(const QString& relative) { ASSERT_TRUE(QDir(root).mkpath(relative)); }

    QTemporaryDir m_dir;
    QString root;
};

TEST_F(FileTreeTest, ListsVisibleFoldersAndDocumentsOnly)
{
    struct Case
    {
        const char* name;
        bool folder;
        bool listed;
    };
    // Names with a leading dot are left out, for files and folders alike. Extensions match in any
    // case, as README.MD shows, but skipped folders match exactly: node_modules is hidden and
    // Node_Modules is listed. In notes.md.bak the last extension decides.
    const Case cases[] = {
        { ".git", true, false },
        { ".DS_Store", false, false },
        { ".draft.md", false, false },
        { "README.MD", false, true },
        { "notes.Markdown", false, true },
        { "plain.txt", false, true },
        { "x.mdown", false, true },
        { "y.mkd", false, true },
        { "notes", false, false },
        { "image.png", false, false },
        { "notes.md.bak", false, false },
        { "node_modules", true, false },
        { "venv", true, false },
        { "Pods", true, false },
        { "Node_Modules", true, true },
        { "docs", true, true },
    };
    for (const auto& c : cases) {
        if (c.folder)
            mkdir(c.name);
        else
            touch(at(c.name));
    }
    const auto listed = FileTree::entries(root);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // An entry is looked up with its kind, so a folder reported as a file fails here as well.
        EXPECT_EQ(listed.contains(FileTree::Entry { c.name, c.folder }), c.listed);
    }
    // Seven cases expect to be listed; the count also catches entries that no case names.
    EXPECT_EQ(listed.size(), 7);
}

// Both links lead to a folder, yet neither is listed as one. "linked" has no document extension
// and is dropped, while "linked.md" is listed as a document.
TEST_F(FileTreeTest, SymbolicLinksAreJudgedByTheirOwnName)
{
    mkdir("target");
    ASSERT_EQ(symlink(at("target").toUtf8().constData(), at("linked").toUtf8().constData()), 0);
    ASSERT_EQ(symlink(at("target").toUtf8().constData(), at("linked.md").toUtf8().constData()), 0);
    const auto listed = FileTree::entries(root);
    EXPECT_FALSE(listed.contains(FileTree::Entry { "linked", true }));
    EXPECT_FALSE(listed.contains(FileTree::Entry { "linked", false }));
    EXPECT_TRUE(listed.contains(FileTree::Entry { "linked.md", false }));
}

TEST_F(FileTreeTest, MissingOrUnreadableFolderListsEmpty)
{
    EXPECT_TRUE(FileTree::entries(at("missing")).isEmpty());
    mkdir("locked");
    touch(at("locked/a.md"));
    // Leaves the owner write permission alone, so the folder exists but cannot be read.
    ASSERT_TRUE(QFile::setPermissions(at("locked"), QFileDevice::WriteOwner));
    if (geteuid() != 0) { // root reads any folder
        EXPECT_TRUE(FileTree::entries(at("locked")).isEmpty());
    }
    // Gives the rights back so that the temporary folder can be removed along with the file in it.
    QFile::setPermissions(
        at("locked"), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

TEST_F(FileTreeTest, FoldersComeFirstThenNamesInNaturalOrder)
{
    mkdir("b");
    mkdir("A");
    for (const char* name : { "10.md", "a.md", "2.md" })
        touch(at(name));
    const auto node = FileNode::makeRoot(root);
    node->reload();
    // Folders lead, although "2.md" would come before "A" by name alone. Digits compare as
    // numbers, which puts 2 before 10.
    EXPECT_EQ(names(node), (QStringList { "A", "b", "2.md", "10.md", "a.md" }));
    // A node's row has to match its place in the parent's list.
    for (int row = 0; row < 5; ++row)
        EXPECT_EQ(node->children()->at(row)->row(), row);
}

TEST_F(FileTreeTest, ReloadKeepsNodesAndReportsChanges)
{
    mkdir("sub");
    touch(at("x.md"));
    touch(at("y.md"));
    const auto node = FileNode::makeRoot(root);
    EXPECT_TRUE(node->reload());
    const auto before = node->children().value();
    // Loads the children of "sub", so that the has_value check further down can tell a kept node
    // from a newly made one.
    before[0]->reload();

    EXPECT_FALSE(node->reload()) << "unchanged";
    // Compares shared pointers, so this holds only if reload kept the same node objects, not
    // merely equal names.
    EXPECT_EQ(node->children().value(), before);

    touch(at("z.md"));
    EXPECT_TRUE(node->reload()) << "created";
    EXPECT_EQ(node->children()->at(0), before[0]);
    EXPECT_TRUE(node->children()->at(0)->children().has_value()) << "keeps its subtree";

    ASSERT_TRUE(QFile::remove(at("y.md")));
    EXPECT_TRUE(node->reload()) << "deleted";

    ASSERT_TRUE(QFile::remove(at("x.md")));
    // The same path now names a folder. Reload has to make a new node for it, as the kind has
    // changed although the name has not.
    mkdir("x.md");
    EXPECT_TRUE(node->reload()) << "replaced by a folder";
    const auto replaced = node->find(at("x.md"));
    ASSERT_TRUE(replaced);
    EXPECT_TRUE(replaced->isDirectory());
    // Folders come first, so before[0] is "sub" and before[1] the old file node of x.md.
    EXPECT_NE(replaced, before[1]);
    EXPECT_EQ(replaced->parent(), node);
}

// Reload returns whether the listing changed, not whether it ran: going from unloaded to an empty
// list counts as no change, though the children now have a value.
TEST_F(FileTreeTest, FirstLoadOfAnEmptyFolderIsNoChange)
{
    const auto node = FileNode::makeRoot(root);
    EXPECT_FALSE(node->reload());
    EXPECT_TRUE(node->children().has_value());
    EXPECT_TRUE(node->children()->empty());
}

TEST_F(FileTreeTest, FindLoadsFoldersOnTheWay)
{
    mkdir("a/b/c");
    touch(at("a/b/c/deep.md"));
    const auto node = FileNode::makeRoot(root);
    // Nothing was reloaded before, so find itself has to load a, b and c on its way down.
    const auto found = node->find(at("a/b/c/deep.md"));
    ASSERT_TRUE(found);
    EXPECT_EQ(found->name(), "deep.md");
    // The four steps up go through c, b and a to the root.
    EXPECT_EQ(found->parent()->parent()->parent()->parent(), node);
    EXPECT_FALSE(node->find("/elsewhere/deep.md"));
    EXPECT_FALSE(node->find(at("a/b/missing.md")));
    EXPECT_EQ(node->find(root), node);
}

// "var" links to "private/var", so var/w and private/var/w are one folder with two spellings.
// Paths inside it take on the root's spelling, and a path outside it comes back unchanged.
TEST_F(FileTreeTest, RebasedSpellsPathsTheWayTheRootIsSpelled)
{
    mkdir("private/var/w");
    ASSERT_EQ(symlink(at("private/var").toUtf8().constData(), at("var").toUtf8().constData()), 0);
    const QString linkedRoot = at("var/w");
    EXPECT_EQ(FileTree::rebased(at("private/var/w/a.md"), linkedRoot), at("var/w/a.md"));
    EXPECT_EQ(FileTree::rebased(at("var/w/a.md"), linkedRoot), at("var/w/a.md"));
    EXPECT_EQ(FileTree::rebased(at("elsewhere/a.md"), linkedRoot), at("elsewhere/a.md"));
    EXPECT_EQ(FileTree::rebased(at("private/var/w"), linkedRoot), at("private/var/w"))
        << "the root itself stays as it is";
}

TEST_F(FileTreeTest, UniquePathCountsUpFromTwo)
{
    touch(at("Untitled.md"));
    touch(at("Untitled 2.md"));
    // The plain name and number 2 are taken, so 3 is next; the number goes before the extension.
    EXPECT_EQ(FileTree::uniquePath(root, "Untitled", QStringLiteral("md")), at("Untitled 3.md"));
    mkdir("Untitled");
    // Without an extension the file "Untitled 2.md" is a different name, so the folder may be
    // called "Untitled 2".
    EXPECT_EQ(FileTree::uniquePath(root, "Untitled", std::nullopt), at("Untitled 2"));
    EXPECT_EQ(FileTree::uniquePath(root, "Fresh", std::nullopt), at("Fresh"));
}

TEST_F(FileTreeTest, CreateUniqueNeverOverwritesANameTakenMeanwhile)
{
    // A dangling link looks free to a test that follows links, but the name is taken.
    ASSERT_EQ(
        symlink(at("nowhere").toUtf8().constData(), at("Untitled.md").toUtf8().constData()), 0);
    // uniquePath follows the link, finds nothing behind it and offers the name. Its answer is
    // therefore just a proposal, and createUnique has to cope when making the item fails.
    EXPECT_EQ(FileTree::uniquePath(root, "Untitled", QStringLiteral("md")), at("Untitled.md"));
    const auto made = FileTree::createUnique(
        root, "Untitled", QStringLiteral("md"), FileTree::ItemKind::Document);
    ASSERT_TRUE(made) << made.error().toString().toStdString();
    EXPECT_EQ(*made, at("Untitled 2.md"));
    EXPECT_FALSE(QFileInfo::exists(at("nowhere"))) << "nothing was written through the link";

    const auto folder
        = FileTree::createUnique(root, "New Folder", std::nullopt, FileTree::ItemKind::Folder);
    ASSERT_TRUE(folder);
    EXPECT_TRUE(QFileInfo(*folder).isDir());

    // A missing parent folder ends the search with its error code; another number would not help,
    // so it must not go on counting.
    const auto failed = FileTree::createUnique(
        at("missing"), "Untitled", QStringLiteral("md"), FileTree::ItemKind::Document);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().code, ENOENT);
}

} // namespace
} // namespace wendroft
