#include "App/RecentFiles.h"

#include "Support/NativePath.h"
#include "Support/UserDefaults.h"

namespace wendroft::RecentFiles {
namespace {

// The settings file holds text: a path with bytes that are not UTF-8 is kept as its file URL,
// which carries them percent-encoded. A path itself always starts with "/".
QString storedForm(const QString& path)
{
    return NativePath::hasRawBytes(path) ? QString::fromLatin1(NativePath::url(path).toEncoded())
                                         : path;
}

QString pathOf(const QString& entry)
{
    return entry.startsWith(QLatin1String("file:")) ? NativePath::fromUrl(QUrl(entry)) : entry;
}

} // namespace

QStringList stored(const UserDefaults& defaults)
{
    QStringList paths;
    for (const QString& item : defaults.value(Settings::kRecentFiles)) {
        if (const QString file = pathOf(item); !file.isEmpty())
            paths.append(file);
    }
    return paths;
}

void note(UserDefaults& defaults, const QString& path)
{
    QStringList paths = stored(defaults);
    paths.removeAll(path);
    paths.prepend(path);
    QStringList entries;
    for (const QString& item : paths.mid(0, kLimit))
        entries.append(storedForm(item));
    defaults.setValue(Settings::kRecentFiles, entries);
}

void clear(UserDefaults& defaults)
{
    defaults.remove(Settings::kRecentFiles);
}

} // namespace wendroft::RecentFiles
