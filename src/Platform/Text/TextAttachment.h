#pragma once

#include "Platform/Text/AttributeValue.h"

#include <QChar>
#include <QString>

namespace wendroft {

// The attribute that carries an attachment object, and the character it stands on.
inline const QString kAttachmentAttribute = QStringLiteral("attachment");
inline constexpr QChar kAttachmentCharacter = QChar(0xFFFC);

// An object shown in place of one attachment character (an image, a divider, a formula).
// Attachments compare by identity: two equal-looking images are still two attachments.
class TextAttachment : public AttributeObject
{
public:
    ~TextAttachment() override = default;
};

} // namespace wendroft
