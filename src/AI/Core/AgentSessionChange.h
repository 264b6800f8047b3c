#pragma once

namespace wendroft {

// What changed in an assistant session's transcript or status, announced right after the change.
struct AgentSessionChange
{
    enum class Kind {
        Append, // an item was added at `index`, the end
        Update, // the item at `index` changed in place
        Remove, // the item at `index` was removed; later items moved down by one
        Reload, // the list changed in several places: read it again whole
        Status, // whether a turn runs, or its status line, may have changed
    };

    Kind kind = Kind::Reload;
    int index = -1; // for Append, Update and Remove

    static constexpr AgentSessionChange append(int index) { return { Kind::Append, index }; }
    static constexpr AgentSessionChange update(int index) { return { Kind::Update, index }; }
    static constexpr AgentSessionChange remove(int index) { return { Kind::Remove, index }; }
    static constexpr AgentSessionChange reload() { return { Kind::Reload, -1 }; }
    static constexpr AgentSessionChange status() { return { Kind::Status, -1 }; }

    friend constexpr bool operator==(AgentSessionChange, AgentSessionChange) = default;
};

} // namespace wendroft
