#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace wendroft {

class UserDefaults;

// The windows open at the last completed quit, as "app.lastSession" keeps them: a JSON array with
// one object per window ({"root", "files", "file"}, each key only when it has a value), stored as
// text because INI files cannot hold nested values.
namespace Session {

struct Window
{
    std::optional<QString> root;
    QStringList files; // tab order
    std::optional<QString> file; // the current tab's
    friend bool operator==(const Window&, const Window&) = default;
};

// Windows without a root and files are left out; an empty list is stored too.
void save(UserDefaults& defaults, const QList<Window>& windows);
// The stored windows as written, or none when the value is absent or malformed. A window with no
// "files" list gets its "file" as the only one.
std::optional<QList<Window>> load(const UserDefaults& defaults);

} // namespace Session
} // namespace wendroft
