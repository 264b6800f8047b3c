#include "App/RecentFiles.h"

#include "Support/UserDefaults.h"

namespace wendroft::RecentFiles {
namespace {

const QString kKey = QStringLiteral("app.recentFiles");

} // namespace

QStringList stored(const UserDefaults& defaults)
{
    return defaults.stringList(kKey).value_or(QStringList());
}

void note(UserDefaults& defaults, const QString& path)
{
    QStringList paths = stored(defaults);
    paths.removeAll(path);
    paths.prepend(path);
    defaults.setValue(kKey, paths.mid(0, kLimit));
}

void clear(UserDefaults& defaults)
{
    defaults.remove(kKey);
}

} // namespace wendroft::RecentFiles
