#pragma once

namespace wendroft {

// How a tab's file is read when the tab is opened or chosen.
enum class Loading {
    // On the loading queue: the call returns at once and the tab shows its opening banner.
    InBackground,
    // Before the call returns, which then tells whether the read failed.
    AtOnce,
};

// The editor a loaded document first shows: a large text opens in the source editor.
enum class StartMode { Rich, Source };

} // namespace wendroft
