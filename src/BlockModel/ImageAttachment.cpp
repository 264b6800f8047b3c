/*
 * Builds an image attachment, derives its label and cancels the request it still holds when
 * destroyed.
 */
#include "BlockModel/ImageAttachment.h"

#include "Support/WorkCancellation.h"

namespace wendroft {

ImageAttachment::ImageAttachment(
    QString source, QString alt, std::optional<QString> title, std::optional<QUrl> baseURL)
    : m_source(std::move(source))
    , m_alt(std::move(alt))
    , m_imageTitle(std::move(title))
    , m_baseURL(std::move(baseURL))
{ }

ImageAttachment::~ImageAttachment()
{
    if (m_loading.request)
        m_loading.request->cancel();
}

std::optional<QString> ImageAttachment::accessibilityLabel() const
{
    // An alt of blanks alone counts as empty; with no title either, the label is an empty string,
    // not nullopt.
    return m_alt.trimmed().isEmpty() ? m_imageTitle.value_or(QString()) : m_alt;
}

} // namespace wendroft
