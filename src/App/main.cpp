#include "App/TerminationSignals.h"
#include "Platform/Web/DrawioSchemeHandler.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    wendroft::TerminationSignals::catchSignals();
    wendroft::DrawioSchemeHandler::registerScheme(); // before the application object
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Wendroft"));
    QApplication::setOrganizationName(QStringLiteral("Wendroft"));

    // "1" is the headless host mode: no delegate, no menu, no window, only the event loop.
    const bool headless = qEnvironmentVariable("WENDROFT_TESTS") == QLatin1String("1");
    if (headless)
        QApplication::setQuitOnLastWindowClosed(false);

    wendroft::TerminationSignals::quitOnTermination();
    return QApplication::exec();
}
