/*
 * Moves an attachment's loading record between idle, loading, loaded and failed, with a fresh
 * token marking each request. Starting a load stores the token and hands the loader a completion
 * that carries it; the answer is taken only while that same token is still stored. The outcome
 * then goes to the remembered owner, while a reload cancels the token and returns the record to
 * idle.
 */
#include "Editor/Layout/ImageLoading.h"

#include "BlockModel/ImageAttachment.h"
#include "Editor/Layout/AttachmentOwner.h"
#include "Editor/Layout/ImageLoader.h"
#include "Support/WorkCancellation.h"

namespace wendroft::ImageLoading {

namespace {

using LoadState = ImageAttachment::LoadState;

// The completion holds the attachment weakly: a snapshot or an export may release the last
// reference on its own thread at any moment, so the attachment is locked before it is touched.
// A reload cancels the request, and a newer load replaces it: their answers are dropped.
void finish(const ImageAttachment& image, const std::shared_ptr<WorkCancellation>& token,
    SharedImage picture, ImageLoader& loader)
{
    // The loader still answers a cancelled request when the address cannot load at all, so
    // cancellation is checked here too.
    if (token->isCancelled())
        return;
    ImageAttachment::Loading& loading = image.loading();
    if (loading.request != token)
        return;
    const std::optional<QSizeF> previousSize = loading.loadedSize;
    loading.loadedImage = picture;
    auto* owner = qobject_cast<AttachmentOwner*>(loading.owner.data());
    if (picture) {
        if (owner)
            loader.retainForExport(picture, owner);
        loading.state = LoadState::Loaded;
        loading.loadedSize = picture->deviceIndependentSize();
    } else {
        loading.state = LoadState::Failed;
        loading.loadedSize.reset();
    }
    if (!owner)
        return;
    // An image loaded again after eviction at its old size, say 200 by 100 both times, only needs
    // redrawing. A first load, a changed size or a failure goes through imageDidLoad instead.
    if (!picture || !previousSize || *previousSize != loading.loadedSize)
        owner->imageDidLoad(image);
    else
        owner->imageNeedsDisplay(image);
}

} // namespace

void startIfNeeded(const ImageAttachment& image, AttachmentOwner* owner, ImageLoader& loader)
{
    ImageAttachment::Loading& loading = image.loading();
    if (owner)
        loading.owner = owner;
    switch (loading.state) {
    case LoadState::Loading:
    case LoadState::Failed:
        return;
    case LoadState::Loaded:
        // An expired picture is loaded again, but loadedSize stays set, which lets finish compare
        // the old size with the new one.
        if (!loading.loadedImage.expired())
            return;
        break;
    case LoadState::Idle:
        break;
    }
    loading.state = LoadState::Loading;
    auto token = std::make_shared<WorkCancellation>();
    loading.request = token;
    loader.load(image.source(), image.baseURL(), token,
        [weak = image.weak_from_this(), &loader, token](SharedImage picture) {
            if (const std::shared_ptr<const ImageAttachment> alive = weak.lock())
                finish(*alive, token, std::move(picture), loader);
        });
}

void startIfNeeded(const ImageAttachment& image, AttachmentOwner* owner)
{
    startIfNeeded(image, owner, ImageLoader::shared());
}

void reload(const ImageAttachment& image, std::optional<QUrl> baseURL)
{
    ImageAttachment::Loading& loading = image.loading();
    if (loading.request)
        loading.request->cancel();
    loading.request.reset();
    image.setBaseURL(std::move(baseURL));
    loading.state = LoadState::Idle;
    loading.loadedImage.reset();
    loading.loadedSize.reset();
}

} // namespace wendroft::ImageLoading
