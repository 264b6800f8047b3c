#pragma once

#include <QObject>

namespace wendroft {

// What the controller tells its editing view, when the view is the rich editor's: the view
// library sits above the controller, so the controller reaches it only through this interface.
class EditorViewHooks
{
public:
    virtual ~EditorViewHooks() = default;

    // A document was loaded: no typing style, no placeholder, caret and scroll at the start.
    virtual void resetForNewDocument() = 0;
    // The theme changed: recompute the column width.
    virtual void updateContainerWidth() = 0;
    // Geometry changed under the view's floating pieces.
    virtual void overlaysNeedRelayout() = 0;
    // Runs after the controller handled a selection change.
    virtual void selectionDidChange() = 0;
    // The text was replaced under the view: a style picked for the next characters is dropped.
    virtual void clearTypingOverride() = 0;

    static EditorViewHooks* of(QObject* view) { return dynamic_cast<EditorViewHooks*>(view); }
};

} // namespace wendroft
