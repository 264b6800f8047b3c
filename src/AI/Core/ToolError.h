#pragma once

#include "AI/Core/ToolFailure.h"

#include <QString>

#include <variant>

namespace wendroft {

// The turn was cancelled while the call waited.
struct ToolCancellation
{
    friend bool operator==(const ToolCancellation&, const ToolCancellation&) = default;
};

// A failure of the system (a file operation, for instance) passed on unchanged.
struct SystemFailure
{
    QString description; // localized, as the system words it
    friend bool operator==(const SystemFailure&, const SystemFailure&) = default;
};

// How a tool run or an environment request can fail; the turn answers each kind differently.
using ToolError = std::variant<ToolFailure, ToolCancellation, SystemFailure>;

} // namespace wendroft
