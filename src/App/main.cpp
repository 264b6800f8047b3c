#include "AI/Window/WorkspaceAssistant.h"
#include "App/AppDelegate.h"
#include "App/LaunchArguments.h"
#include "App/TerminationSignals.h"
#include "Document/FileSystem.h"
#include "Platform/Instance/SingleInstance.h"
#include "Support/NativePath.h"
#include "Support/ProcessMemory.h"
#include "Support/ProgramVersion.h"
#include "Workspace/WorkspaceWindowController.h"

#include <QApplication>
#include <QDir>
#include <QSessionManager>

#include <cstdio>

namespace {

// The launch's arguments from argv's bytes, as QApplication::arguments() loses a name that is not
// UTF-8. QApplication has taken its own options out of argv by now.
QStringList launchArguments(int argc, char* argv[])
{
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments.append(wendroft::NativePath::decode(argv[i]));
    return arguments;
}

int fail(const QString& message)
{
    std::fprintf(stderr, "wendroft: %s\n", qPrintable(message));
    return 1;
}

// Options are a mistake of this launch alone: reported where it was started, with nothing opened
// and no running instance told.
constexpr int kUsageError = 2;

int runApplication(const QStringList& arguments)
{
    using namespace wendroft;
    const LaunchArguments launch = LaunchArguments::parse(arguments, QDir::current());
    if (!launch.unknownOptions().isEmpty()) {
        std::fputs(qPrintable(launch.unknownOptionsReport()), stderr);
        return kUsageError;
    }
    const QString folder = FileSystem::applicationDataFolder();
    if (const auto made = FileSystem::makeFolders(folder, 0700); !made)
        return fail(made.error().toString());
    SingleInstance instance(folder);
    const auto role = instance.claim();
    if (!role)
        return fail(toString(role.error()));
    if (*role == SingleInstance::Role::Later) {
        const auto forwarded = instance.forward(launch.paths());
        return forwarded ? 0 : fail(toString(forwarded.error()));
    }

    // The application quits through the quit flow, also when its last window closes.
    QApplication::setQuitOnLastWindowClosed(false);
    AppDelegate* shell = nullptr;
    AppDelegate delegate([&shell] {
        auto* window = new WorkspaceWindowController;
        WorkspaceAssistant::attach(*window, [&shell] {
            if (shell)
                shell->showPreferences();
        });
        return window;
    });
    shell = &delegate;
    QObject::connect(&delegate, &AppDelegate::terminated, [] { QCoreApplication::exit(0); });
    QObject::connect(&instance, &SingleInstance::launched, &delegate, &AppDelegate::handleLaunch);
    QObject::connect(qApp, &QGuiApplication::commitDataRequest, &delegate,
        [&delegate](QSessionManager&) { delegate.storeAllDrafts(); });
    TerminationSignals::onTermination(
        [&delegate] { delegate.storeAllDrafts([] { QCoreApplication::exit(0); }); });
    delegate.willFinishLaunching();
    delegate.didFinishLaunching(launch.paths());
    return QApplication::exec();
}

} // namespace

int main(int argc, char* argv[])
{
    wendroft::useOneHeapForAllThreads();
    wendroft::TerminationSignals::catchSignals();
    // The web engine arrives later, with the drawing editor's plugin; it needs OpenGL contexts
    // that share their textures, which must be asked for before the application object exists.
    QApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Wendroft"));
    QApplication::setOrganizationName(QStringLiteral("Wendroft"));
    QApplication::setApplicationVersion(wendroft::ProgramVersion::release());

    // "1" is the headless host mode: no delegate, no menu, no window, only the event loop.
    if (qEnvironmentVariable("WENDROFT_TESTS") == QLatin1String("1")) {
        QApplication::setQuitOnLastWindowClosed(false);
        wendroft::TerminationSignals::quitOnTermination();
        return QApplication::exec();
    }
    return runApplication(launchArguments(argc, argv));
}
