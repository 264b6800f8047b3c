/*
 * Shows the engine's context menu with the page-level navigation and inspector actions taken out.
 */
#include "Drawio/DrawioWebView.h"

#include <QContextMenuEvent>
#include <QMenu>
#include <QWebEnginePage>

namespace wendroft {

QMenu* DrawioWebView::trimmedContextMenu()
{
    QMenu* menu = createStandardContextMenu();
    for (const QWebEnginePage::WebAction action : { QWebEnginePage::Reload, QWebEnginePage::Back,
             QWebEnginePage::Forward, QWebEnginePage::InspectElement })
        menu->removeAction(pageAction(action));
    return menu;
}

void DrawioWebView::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu* menu = trimmedContextMenu();
    // popup() returns before the user has chosen, so the menu has to delete itself when it closes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

} // namespace wendroft
