#pragma once

#include "Platform/Web/DrawioSchemeHandler.h"

#include <QApplication>

#include <benchmark/benchmark.h>

// The main of a benchmark that drives the web engine: offscreen unless a display is given, no
// sandbox (as in the tests), the program's scheme registered before the application exists.
inline int runWebBenchmarks(int argc, char* argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    wendroft::DrawioSchemeHandler::registerScheme();
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
