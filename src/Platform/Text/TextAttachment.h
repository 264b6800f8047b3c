#pragma once

#include "Platform/Text/AttributeValue.h"
#include "Platform/Text/TextAttachmentCell.h"

#include <QChar>
#include <QString>

#include <memory>

namespace wendroft {

// The attribute that carries an attachment object, and the character it stands on.
inline const QString kAttachmentAttribute = QStringLiteral("attachment");
inline constexpr QChar kAttachmentCharacter = QChar(0xFFFC);

// An object shown in place of one attachment character (an image, a divider, a formula).
// Attachments compare by identity: two equal-looking images are still two attachments.
// The cell is display state, set before the attachment is shared and used on the main thread
// only; an attachment without a cell takes no room.
class TextAttachment : public AttributeObject
{
public:
    ~TextAttachment() override = default;

    TextAttachmentCell* cell() const { return m_cell.get(); }
    void setCell(std::unique_ptr<TextAttachmentCell> cell) { m_cell = std::move(cell); }

private:
    std::unique_ptr<TextAttachmentCell> m_cell;
};

} // namespace wendroft
