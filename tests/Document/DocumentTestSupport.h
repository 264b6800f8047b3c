/*
 * Gives the document tests a scratch data folder, small file helpers and a way to make permission
 * bits count when running as root. The two classes change state on construction and put it back on
 * destruction, so a test holds them as scoped objects around the code it runs. The environment
 * they touch belongs to the whole process, the capabilities to one thread.
 */
#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace wendroft::testing {

// A scratch folder whose "data" subfolder stands in for the user's data folder (XDG_DATA_HOME)
// while the object lives.
class ScratchHome
{
public:
    // Only the variable is set here; the "data" folder itself is not created, so tests can see
    // whether the code under test makes it.
    ScratchHome()
        : m_previous(qgetenv("XDG_DATA_HOME"))
    {
        qputenv("XDG_DATA_HOME", QFile::encodeName(dataHome()));
    }
    // Runs before m_dir is destroyed, so the variable stops naming the scratch folder before that
    // folder is deleted.
    ~ScratchHome()
    {
        // A null value means the variable was not set at all, which differs from one set to an
        // empty string, so it is unset again.
        if (m_previous.isNull())
            qunsetenv("XDG_DATA_HOME");
        else
            qputenv("XDG_DATA_HOME", m_previous);
    }
    ScratchHome(const ScratchHome&) = delete;
    ScratchHome& operator=(const ScratchHome&) = delete;

    QString path(const QString& relative = {}) const
    {
        return relative.isEmpty() ? m_dir.path() : m_dir.path() + u'/' + relative;
    }
    QString dataHome() const { return path(QStringLiteral("data")); }
    QString programData() const { return dataHome() + QStringLiteral("/Wendroft"); }

private:
    QTemporaryDir m_dir;
    QByteArray m_previous;
};

// Returns void because the ASSERT macros need it. A failed assertion ends only this helper; the
// calling test goes on.
inline void writeBytes(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// A file that cannot be opened also gives empty bytes, so an empty result does not prove that the
// file exists.
inline QByteArray readBytes(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

inline mode_t modeOf(const QString& path)
{
    struct stat st
    {
    };
    ::stat(QFile::encodeName(path).constData(), &st);
    // Drops the file type bits and keeps the permission, set-id and sticky bits.
    return st.st_mode & 07777;
}

inline QByteArray fixture(const QString& relative)
{
    return readBytes(
        qEnvironmentVariable("WENDROFT_TEST_DATA") + QStringLiteral("/Document/") + relative);
}

// Root ignores permission bits. For its life this object takes away, on the calling thread only,
// the capabilities that let it, so that read-only folders refuse writes as they do for users.
class WithoutPermissionOverride
{
public:
    WithoutPermissionOverride()
    {
        m_header.version = _LINUX_CAPABILITY_VERSION_3;
        ::syscall(SYS_capget, &m_header, m_saved);
        // Version 3 of the interface splits the capabilities over two 32-bit words, hence two
        // elements. The change goes into a copy so that m_saved keeps the state to restore.
        __user_cap_data_struct reduced[2] = { m_saved[0], m_saved[1] };
        // Dividing by 32 picks the word and the remainder picks the bit: capability 1 is bit 1 of
        // word 0. Only the effective set is reduced; the permitted set stays, which is what lets
        // the destructor raise them again.
        for (const int capability : { CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER })
            reduced[capability / 32].effective &= ~(1u << (capability % 32));
        ::syscall(SYS_capset, &m_header, reduced);
    }
    // Must run on the thread that constructed the object, as it sets the capabilities of whichever
    // thread calls it.
    ~WithoutPermissionOverride() { ::syscall(SYS_capset, &m_header, m_saved); }
    WithoutPermissionOverride(const WithoutPermissionOverride&) = delete;
    WithoutPermissionOverride& operator=(const WithoutPermissionOverride&) = delete;

private:
    // The zeroed pid field makes both system calls act on the calling thread.
    __user_cap_header_struct m_header {};
    __user_cap_data_struct m_saved[2] {};
};

} // namespace wendroft::testing
