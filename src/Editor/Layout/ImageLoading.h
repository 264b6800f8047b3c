#pragma once

#include <QUrl>

#include <optional>

namespace wendroft {

class AttachmentOwner;
class ImageAttachment;
class ImageLoader;

// The life of an image attachment's picture: loaded lazily through the image loader the first
// time it is laid out or drawn, kept weakly, loaded again after the cache let it go. A failed
// load stays failed until reload. Main thread only.
namespace ImageLoading {

// Remembers a given owner (none keeps the previous one), then starts a load unless one runs, the
// image is still alive or the last load failed.
void startIfNeeded(const ImageAttachment& image, AttachmentOwner* owner, ImageLoader& loader);
void startIfNeeded(const ImageAttachment& image, AttachmentOwner* owner);
// Forgets the picture and any load in progress and takes the new base URL; the next layout or
// drawing loads again.
void reload(const ImageAttachment& image, std::optional<QUrl> baseURL);

} // namespace ImageLoading

} // namespace wendroft
