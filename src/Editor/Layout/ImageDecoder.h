#pragma once

#include "Editor/Layout/ImageCache.h"

#include <QByteArray>
#include <QUrl>

namespace wendroft {

// Turns image bytes and local addresses into images for display: thumbnails no larger than
// 1800 pixels on a side with the photo's orientation applied, sized in points as in pixels.
// Every failure gives no image. Safe on any thread; runs off the main thread.
namespace ImageDecoder {

inline constexpr qint64 kDataLimit = 16 * 1024 * 1024;
inline constexpr int kMaxPixelSize = 1800;
// An image whose declared pixels would take more memory than this is refused before decoding.
inline constexpr qint64 kAllocationLimit = 256 * 1024 * 1024;

SharedImage decode(const QByteArray& data);
// A "file:" or "data:" address.
SharedImage decodeLocal(const QUrl& url);
// The bytes of a "data:" address; none when it is malformed.
std::optional<QByteArray> dataURLBytes(const QUrl& url);
// The memory an image holds, at 4 bytes a pixel, never below 4096.
qint64 cost(const QImage* image);

} // namespace ImageDecoder

} // namespace wendroft
