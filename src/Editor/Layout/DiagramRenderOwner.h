#pragma once

#include <QObject>

namespace wendroft {

struct DiagramRenderRequest;

// An editor that asks the diagram renderer for renders and is told when each finishes. The
// renderer holds owners weakly and keys them by identity.
class DiagramRenderOwner : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;
    // The request finished, successfully or not; its output is in the renderer's cache.
    virtual void diagramDidRender(const DiagramRenderRequest& request) = 0;
};

} // namespace wendroft
