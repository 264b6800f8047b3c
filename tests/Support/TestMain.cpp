#if WENDROFT_TEST_WIDGETS
#include <QApplication>
using TestApplication = QApplication;
#else
#include <QGuiApplication>
using TestApplication = QGuiApplication;
#endif

#include "Support/CrashTrace.h"

#include <gtest/gtest.h>

namespace wendroft::test {
// Each test program's time limit in ctest, in seconds (written by the build beside the program).
extern const int kTimeLimitSeconds;
} // namespace wendroft::test

// Every test runs with an application object: a QGuiApplication for model code, which must need
// no window, and a QApplication only for the tests of views and widgets. It draws offscreen unless
// the test asks for a real window (WENDROFT_TEST_WINDOW=TRUE) and a display exists. Fonts come from
// the tests' own font configuration, so that a font installed on this machine changes no picture
// and no measured width; the programs and web pages the test starts inherit it.
int main(int argc, char* argv[])
{
    if (qEnvironmentVariableIsEmpty("FONTCONFIG_FILE"))
        qputenv("FONTCONFIG_FILE", WENDROFT_TEST_FONTS);
    const bool wantsWindow = qgetenv("WENDROFT_TEST_WINDOW") == "TRUE";
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")
        && (!wantsWindow || qEnvironmentVariableIsEmpty("DISPLAY")))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    wendroft::test::installCrashTrace(wendroft::test::kTimeLimitSeconds);
    ::testing::InitGoogleTest(&argc, argv);
    TestApplication app(argc, argv);
    TestApplication::setApplicationName(QStringLiteral("Wendroft"));
    TestApplication::setOrganizationName(QStringLiteral("Wendroft"));
    return RUN_ALL_TESTS();
}
