/*
 * Relays image arrivals, repaints, render requests and the forced appearance between attachment
 * cells and the controller, keeping no state beyond its reference to that controller.
 */
#include "Editor/EditorAttachmentOwner.h"

#include "BlockModel/ImageAttachment.h"
#include "Editor/EditorController.h"

namespace wendroft {

EditorAttachmentOwner::EditorAttachmentOwner(EditorController& controller)
    : AttachmentOwner(&controller)
    , m_controller(controller)
{ }

void EditorAttachmentOwner::imageDidLoad(const ImageAttachment& image)
{
    m_controller.rendering().imageDidLoad(&image);
}

void EditorAttachmentOwner::imageNeedsDisplay(const ImageAttachment&)
{
    // The controller holds the view through a QPointer, so it can already be gone; then nothing is
    // repainted. Otherwise the whole viewport is, whichever image asked.
    if (TextView* view = m_controller.textView())
        view->viewport()->update();
}

void EditorAttachmentOwner::renderDiagram(
    const DiagramRenderRequest& request, DiagramRenderPriority priority)
{
    m_controller.rendering().renderDiagram(request, priority);
}

void EditorAttachmentOwner::diagramDidRender(const DiagramRenderRequest& request)
{
    m_controller.rendering().diagramDidRender(request);
}

std::optional<bool> EditorAttachmentOwner::darkOverride() const
{
    return m_controller.darkOverride;
}

} // namespace wendroft
