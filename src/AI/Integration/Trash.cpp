#include "AI/Integration/Trash.h"

#include "AI/Integration/FileMove.h"
#include "Support/NativePath.h"

#include <QFile>
#include <QStandardPaths>

#include <unistd.h>

namespace wendroft::Trash {

using namespace Qt::StringLiterals;

std::expected<std::optional<QString>, SystemFailure> moveToTrash(const QString& path)
{
    // Qt puts the home trash in the data folder but does not create that folder itself.
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (auto made = FileSystem::makeFolders(data, 0700); !made)
        return std::unexpected(SystemFailure { made.error().message() });
    QFile file(path);
    if (!file.moveToTrash())
        return std::unexpected(SystemFailure { file.errorString() });
    const QString trashed = file.fileName();
    if (trashed.isEmpty() || trashed == path)
        return std::nullopt;
    return trashed;
}

std::expected<void, SystemError> restore(const QString& trashed, const QString& original)
{
    if (auto moved = FileMove::moveWithoutReplacing(trashed, original); !moved)
        return moved;
    const QString files = FileSystem::folderOf(trashed);
    if (FileSystem::fileName(files) == u"files"_s) {
        const QString info = FileSystem::folderOf(files) + u"/info/"_s
            + FileSystem::fileName(trashed) + u".trashinfo"_s;
        // The file is back either way; an entry left behind only shows a ghost in the trash.
        ::unlink(NativePath::encode(info).constData());
    }
    return {};
}

} // namespace wendroft::Trash
