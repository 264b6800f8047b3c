#pragma once

#include <QObject>

namespace wendroft {

class AttachmentOwner;

// The editor's text view, as attachment cells see it: the view names the editor that owns its
// attachments and says which appearance it shows. Views that are not an editor's text view do
// not implement it.
class AttachmentHost
{
public:
    virtual ~AttachmentHost() = default;

    virtual AttachmentOwner* attachmentOwner() const = 0;
    virtual bool isDarkAppearance() const = 0;

    // The host behind a text container's view, when there is one.
    static const AttachmentHost* of(const QObject* view)
    {
        return dynamic_cast<const AttachmentHost*>(view);
    }
    static AttachmentOwner* ownerOf(const QObject* view)
    {
        const AttachmentHost* host = of(view);
        return host ? host->attachmentOwner() : nullptr;
    }
};

} // namespace wendroft
