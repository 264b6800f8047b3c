#pragma once

#include "Editor/Layout/AttachmentOwner.h"

namespace wendroft {

class EditorController;

// The controller as its attachment cells see it: images that arrived and formula renders go to
// the controller that owns this object.
class EditorAttachmentOwner final : public AttachmentOwner
{
    Q_OBJECT

public:
    explicit EditorAttachmentOwner(EditorController& controller);

    void imageDidLoad(const ImageAttachment& image) override;
    void imageNeedsDisplay(const ImageAttachment& image) override;
    void renderDiagram(
        const DiagramRenderRequest& request, DiagramRenderPriority priority) override;
    void diagramDidRender(const DiagramRenderRequest& request) override;
    std::optional<bool> darkOverride() const override;

private:
    EditorController& m_controller;
};

} // namespace wendroft
