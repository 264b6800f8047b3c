#pragma once

#include <QString>
#include <QtPlugin>

#include <functional>

class QWidget;

namespace wendroft {

// The drawing editor as the program reaches it. The draw.io editor, and with it the web engine,
// lives in a plugin that implements this, so that neither is loaded before a drawing is opened.
// Main thread only.
class DrawingEditor
{
public:
    using SaveHandler = std::function<void(const QString& xml)>;

    virtual ~DrawingEditor() = default;

    // Opens an editor on the window with xml ("" for a new drawing); false while an editor is
    // open or the window carries a sheet. onSave gets the finished drawing.
    virtual bool present(QWidget* window, const QString& xml, SaveHandler onSave) = 0;
    // Quitting: hands an open editor's last unsaved changes to its onSave; the sheet stays.
    virtual void commitPendingChanges() = 0;
};

} // namespace wendroft

#define WENDROFT_DRAWING_EDITOR_IID "org.wendroft.DrawingEditor/1"
Q_DECLARE_INTERFACE(wendroft::DrawingEditor, WENDROFT_DRAWING_EDITOR_IID)
