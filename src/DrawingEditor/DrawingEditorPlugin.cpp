#include "DrawingEditor/DrawingEditorPlugin.h"

#include "Support/Localization.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMessageBox>
#include <QPluginLoader>
#include <QWidget>

#include <algorithm>

namespace wendroft {
namespace {

// The loaded editor; the plugin stays loaded for the rest of the run, as the web engine does.
DrawingEditor*& loadedEditor()
{
    static DrawingEditor* editor = nullptr;
    return editor;
}

} // namespace

QString DrawingEditorLoadError::toString() const
{
    // The loader's words name the file already.
    return reason.isEmpty() ? QDir::toNativeSeparators(path) : reason;
}

void DrawingEditorPlugin::present(
    QWidget* window, const QString& xml, DrawingEditor::SaveHandler onSave)
{
    if (!window)
        return;
    const auto editor = load(places());
    if (!editor) {
        alert(window, editor.error());
        return;
    }
    (*editor)->present(window, xml, std::move(onSave));
}

void DrawingEditorPlugin::commitPendingChanges()
{
    if (DrawingEditor* editor = loadedEditor())
        editor->commitPendingChanges();
}

bool DrawingEditorPlugin::isLoaded()
{
    return loadedEditor() != nullptr;
}

QStringList DrawingEditorPlugin::places()
{
    const QDir programFolder(QCoreApplication::applicationDirPath());
    QStringList places { programFolder.filePath(kFileName) };
#ifdef WENDROFT_PLUGIN_FOLDER
    // Installed: the lib folder that belongs to the program's bin folder.
    places << QDir::cleanPath(
        programFolder.filePath(QStringLiteral(WENDROFT_PLUGIN_FOLDER "/") + kFileName));
#endif
#ifdef WENDROFT_BUILD_DRAWING_EDITOR
    // Tests run from their own folders of the build tree.
    places << QStringLiteral(WENDROFT_BUILD_DRAWING_EDITOR);
#endif
    return places;
}

std::expected<DrawingEditor*, DrawingEditorLoadError> DrawingEditorPlugin::load(
    const QStringList& places)
{
    if (DrawingEditor* editor = loadedEditor())
        return editor;
    // The first plugin found is the one: a damaged one is reported, not passed over for another
    // build's.
    const auto found = std::ranges::find_if(
        places, [](const QString& place) { return QFileInfo(place).isFile(); });
    const QString path = found != places.end() ? *found : places.value(0, QString(kFileName));
    QPluginLoader loader(path);
    auto* editor = qobject_cast<DrawingEditor*>(loader.instance());
    if (!editor)
        return std::unexpected(DrawingEditorLoadError { path, loader.errorString() });
    loadedEditor() = editor;
    return editor;
}

void DrawingEditorPlugin::alert(QWidget* window, const DrawingEditorLoadError& error)
{
    auto* box = new QMessageBox(QMessageBox::Warning, QString(),
        L(QStringLiteral("drawio.unavailable")), QMessageBox::Ok, window->window());
    box->setInformativeText(error.toString());
    box->setWindowModality(Qt::WindowModal);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}

} // namespace wendroft
