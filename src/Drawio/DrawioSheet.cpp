/*
 * Turns Control-W and the close button into a call of onCancel, leaving it to that callback
 * whether the sheet goes away.
 */
#include "Drawio/DrawioSheet.h"

#include <QAction>
#include <QCloseEvent>

namespace wendroft {

DrawioSheet::DrawioSheet(QWidget* parent)
    : QDialog(parent)
{
    setWindowModality(Qt::WindowModal);
    setSizeGripEnabled(true);
    // A window shortcut fires before the web view sees the key.
    auto* closeKey = new QAction(this);
    closeKey->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_W));
    closeKey->setShortcutContext(Qt::WindowShortcut);
    connect(closeKey, &QAction::triggered, this, [this] {
        if (onCancel)
            onCancel();
    });
    addAction(closeKey);
}

// QDialog answers Escape with reject(), so an empty override is what disables the key.
void DrawioSheet::reject()
{ }

void DrawioSheet::closeEvent(QCloseEvent* event)
{
    event->ignore();
    if (onCancel)
        onCancel();
}

} // namespace wendroft
