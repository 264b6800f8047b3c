#pragma once

#include "AI/Core/AgentTool.h"
#include "AI/Core/ToolDefinition.h"

#include <QList>
#include <QStringView>

namespace wendroft {

// The assistant's fixed set of tools in the order the model sees them. Each tool declares its own
// schema (English, never localized) beside its code.
namespace AgentToolbox {

// The fourteen definitions in the order the model sees them: reading, editing, file tools, web
// fetch.
QList<ToolDefinition> definitions();
// The schema of one of them by name; empty for a name that is not among them.
ToolDefinition definition(QStringView name);
// A fresh list of the tools that are built, in the order of their definitions.
AgentTools standard();

} // namespace AgentToolbox
} // namespace wendroft
