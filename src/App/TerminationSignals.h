#pragma once

namespace wendroft {

// SIGTERM, SIGINT and SIGHUP end the event loop normally, so that the program shuts down cleanly.
class TerminationSignals
{
public:
    // First thing in main: from here on a signal is held until the event loop can take it.
    static void catchSignals();
    // Once the application object exists: a held or later signal quits the event loop.
    static void quitOnTermination();
};

} // namespace wendroft
