/*
 * Turns a termination signal into a byte on a socket pair, so that the reaction runs as ordinary
 * code in the event loop. onSignal() writes to one end; the notifier made in onTermination()
 * watches the other. A byte written before that notifier exists waits in the socket.
 */
#include "App/TerminationSignals.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace wendroft {
namespace {

int s_pipe[2] = { -1, -1 };

// Only async-signal-safe work here: the event loop reads the byte and quits.
void onSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write(s_pipe[1], &byte, 1);
}

} // namespace

void TerminationSignals::catchSignals()
{
    // A descriptor of 0 or more marks an earlier success, so a repeated call changes nothing.
    if (s_pipe[0] >= 0 || ::socketpair(AF_UNIX, SOCK_STREAM, 0, s_pipe) != 0)
        return;
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signal : { SIGTERM, SIGINT, SIGHUP })
        ::sigaction(signal, &action, nullptr);
}

void TerminationSignals::quitOnTermination()
{
    onTermination([] { QCoreApplication::quit(); });
}

void TerminationSignals::onTermination(std::function<void()> handler)
{
    catchSignals();
    if (s_pipe[0] < 0)
        return;
    auto* notifier
        = new QSocketNotifier(s_pipe[0], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(
        notifier, &QSocketNotifier::activated, notifier, [notifier, handler = std::move(handler)] {
            char byte;
            [[maybe_unused]] const auto read = ::read(s_pipe[0], &byte, 1);
            // Switched off before the handler runs, so a second signal's byte cannot start it
            // again.
            notifier->setEnabled(false);
            handler();
        });
}

} // namespace wendroft
