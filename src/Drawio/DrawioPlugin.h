#pragma once

#include "DrawingEditor/DrawingEditor.h"

#include <QObject>

namespace wendroft {

// The root object of the plugin wendroft-drawio: the draw.io editor behind the program's drawing
// editor interface. Made once, when the program first opens a drawing; it makes the program's web
// scheme known to the web engine, which no page has started yet.
class DrawioPlugin final : public QObject, public DrawingEditor
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID WENDROFT_DRAWING_EDITOR_IID)
    Q_INTERFACES(wendroft::DrawingEditor)

public:
    DrawioPlugin();

    bool present(QWidget* window, const QString& xml, SaveHandler onSave) override;
    void commitPendingChanges() override;
};

} // namespace wendroft
