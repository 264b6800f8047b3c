#pragma once

#include "AI/Core/AgentTool.h"

namespace wendroft {

// A tool that holds the spec the toolbox made it with and nothing else: every call works only
// from its arguments and the environment.
class SpecifiedTool : public AgentTool
{
public:
    explicit SpecifiedTool(ToolSpec spec)
        : m_spec(std::move(spec))
    { }

    const ToolSpec& spec() const final { return m_spec; }

private:
    ToolSpec m_spec;
};

} // namespace wendroft
