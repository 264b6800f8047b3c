#pragma once

#include <QString>

#include <optional>

namespace wendroft {

// The document place a tool card's open button shows.
struct OpenTarget
{
    QString path;
    std::optional<int> line;

    friend bool operator==(const OpenTarget&, const OpenTarget&) = default;
};

} // namespace wendroft
