#pragma once

#include <QWebEngineView>

namespace wendroft {

// The drawing editor's web view: the engine's context menu without the items that would reload
// the application, leave it or open the inspector.
class DrawioWebView : public QWebEngineView
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DrawioWebView)

public:
    using QWebEngineView::QWebEngineView;

    // The engine's menu for the current context, trimmed; the caller owns it.
    QMenu* trimmedContextMenu();

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;
};

} // namespace wendroft
