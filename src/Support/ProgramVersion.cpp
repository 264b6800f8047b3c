/*
 * Hands out the release and build strings fixed at compile time, adding the build only when it is
 * not empty.
 */
#include "Support/ProgramVersion.h"

#include "BuildNumber.h"

namespace wendroft::ProgramVersion {

QString release()
{
    return QStringLiteral(WENDROFT_VERSION);
}

QString build()
{
    return QStringLiteral(WENDROFT_BUILD);
}

QString withBuild()
{
    return build().isEmpty() ? release() : QStringLiteral("%1 (%2)").arg(release(), build());
}

} // namespace wendroft::ProgramVersion
