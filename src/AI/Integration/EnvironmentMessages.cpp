/*
 * Words refusals for the model and wraps them as errors, so an operation can return
 * refuse(outsideMessage(path)) directly.
 */
#include "AI/Integration/EnvironmentMessages.h"

#include "AI/Integration/WorkspacePaths.h"

namespace wendroft::EnvironmentMessages {

using namespace Qt::StringLiterals;

QString outsideMessage(const QString& path)
{
    return WorkspacePaths::quoted(path)
        + u" is outside the workspace folder. Only files inside the workspace can be used."_s;
}

QString alreadyExistsMessage(const QString& path)
{
    return u"A file already exists at "_s + path + u"."_s;
}

std::unexpected<ToolError> refuse(const QString& message)
{
    // The failure keeps its default kind, Refused, so callers cannot report NotFound this way.
    return std::unexpected(ToolError(ToolFailure { message }));
}

} // namespace wendroft::EnvironmentMessages
