#pragma once

#include "Platform/Text/AttributeValue.h"
#include "Platform/Text/TextAttachmentCell.h"

#include <QChar>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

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
    // Makes the cell of an attachment that has none when the cell is first asked for: installed
    // once by the layer that knows the kinds of attachments. Main thread only.
    using CellProvider = std::function<std::unique_ptr<TextAttachmentCell>(const TextAttachment&)>;

    ~TextAttachment() override = default;

    // What a screen reader says for the attachment, which it then shows as an image; none for a
    // decoration it passes over.
    virtual std::optional<QString> accessibilityLabel() const { return std::nullopt; }

    static void setCellProvider(CellProvider provider) { s_cellProvider = std::move(provider); }
    TextAttachmentCell* cell() const
    {
        if (!m_cell && s_cellProvider)
            m_cell = s_cellProvider(*this);
        return m_cell.get();
    }
    // Const because attachments are stored as const objects; the cell is not part of the value.
    void setCell(std::unique_ptr<TextAttachmentCell> cell) const { m_cell = std::move(cell); }

private:
    inline static CellProvider s_cellProvider;
    mutable std::unique_ptr<TextAttachmentCell> m_cell;
};

} // namespace wendroft
