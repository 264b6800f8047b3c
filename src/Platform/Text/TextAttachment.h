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
// The cell is display state, installed and used on the main thread only; an attachment made on
// another thread has none until then, and one without a cell takes no room.
class TextAttachment : public AttributeObject
{
public:
    ~TextAttachment() override = default;

    TextAttachmentCell* cell() const { return m_cell.get(); }
    // Const because attachments are stored as const objects; the cell is not part of the value.
    void setCell(std::unique_ptr<TextAttachmentCell> cell) const { m_cell = std::move(cell); }

private:
    mutable std::unique_ptr<TextAttachmentCell> m_cell;
};

} // namespace wendroft
