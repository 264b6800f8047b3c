#pragma once

#include <QDir>
#include <QStringList>

namespace wendroft {

// A launch's command line: the files and folders it names, as absolute paths in its own working
// folder (a running instance may have another), and what looked like options. The program takes
// no options: an argument that begins with "-" names a file only when one is there, or when it
// follows "--", which ends the options.
class LaunchArguments
{
public:
    // arguments without the program's name.
    static LaunchArguments parse(const QStringList& arguments, const QDir& workingFolder);

    const QStringList& paths() const { return m_paths; }
    const QStringList& unknownOptions() const { return m_unknownOptions; }

    // The report of the unknown options, one line each, and then the usage line.
    QString unknownOptionsReport() const;
    static QString usage();

private:
    QStringList m_paths;
    QStringList m_unknownOptions;
};

} // namespace wendroft
