#pragma once

#include <QString>

#include <optional>

namespace wendroft {

// What the next message refers to: the window's current tab and the lines of its selection.
struct ChatContext
{
    struct Lines
    {
        int first = 1; // 1-based, inclusive
        int last = 1;
        friend bool operator==(const Lines&, const Lines&) = default;
    };

    QString name; // the tab's title
    std::optional<QString> path; // absent for an untitled tab
    std::optional<Lines> selection; // only for a non-empty selection

    friend bool operator==(const ChatContext&, const ChatContext&) = default;
};

} // namespace wendroft
