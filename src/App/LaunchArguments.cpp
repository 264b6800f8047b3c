#include "App/LaunchArguments.h"

#include "Support/NativePath.h"

#include <sys/stat.h>

namespace wendroft {

namespace {

// By the name's own bytes, so that a name that is not UTF-8 is found.
bool exists(const QString& path)
{
    struct stat status
    {
    };
    return ::stat(NativePath::encode(path).constData(), &status) == 0;
}

} // namespace

LaunchArguments LaunchArguments::parse(const QStringList& arguments, const QDir& workingFolder)
{
    LaunchArguments launch;
    bool optionsEnded = false;
    for (const QString& argument : arguments) {
        if (!optionsEnded && argument == QLatin1String("--")) {
            optionsEnded = true;
            continue;
        }
        const QString path = workingFolder.absoluteFilePath(argument);
        // A file named like an option still opens, so that a double-clicked "-notes.md" does.
        if (!optionsEnded && argument.startsWith(u'-') && !exists(path))
            launch.m_unknownOptions.append(argument);
        else
            launch.m_paths.append(path);
    }
    return launch;
}

QString LaunchArguments::unknownOptionsReport() const
{
    QString report;
    for (const QString& option : m_unknownOptions)
        report += QStringLiteral("wendroft: unknown option \"%1\"\n").arg(option);
    return report + usage() + u'\n';
}

QString LaunchArguments::usage()
{
    return QStringLiteral("usage: wendroft [--] [file or folder]...");
}

} // namespace wendroft
