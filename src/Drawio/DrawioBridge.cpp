/*
 * Forwards what the page posts to its editor, and drops it once the editor is gone.
 */
#include "Drawio/DrawioBridge.h"

#include "Drawio/DrawioEditor.h"

namespace wendroft {

DrawioBridge::DrawioBridge(DrawioEditor* owner, QObject* parent)
    : QObject(parent)
    , m_owner(owner)
{ }

void DrawioBridge::post(const QString& body)
{
    if (m_owner)
        m_owner->receive(body);
}

} // namespace wendroft
