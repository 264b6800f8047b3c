/*
 * Installs the display cell provider for attachments each time an attachment owner is constructed.
 */
#include "Editor/Layout/AttachmentOwner.h"

#include "Editor/Layout/EditorDisplayAttachment.h"

namespace wendroft {

AttachmentOwner::AttachmentOwner(QObject* parent)
    : DiagramRenderOwner(parent)
{
    EditorDisplayAttachment::installCellProvider();
}

} // namespace wendroft
