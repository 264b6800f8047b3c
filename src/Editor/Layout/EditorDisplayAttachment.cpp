/*
 * Picks a display cell by an attachment's dynamic type and gives it to the attachment, on demand
 * through a provider or ahead of time for one attachment or a whole text. Both routes use
 * makeCell(), so they agree on which kinds have a cell. A null cell means the kind is not handled.
 */
#include "Editor/Layout/EditorDisplayAttachment.h"

#include "BlockModel/DividerAttachment.h"
#include "BlockModel/ImageAttachment.h"
#include "BlockModel/MathAttachment.h"
#include "Editor/Layout/DividerAttachmentCell.h"
#include "Editor/Layout/ImageAttachmentCell.h"
#include "Editor/Layout/MathAttachmentCell.h"
#include "Platform/Text/AttributedString.h"

#include <typeinfo>

namespace wendroft::EditorDisplayAttachment {

namespace {

// The cell of an attachment's kind; none for other attachments.
std::unique_ptr<TextAttachmentCell> makeCell(const TextAttachment& attachment)
{
    if (dynamic_cast<const DividerAttachment*>(&attachment))
        return std::make_unique<DividerAttachmentCell>();
    if (const auto* image = dynamic_cast<const ImageAttachment*>(&attachment))
        return std::make_unique<ImageAttachmentCell>(*image);
    if (const auto* formula = dynamic_cast<const MathAttachment*>(&attachment))
        return std::make_unique<MathAttachmentCell>(*formula);
    return nullptr;
}

// Compares exact dynamic types, so a cell of a derived class does not count as the same kind.
bool isOfKind(const TextAttachmentCell* cell, const TextAttachmentCell& made)
{
    return cell && typeid(*cell) == typeid(made);
}

} // namespace

void installCellProvider()
{
    TextAttachment::setCellProvider(makeCell);
}

bool prepareCell(const TextAttachment& attachment)
{
    std::unique_ptr<TextAttachmentCell> made = makeCell(attachment);
    if (!made)
        return false;
    // A cell of the right kind stays in place and the new one is dropped, so repeated calls do not
    // replace it.
    if (!isOfKind(attachment.cell(), *made))
        attachment.setCell(std::move(made));
    return true;
}

void prepareCells(const AttributedString& text)
{
    text.enumerateAttribute(kAttachmentAttribute, TextRange { 0, text.length() },
        [](const std::optional<AttributeValue>& value, TextRange, bool&) {
            if (const auto attachment = value ? value->as<TextAttachment>() : nullptr)
                prepareCell(*attachment);
        });
}

} // namespace wendroft::EditorDisplayAttachment
