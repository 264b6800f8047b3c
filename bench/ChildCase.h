#pragma once

// Cases that run in a child process of their own (this program started again with "--case" and
// the case's arguments), so that each has its own peak of resident memory and its own CPU time.
// The child reports "key value" lines on its standard output.

#include <QFile>
#include <QString>
#include <QStringList>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

namespace wendroft::bench {

// The kernel's high-water mark of this process's resident memory, in bytes.
inline qint64 peakResidentBytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong() * 1024;
    }
    return 0;
}

// Starts the high-water mark again from the memory resident now, so that a later peak is that of
// what follows alone.
inline void resetPeakResident()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

inline void report(const char* key, double value)
{
    std::printf("%s %.6f\n", key, value);
    std::fflush(stdout);
}

// Runs a case in a child process and collects what it reported.
inline std::map<std::string, double> runChild(const std::vector<std::string>& arguments)
{
    int out[2];
    std::map<std::string, double> values;
    if (pipe(out) != 0)
        return values;
    const pid_t child = fork();
    if (child == 0) {
        dup2(out[1], STDOUT_FILENO);
        close(out[0]);
        close(out[1]);
        std::vector<char*> argv;
        static std::string self = "/proc/self/exe";
        static std::string flag = "--case";
        argv.push_back(self.data());
        argv.push_back(flag.data());
        for (const std::string& argument : arguments)
            argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        execv(self.c_str(), argv.data());
        _exit(127);
    }
    close(out[1]);
    std::string output;
    char buffer[4096];
    for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;)
        output.append(buffer, std::size_t(n));
    close(out[0]);
    int status = 0;
    waitpid(child, &status, 0);
    for (const QString& line : QString::fromStdString(output).split(u'\n', Qt::SkipEmptyParts)) {
        const QStringList parts = line.split(u' ');
        if (parts.size() == 2)
            values[parts[0].toStdString()] = parts[1].toDouble();
    }
    return values;
}

} // namespace wendroft::bench
