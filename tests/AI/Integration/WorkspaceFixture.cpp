/*
 * Sets up a temporary folder with the siblings workspace and outside, points the data folder into
 * it and builds a window and its environment on top. The environment is built from a plain pointer
 * to the window, so it is created after the window and released before it. The file helpers take a
 * path that starts with a slash as it is and place others in the workspace, so results of
 * outside() can be passed to them directly.
 */
#include "WorkspaceFixture.h"

#include "Document/FileSystem.h"
#include "Editor/EditorController.h"

#include <QDir>
#include <QFile>

namespace wendroft::test {

using namespace Qt::StringLiterals;

void WorkspaceFixture::SetUp()
{
    ASSERT_TRUE(m_dir.isValid());
    QDir(m_dir.path()).mkpath(u"workspace"_s);
    QDir(m_dir.path()).mkpath(u"outside"_s);
    // An unset variable comes back as a null array, which TearDown uses to tell it from one set to
    // an empty value. The variable is changed before the window and the environment exist, so both
    // start with the temporary data folder.
    m_savedDataHome = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", QFile::encodeName(m_dir.path() + u"/data"_s));
    m_window = std::make_unique<TestAgentWindow>(m_dir.path() + u"/workspace"_s);
    m_env = std::make_unique<WorkspaceAgentEnvironment>(m_window.get());
}

void WorkspaceFixture::TearDown()
{
    m_env.reset();
    m_window.reset();
    if (m_savedDataHome.isNull())
        qunsetenv("XDG_DATA_HOME");
    else
        qputenv("XDG_DATA_HOME", m_savedDataHome);
}

// An empty argument gives the folder with a slash at its end; callers that need it without one
// chop it off.
QString WorkspaceFixture::inside(const QString& relative) const
{
    return m_dir.path() + u"/workspace/"_s + relative;
}

QString WorkspaceFixture::outside(const QString& relative) const
{
    return m_dir.path() + u"/outside/"_s + relative;
}

// An existing file is overwritten. The file closes on return, so its bytes are on disk for the
// next step of the test.
QString WorkspaceFixture::put(const QString& path, const QByteArray& bytes) const
{
    const QString absolute = path.startsWith(u'/') ? path : inside(path);
    QDir().mkpath(FileSystem::folderOf(absolute));
    QFile file(absolute);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly)) << qPrintable(absolute);
    file.write(bytes);
    return absolute;
}

// A file that cannot be opened gives a marker instead of an empty array, so it is not mistaken for
// an empty file.
QByteArray WorkspaceFixture::bytes(const QString& path) const
{
    QFile file(path.startsWith(u'/') ? path : inside(path));
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray("<missing>");
    return file.readAll();
}

// The target need not exist, which lets tests make dangling links and a link to itself. A failed
// assertion leaves only this helper; the calling test goes on.
void WorkspaceFixture::link(const QString& target, const QString& linkPath) const
{
    const QString absolute = linkPath.startsWith(u'/') ? linkPath : inside(linkPath);
    QDir().mkpath(FileSystem::folderOf(absolute));
    ASSERT_TRUE(QFile::link(target, absolute)) << qPrintable(absolute);
}

QString WorkspaceFixture::trashFolder() const
{
    return m_dir.path() + u"/data/Trash"_s;
}

AgentWindow::TabId WorkspaceFixture::open(const QString& relative)
{
    EXPECT_TRUE(m_window->openFile(inside(relative)));
    return *m_window->currentTab();
}

// A tab in source mode is read from its source text, any other from the rich editor. There
// markdownSnapshot() returns a callable, and the second pair of parentheses runs it.
QString WorkspaceFixture::text(AgentWindow::TabId tab)
{
    TestTabEditor& editor = m_window->testEditor(tab);
    return editor.isSourceMode() ? editor.sourceText() : editor.richEditor().markdownSnapshot()();
}

// Replaces the window with one that has no workspace. The old environment goes first because it
// was built on the old window, and tab ids taken earlier belong to that window.
void WorkspaceFixture::withoutFolder()
{
    m_env.reset();
    m_window = std::make_unique<TestAgentWindow>(std::nullopt);
    m_env = std::make_unique<WorkspaceAgentEnvironment>(m_window.get());
}

// Reduces an error to one comparable string. The prefix keeps a system failure from passing for a
// refusal with the same words, and what is neither of the two is a cancellation.
QString messageOf(const ToolError& error)
{
    if (const auto* failure = std::get_if<ToolFailure>(&error))
        return failure->message;
    if (const auto* system = std::get_if<SystemFailure>(&error))
        return u"system: "_s + system->description;
    return u"cancelled"_s;
}

} // namespace wendroft::test
