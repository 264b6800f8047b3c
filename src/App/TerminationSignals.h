#pragma once

#include <functional>

namespace wendroft {

// SIGTERM, SIGINT and SIGHUP end the program through the event loop, so that it shuts down cleanly.
class TerminationSignals
{
public:
    // First thing in main: from here on a signal is held until the event loop can take it.
    static void catchSignals();
    // Once the application object exists: a held or later signal quits the event loop.
    static void quitOnTermination();
    // Once the application object exists: a held or later signal runs the handler, once.
    static void onTermination(std::function<void()> handler);
};

} // namespace wendroft
