#pragma once

#include "Editor/Layout/DiagramRenderOwner.h"
#include "Editor/Theme/DiagramRenderRequest.h"

#include <optional>

namespace wendroft {

class ImageAttachment;

// The editor that shows attachments, as their cells see it: told when an image arrives, asked for
// formula renders. Cells hold it weakly and reach it through the view they are laid out or drawn
// in (AttachmentHost). Main thread only.
class AttachmentOwner : public DiagramRenderOwner
{
    Q_OBJECT

public:
    // Once an editor exists, attachments get their display cells when first laid out.
    explicit AttachmentOwner(QObject* parent = nullptr);

    // The image's load failed, or it arrived with a new size: its line must be laid out again.
    virtual void imageDidLoad(const ImageAttachment& image) = 0;
    // The image arrived at the size it had: its view only needs a redraw.
    virtual void imageNeedsDisplay(const ImageAttachment& image) = 0;
    virtual void renderDiagram(const DiagramRenderRequest& request, DiagramRenderPriority priority)
        = 0;
    // The appearance this editor renders formulas in whatever its view shows; none: the view's.
    virtual std::optional<bool> darkOverride() const = 0;
};

} // namespace wendroft
