// The real program, started as a user starts it, each run with its own home folder: a fixture for
// tests that drive the built binary from outside.

#pragma once

#include "Support/Settings.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>

inline constexpr int kStartMs = 30000;

// True once a web engine process runs below the process pid (the engine forks it from the
// render helper or the drawing editor's plugin).
inline bool runsWebEngineBelow(qint64 pid)
{
    QHash<qint64, qint64> parents;
    QList<qint64> engines;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
    for (const QString& entry : entries) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(entry));
        QFile command(QStringLiteral("/proc/%1/cmdline").arg(entry));
        if (!stat.open(QIODevice::ReadOnly) || !command.open(QIODevice::ReadOnly))
            continue;
        const QByteArray fields = stat.readAll();
        const QList<QByteArray> after = fields.mid(fields.lastIndexOf(')') + 2).split(' ');
        if (after.size() < 2)
            continue;
        parents.insert(entry.toLongLong(), after[1].toLongLong());
        if (command.readAll().contains("QtWebEngineProcess"))
            engines.append(entry.toLongLong());
    }
    return std::ranges::any_of(engines, [&](qint64 engine) {
        for (qint64 up = parents.value(engine); up > 1; up = parents.value(up)) {
            if (up == pid)
                return true;
        }
        return false;
    });
}

class ApplicationProcess : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_home.isValid());
        m_environment = QProcessEnvironment::systemEnvironment();
        m_environment.remove(QStringLiteral("WENDROFT_TESTS"));
        m_environment.insert(QStringLiteral("HOME"), m_home.path());
        m_environment.insert(
            QStringLiteral("XDG_CONFIG_HOME"), m_home.filePath(QStringLiteral("config")));
        m_environment.insert(
            QStringLiteral("XDG_DATA_HOME"), m_home.filePath(QStringLiteral("data")));
        m_environment.insert(QStringLiteral("LANGUAGE"), QStringLiteral("en"));
        // The interface language was chosen at an earlier start: no picker.
        QSettings(
            m_home.filePath(QStringLiteral("config/Wendroft/Wendroft.ini")), QSettings::IniFormat)
            .setValue(wendroft::Settings::kLanguage.key, QStringLiteral("en"));
        if (!m_environment.contains(QStringLiteral("DISPLAY")))
            m_environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    }

    void TearDown() override
    {
        for (QProcess* program : m_programs) {
            if (program->state() != QProcess::NotRunning) {
                program->kill();
                program->waitForFinished(kStartMs);
            }
            delete program;
        }
        if (m_windowManager.state() != QProcess::NotRunning) {
            m_windowManager.kill();
            m_windowManager.waitForFinished(kStartMs);
        }
    }

    // A window manager gives the windows and sheets the keyboard focus, as on a desktop.
    bool startWindowManager()
    {
        m_windowManager.start(QStringLiteral("openbox"), { QStringLiteral("--sm-disable") });
        return m_windowManager.waitForStarted(kStartMs);
    }

    QProcess& start(const QStringList& arguments)
    {
        auto* program = new QProcess;
        m_programs.append(program);
        program->setProcessEnvironment(m_environment);
        program->setWorkingDirectory(m_home.path());
        program->start(QStringLiteral(WENDROFT_EXECUTABLE), arguments);
        return *program;
    }

    QString path(const QString& name) const { return m_home.filePath(name); }
    QString dataFolder() const { return m_home.filePath(QStringLiteral("data/Wendroft")); }

    void write(const QString& name, const QByteArray& bytes) const
    {
        QFile file(path(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    // A running first instance is listening once its socket exists.
    bool waitUntilListening() const
    {
        return QTest::qWaitFor(
            [&] { return QFile::exists(dataFolder() + QStringLiteral("/instance.socket")); },
            kStartMs);
    }

    QStringList recentFiles() const
    {
        QSettings settings(
            m_home.filePath(QStringLiteral("config/Wendroft/Wendroft.ini")), QSettings::IniFormat);
        return settings.value(wendroft::Settings::kRecentFiles.key).toStringList();
    }

    // A loaded document counts as recently used and its text takes the focus at once; while it
    // loads, keys go nowhere.
    bool waitUntilLoaded(const QString& name) const
    {
        return QTest::qWaitFor([&] { return recentFiles().contains(path(name)); }, kStartMs);
    }

    // The drafts on disk, by their text.
    QList<QJsonObject> drafts() const
    {
        QList<QJsonObject> found;
        QDirIterator it(dataFolder() + QStringLiteral("/Drafts"), { QStringLiteral("*.json") });
        while (it.hasNext()) {
            QFile file(it.next());
            if (file.open(QIODevice::ReadOnly))
                found.append(QJsonDocument::fromJson(file.readAll()).object());
        }
        return found;
    }

    bool hasDisplay() const { return !m_environment.contains(QStringLiteral("QT_QPA_PLATFORM")); }

    // xdotool drives the window as a user would; it needs the X display.
    QString xdotool(const QStringList& arguments) const
    {
        QProcess tool;
        tool.start(QStringLiteral("xdotool"), arguments);
        tool.waitForFinished(kStartMs);
        return QString::fromUtf8(tool.readAllStandardOutput()).trimmed();
    }

    void setAutosave(bool on) const
    {
        QSettings(
            m_home.filePath(QStringLiteral("config/Wendroft/Wendroft.ini")), QSettings::IniFormat)
            .setValue(wendroft::Settings::kAutosave.key, on);
    }

    QByteArray read(const QString& name) const
    {
        QFile file(path(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    void key(const QString& window, const QString& keys) const
    {
        xdotool({ QStringLiteral("key"), QStringLiteral("--window"), window, keys });
    }

    QString windowOf(const QProcess& program) const
    {
        QString window;
        const bool found = QTest::qWaitFor(
            [&] {
                window
                    = xdotool({ QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                  QStringLiteral("--pid"), QString::number(program.processId()) })
                          .section(QLatin1Char('\n'), 0, 0);
                return !window.isEmpty();
            },
            kStartMs);
        return found ? window : QString();
    }

    // Sent to the window itself: other tests' windows on the same display may hold the focus.
    void type(const QString& window, const QString& text) const
    {
        xdotool({ QStringLiteral("type"), QStringLiteral("--window"), window, text });
    }

    bool waitForTitle(const QString& window, const QString& part) const
    {
        return QTest::qWaitFor(
            [&] {
                return xdotool({ QStringLiteral("getwindowname"), window }).contains(part);
            },
            kStartMs);
    }

    QTemporaryDir m_home;
    QProcessEnvironment m_environment;
    QList<QProcess*> m_programs;
    QProcess m_windowManager;
};
