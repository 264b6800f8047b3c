#pragma once

#include "Platform/Text/TextAttachment.h"

#include <QString>
#include <QUrl>

#include <optional>

namespace wendroft {

// A Markdown image as one attachment character: the values written in the Markdown. Compared by
// identity, as every attachment.
class ImageAttachment final : public TextAttachment
{
public:
    ImageAttachment(
        QString source, QString alt, std::optional<QString> title, std::optional<QUrl> baseURL);

    const QString& source() const { return m_source; } // the address as written
    const QString& alt() const { return m_alt; }
    const std::optional<QString>& imageTitle() const { return m_imageTitle; }
    // The document's location, against which a relative address resolves.
    const std::optional<QUrl>& baseURL() const { return m_baseURL; }

private:
    QString m_source;
    QString m_alt;
    std::optional<QString> m_imageTitle;
    std::optional<QUrl> m_baseURL;
};

} // namespace wendroft
