#include <QApplication>

#include <gtest/gtest.h>

// Every test runs with an application object. It draws offscreen unless the test asks for a real
// window (WENDROFT_TEST_WINDOW=TRUE) and a display exists.
int main(int argc, char* argv[])
{
    const bool wantsWindow = qgetenv("WENDROFT_TEST_WINDOW") == "TRUE";
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")
        && (!wantsWindow || qEnvironmentVariableIsEmpty("DISPLAY")))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Wendroft"));
    QApplication::setOrganizationName(QStringLiteral("Wendroft"));
    return RUN_ALL_TESTS();
}
