#pragma once

#include "AI/Core/AgentEnvironment.h"
#include "AI/Integration/WorkspaceAgentEnvironment.h"
#include "TestAgentWindow.h"

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace wendroft::test {

// A temporary workspace folder with a folder outside it and its own trash (XDG_DATA_HOME points
// into the temporary folder), a test window over it and the environment of that window.
class WorkspaceFixture : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // Absolute paths of a workspace-relative and an outside-relative path.
    QString inside(const QString& relative) const;
    QString outside(const QString& relative) const;
    // Writes the bytes, creating missing folders; returns the absolute path.
    QString put(const QString& path, const QByteArray& bytes) const;
    QByteArray bytes(const QString& path) const;
    void link(const QString& target, const QString& linkPath) const;
    QString trashFolder() const;

    // Opens a workspace document in a tab, made current.
    AgentWindow::TabId open(const QString& relative);
    QString text(AgentWindow::TabId tab);
    void withoutFolder();

    QTemporaryDir m_dir;
    QByteArray m_savedDataHome;
    std::unique_ptr<TestAgentWindow> m_window;
    std::unique_ptr<WorkspaceAgentEnvironment> m_env;
};

QString messageOf(const ToolError& error);

} // namespace wendroft::test
