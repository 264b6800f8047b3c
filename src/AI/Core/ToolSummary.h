#pragma once

#include <QString>

#include <optional>

namespace wendroft {

// What a tool card shows for a call before its result is known.
struct ToolSummary
{
    QString symbol; // icon name
    QString title;
    std::optional<QString> detail; // shown while the result gives none

    friend bool operator==(const ToolSummary&, const ToolSummary&) = default;
};

} // namespace wendroft
