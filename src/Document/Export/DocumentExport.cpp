/*
 * Creates the shared export queue on first use and builds staging paths.
 */
#include "Document/Export/DocumentExport.h"

#include <QDir>
#include <QFileInfo>
#include <QUuid>

namespace wendroft::DocumentExport {

SerialQueue& queue()
{
    static SerialQueue exportQueue(QStringLiteral("wendroft.export"));
    return exportQueue;
}

QString stagingPath(const QString& targetPath)
{
    const QString name = QStringLiteral(".wendroft-export-")
        + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    // Staying in the target's folder normally keeps the later replacement within one file system.
    return QFileInfo(targetPath).dir().filePath(name);
}

} // namespace wendroft::DocumentExport
