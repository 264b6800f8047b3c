#pragma once

#include "AI/Core/AgentTool.h"

namespace wendroft {

// A tool that holds the definition the toolbox made it with and nothing else: every call works only
// from its arguments and the environment.
class DefinedTool : public AgentTool
{
public:
    explicit DefinedTool(ToolDefinition definition)
        : m_definition(std::move(definition))
    { }

    const ToolDefinition& definition() const final { return m_definition; }

private:
    ToolDefinition m_definition;
};

} // namespace wendroft
