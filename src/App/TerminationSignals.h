#pragma once

namespace wendroft {

// SIGTERM, SIGINT and SIGHUP end the event loop normally, so that the program shuts down cleanly.
class TerminationSignals
{
public:
    static void quitOnTermination();
};

} // namespace wendroft
