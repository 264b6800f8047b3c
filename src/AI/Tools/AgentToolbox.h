#pragma once

#include "AI/Core/AgentTool.h"
#include "AI/Core/ToolDefinition.h"

#include <QList>
#include <QStringView>

namespace wendroft {

// The assistant's fixed set of tools: their names, descriptions and argument schemas as the model
// reads them (English, never localized), and the tools themselves in that order.
namespace AgentToolbox {

inline constexpr int kReadPageLines = 600; // read_file's default range, named in its schema

// The fourteen definitions in the order the model sees them: reading, editing, file tools, web
// fetch.
QList<ToolDefinition> definitions();
// The schema of one of them by name; empty for a name that is not among them.
ToolDefinition definition(QStringView name);
// A fresh list of the tools that are built, in the order of their definitions.
AgentTools standard();

} // namespace AgentToolbox
} // namespace wendroft
