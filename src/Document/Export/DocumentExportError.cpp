/*
 * Picks the user's message by code: a diagram's is the renderer's own text, the others are looked
 * up by key.
 */
#include "Document/Export/DocumentExportError.h"

#include "Support/Localization.h"

namespace wendroft {

QString DocumentExportError::toString() const
{
    switch (code) {
    case Code::Diagram:
        return detail;
    case Code::Assets:
        // Only errors made by picture() carry a path here; assets() leaves it empty and gets the
        // general message.
        return path.isEmpty() ? L(QStringLiteral("error.exportAssets"))
                              : L(QStringLiteral("error.exportPicture"), false, path, detail);
    case Code::Budget:
        return L(QStringLiteral("error.exportBudget"));
    case Code::Cancelled:
        return L(QStringLiteral("export.cancelled"));
    case Code::FileSystem:
        return L(QStringLiteral("error.fileSystem"), false, path, detail);
    }
    return {};
}

} // namespace wendroft
