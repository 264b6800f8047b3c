#pragma once

#include "DrawingEditor/DrawingEditor.h"

#include <QString>
#include <QStringList>

#include <expected>

class QWidget;

namespace wendroft {

// Why the drawing editor's plugin could not be loaded.
struct DrawingEditorLoadError
{
    QString path; // the first place it was looked for
    QString reason; // the loader's own words

    QString toString() const;
};

// Loads the drawing editor's plugin on first use and hands calls to it. Nothing is loaded for a
// call that needs no editor, so a run that never opens a drawing never loads the web engine.
// Main thread only.
class DrawingEditorPlugin
{
public:
    static constexpr QLatin1String kFileName { "wendroft-drawio.so" };

    // Opens an editor on the window; a plugin that cannot be loaded is said in an alert on it.
    static void present(QWidget* window, const QString& xml, DrawingEditor::SaveHandler onSave);
    // Hands an open editor's last unsaved changes to its document; nothing when none was loaded.
    static void commitPendingChanges();
    static bool isLoaded();

    // Where the plugin is looked for, first to last: beside the program, in its lib folder, and
    // in the build tree for tests.
    static QStringList places();
    // The editor of the first place that holds the plugin, loaded once.
    static std::expected<DrawingEditor*, DrawingEditorLoadError> load(const QStringList& places);

private:
    static void alert(QWidget* window, const DrawingEditorLoadError& error);
};

} // namespace wendroft
