// Stands in the installed bin folder beside the program: it finds the web folder as the program
// does, from its own location, and renders a formula through it. Prints the folder it found;
// exits 0 only when the formula came back with ink.
#include "Editor/Layout/DiagramRenderer.h"
#include "Platform/Web/DrawioSchemeHandler.h"
#include "Platform/Web/WebAssets.h"

#include <QGuiApplication>
#include <QTimer>

#include <cstdio>

namespace {

bool hasInk(const QImage& image)
{
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < argb.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
        for (int x = 0; x < argb.width(); ++x) {
            if (qAlpha(line[x]) > 64)
                return true;
        }
    }
    return false;
}

} // namespace

int main(int argc, char* argv[])
{
    wendroft::DrawioSchemeHandler::registerScheme();
    QGuiApplication app(argc, argv);
    std::printf("%s\n", qPrintable(wendroft::WebAssets::shared().folder()));
    std::fflush(stdout);

    int status = 1;
    const wendroft::DiagramRenderRequest request(
        wendroft::DiagramRenderKind::math(false), QStringLiteral("\\frac{a}{b}"), false, 16);
    // Its own renderer, so that the web page ends before the application does.
    wendroft::DiagramRenderer renderer;
    renderer.result(request, [&](const wendroft::DiagramRenderOutput& output) {
        if (!output.isSuccess())
            std::fprintf(stderr, "%s\n", qPrintable(*output.error));
        status = output.isSuccess() && hasInk(output.image) ? 0 : 1;
        QGuiApplication::quit();
    });
    QTimer::singleShot(180'000, &app, [] { QGuiApplication::exit(1); });
    QGuiApplication::exec();
    return status;
}
