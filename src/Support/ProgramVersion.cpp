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

} // namespace wendroft::ProgramVersion
