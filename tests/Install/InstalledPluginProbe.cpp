// Stands in the installed bin folder beside the program: it loads the drawing editor's plugin
// from where the program looks, and prints the file it loaded; exits 0 only when it loaded.
#include "DrawingEditor/DrawingEditorPlugin.h"

#include <QApplication>
#include <QFile>

#include <cstdio>

int main(int argc, char* argv[])
{
    QApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    const auto editor
        = wendroft::DrawingEditorPlugin::load(wendroft::DrawingEditorPlugin::places());
    if (!editor) {
        std::fprintf(stderr, "%s\n", qPrintable(editor.error().toString()));
        return 1;
    }
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly))
        return 1;
    for (const QByteArray& line : maps.readAll().split('\n')) {
        if (line.endsWith(wendroft::DrawingEditorPlugin::kFileName.data())) {
            std::printf("%s\n", line.mid(line.indexOf('/')).constData());
            return 0;
        }
    }
    return 1;
}
