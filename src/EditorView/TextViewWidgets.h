#pragma once

#include <QPointF>

namespace wendroft {

// The floating widgets of an editing view (slash menu, toolbar and the like), as the view drives
// them. They live in a library above the view, which installs them where the view is made; each
// widget is made when it is first needed. Main thread only.
class TextViewWidgets
{
public:
    virtual ~TextViewWidgets() = default;

    // A "/" typed at the caret now stands at location.
    virtual void slashTyped(int location) = 0;
    // After every change of the text, and after every change of the selection.
    virtual void textDidChange() = 0;
    virtual void selectionDidChange() = 0;
    // A primary button went up over the text, or the pointer moved over it with none held.
    virtual void mouseReleased() = 0;
    virtual void mouseMoved(QPointF viewportPoint) = 0;
    // The view gave the keyboard focus away (not to a menu it opened), or its window stopped
    // being the active one.
    virtual void focusLost() = 0;
    virtual void windowDeactivated() = 0;
    // The text scrolled, or the view's geometry changed under the widgets.
    virtual void scrolled() = 0;
    virtual void overlaysNeedRelayout() = 0;
    // A new document replaced the text: nothing may keep pointing into the old one.
    virtual void documentReplaced() = 0;
};

} // namespace wendroft
