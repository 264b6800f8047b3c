#pragma once

#include <QString>

namespace wendroft {

// A refusal or bad input reported by a tool or the text functions: an English message for the
// model, which the turn sends after "Error: ".
struct ToolFailure
{
    QString message;

    friend bool operator==(const ToolFailure&, const ToolFailure&) = default;
};

} // namespace wendroft
