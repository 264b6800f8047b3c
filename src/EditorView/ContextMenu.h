#pragma once

#include "EditorView/Images.h"

#include <QList>
#include <QPointF>

#include <functional>
#include <optional>

class QAction;
class QMenu;
class QObject;

namespace wendroft {

class MarkdownTextView;

// The editing view's context menu: what lies under the point first (an image, a link, a drawing
// or a footnote, one at most), then spelling, the clipboard and the application's shared items.
// Main thread only.
class ContextMenu
{
public:
    // The application's shared menu items, made fresh for each context menu. The shell installs
    // them, since its menus lie above this library; adopt makes a menu's items validate and
    // perform through the application's commands.
    struct Items
    {
        using Factory = std::function<QList<QAction*>(QObject* parent)>;
        Factory inlineFormat;
        Factory blockTypes;
        Factory insert;
        Factory table;
        std::function<void(QMenu& menu)> adopt;
    };
    static void setItems(Items items);

    explicit ContextMenu(MarkdownTextView& view);

    // A new menu for a secondary click at the point; the caller owns it.
    QMenu* menuAt(QPointF viewportPoint);

private:
    void placeSelection(QPointF viewportPoint, const std::optional<Images::Hit>& image);
    QList<QAction*> imageItems(const Images::Hit& image, QObject* parent);

    MarkdownTextView& m_view;
};

} // namespace wendroft
