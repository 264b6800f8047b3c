// The render helper: the program's hidden web pages live here, so that the web engine's start
// and its memory stay out of the program. It speaks only with the program that started it, over
// its standard input and output, and ends when its input does.
#include "Platform/Web/DrawioSchemeHandler.h"
#include "RenderHost/RenderPageHost.h"

#include <QGuiApplication>

#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace {

// Takes a standard channel over as the program's private line, and puts replace in its place:
// whatever a library prints or reads there stays off the messages, and the web engine's own
// processes do not inherit the line.
int takeOver(int channel, int replacement)
{
    const int line = ::fcntl(channel, F_DUPFD_CLOEXEC, 3);
    if (line < 0 || ::dup2(replacement, channel) < 0)
        return -1;
    return line;
}

} // namespace

int main(int argc, char* argv[])
{
    // Its pages are never shown, whatever display the program has.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // A program that has gone is seen as the end of the input, not as a signal.
    std::signal(SIGPIPE, SIG_IGN);
    const int nothing = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    const int input = takeOver(STDIN_FILENO, nothing);
    const int output = takeOver(STDOUT_FILENO, STDERR_FILENO);
    if (nothing < 0 || input < 0 || output < 0) {
        std::perror("wendroft-render");
        return 1;
    }
    ::close(nothing);
    ::fcntl(input, F_SETFL, ::fcntl(input, F_GETFL) | O_NONBLOCK);

    wendroft::DrawioSchemeHandler::registerScheme(); // before the application object
    QGuiApplication app(argc, argv);
    QGuiApplication::setApplicationName(QStringLiteral("Wendroft"));
    QGuiApplication::setOrganizationName(QStringLiteral("Wendroft"));
    wendroft::RenderPageHost host(input, output);
    host.start();
    return QGuiApplication::exec();
}
