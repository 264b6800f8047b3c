#pragma once

#include <QStringList>

namespace wendroft {

class UserDefaults;

// The most recently used document files ("app.recentFiles"): paths as given, newest first, at
// most 12, no two equal.
namespace RecentFiles {

constexpr int kLimit = 12;

QStringList stored(const UserDefaults& defaults);
void note(UserDefaults& defaults, const QString& path);
void clear(UserDefaults& defaults);

} // namespace RecentFiles
} // namespace wendroft
