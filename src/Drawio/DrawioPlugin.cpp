/*
 * Passes the drawing editor interface on to DrawioEditor's static functions, where a null editor
 * from present() is reported as false.
 */
#include "Drawio/DrawioPlugin.h"

#include "Drawio/DrawioEditor.h"
#include "Platform/Web/DrawioSchemeHandler.h"

namespace wendroft {

DrawioPlugin::DrawioPlugin()
{
    DrawioSchemeHandler::registerScheme();
}

bool DrawioPlugin::present(QWidget* window, const QString& xml, SaveHandler onSave)
{
    return DrawioEditor::present(window, xml, std::move(onSave)) != nullptr;
}

void DrawioPlugin::commitPendingChanges()
{
    DrawioEditor::commitPendingChanges();
}

} // namespace wendroft
