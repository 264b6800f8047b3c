#pragma once

#include <QString>

namespace wendroft {

// A refusal or bad input reported by a tool or the text functions: an English message for the
// model, which the turn sends after "Error: ".
struct ToolFailure
{
    enum class Kind {
        Refused, // bad input, or a document that exists but cannot be used
        NotFound, // no document exists at the path, so writing there would create one
    };

    QString message;
    Kind kind = Kind::Refused;

    static ToolFailure notFound(QString message) { return { std::move(message), Kind::NotFound }; }

    friend bool operator==(const ToolFailure&, const ToolFailure&) = default;
};

} // namespace wendroft
