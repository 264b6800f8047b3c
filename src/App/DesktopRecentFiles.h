#pragma once

#include <QDateTime>
#include <QString>

namespace wendroft {

// The desktop's shared list of recently used files (freedesktop.org's recently-used.xbel, which
// file managers and file dialogs read). Entries of other programs are kept as they are; a list
// that cannot be read as one is left alone rather than replaced.
namespace DesktopRecentFiles {

// $XDG_DATA_HOME/recently-used.xbel.
QString listPath();
// Records that this program used the file now.
void note(const QString& path, const QDateTime& now = QDateTime::currentDateTimeUtc());
// Withdraws this program's records: a file no other program used leaves the list.
void forget();

} // namespace DesktopRecentFiles
} // namespace wendroft
