#pragma once

#include "BlockModel/AttributeKeys.h"
#include "BlockModel/BlockInfo.h"
#include "BlockModel/InlineStyle.h"
#include "Platform/Text/AttributedString.h"
#include "Platform/Text/TextAttachment.h"

#include <QString>

#include <memory>
#include <optional>

namespace wendroft {

// What the editing view and its feature objects read off the text alone, the same way everywhere.
namespace ViewText {

// Headings, table cells and paragraphs take inline styles; other blocks do not.
bool isFormattable(const BlockInfo& info);
bool isCodeOrRaw(const Leaf& leaf);
// CR LF and lone CRs become LFs.
QString withLineFeeds(QString text);
InlineStyle inlineStyle(const AttributedString& text, int index);
// The text as one URL with a known scheme, without the space around it; none for anything else.
std::optional<QString> singleLineURL(const QString& text);

// An attachment character and its object.
template <typename T> struct AttachmentHit
{
    int index = 0;
    std::shared_ptr<const T> attachment;
};

template <typename T>
std::optional<AttachmentHit<T>> attachmentAt(const AttributedString& text, int index)
{
    if (index < 0 || index >= text.length())
        return std::nullopt;
    const auto value = text.attribute(kAttachmentAttribute, index);
    auto attachment = value ? value->as<T>() : nullptr;
    if (!attachment)
        return std::nullopt;
    return AttachmentHit<T> { index, std::move(attachment) };
}

} // namespace ViewText

} // namespace wendroft
