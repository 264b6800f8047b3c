#pragma once

#include "AI/Core/ToolError.h"

#include <QString>

#include <expected>

namespace wendroft {

// The workspace environment's refusals that more than one of its operations give, in the model's
// English.
namespace EnvironmentMessages {

inline const QString kWindowClosed = QStringLiteral("The editor window was closed.");
inline const QString kCouldNotLoad = QStringLiteral("Could not load the document.");

QString outsideMessage(const QString& path);
QString alreadyExistsMessage(const QString& path);

std::unexpected<ToolError> refuse(const QString& message);

} // namespace EnvironmentMessages
} // namespace wendroft
