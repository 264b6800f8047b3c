// Root passes every permission check, so tests of what a user may not do would see nothing happen
// when run as root. Before any thread starts, a root test process takes a mount namespace of its
// own (what it mounts goes with it) and gives up the capabilities that override file permissions;
// from then on a read-only folder is read-only for it too. Other users need neither.

#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

#include <cerrno>

#include <fcntl.h>
#include <linux/capability.h>
#include <sys/mount.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <sched.h>

namespace wendroft::test {

class PermissionSandbox
{
public:
    // Whether this process can mount a small disk of its own.
    static bool canMount() { return state().privateMounts; }

    // A tmpfs of `bytes` at folder, seen by this process only and gone when it ends.
    static bool mountSmallDisk(const QString& folder, qint64 bytes)
    {
        const QByteArray options = "size=" + QByteArray::number(bytes);
        return canMount()
            && ::mount(
                   "tmpfs", QFile::encodeName(folder).constData(), "tmpfs", 0, options.constData())
            == 0;
    }

    static void unmount(const QString& folder)
    {
        ::umount2(QFile::encodeName(folder).constData(), MNT_DETACH);
    }

    // Fills the disk that holds folder until no byte more fits.
    static bool fill(const QString& folder)
    {
        const int fd = ::open(QFile::encodeName(folder + QStringLiteral("/filler")).constData(),
            O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (fd < 0)
            return false;
        const QByteArray block(4096, 'x');
        while (::write(fd, block.constData(), size_t(block.size())) > 0) { }
        while (::write(fd, "x", 1) > 0) { }
        const bool full = errno == ENOSPC;
        ::close(fd);
        return full;
    }

private:
    struct State
    {
        bool privateMounts = false;
    };

    static State& state()
    {
        static State value = enter();
        return value;
    }

    static State enter()
    {
        State entered;
        if (::geteuid() != 0)
            return entered;
        entered.privateMounts = ::unshare(CLONE_NEWNS) == 0
            && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
        __user_cap_header_struct header { _LINUX_CAPABILITY_VERSION_3, 0 };
        __user_cap_data_struct data[2] {};
        if (::syscall(SYS_capget, &header, data) == 0) {
            for (const int capability : { CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER }) {
                const unsigned bit = 1U << (capability % 32);
                data[capability / 32].effective &= ~bit;
                data[capability / 32].permitted &= ~bit;
                data[capability / 32].inheritable &= ~bit;
            }
            ::syscall(SYS_capset, &header, data);
        }
        return entered;
    }

    // Before main, while the process has one thread: threads made later inherit the namespace
    // and the narrowed capabilities.
    static inline const bool kEntered = (state(), true);
};

} // namespace wendroft::test
