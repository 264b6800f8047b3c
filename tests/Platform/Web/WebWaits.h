#pragma once

namespace wendroft::testing {

// How long a test waits for the web engine before it gives up. Every wait ends as soon as its
// answer comes; the bound only stops a hang, so it leaves room for a slow, loaded machine starting
// Chromium and its renderer processes.
constexpr int kWebWaitMs = 90'000;

} // namespace wendroft::testing
