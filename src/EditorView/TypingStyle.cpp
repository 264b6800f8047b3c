/*
 * Works out the style, link and other attributes that newly typed text takes from its
 * surroundings. stateAt settles the inline part, attributesFor lays it over the attributes of a
 * neighbouring character, and prepare hands the result to the view. A pending override wins over
 * the surrounding text, but only for a caret at its exact location.
 */
#include "EditorView/TypingStyle.h"

#include "BlockModel/AttributeKeys.h"
#include "EditorView/Footnotes.h"
#include "EditorView/MarkdownTextView.h"
#include "EditorView/ViewText.h"
#include "Platform/Text/TextAttachment.h"
#include "Platform/Text/TextAttributes.h"
#include "Platform/Text/TextStorage.h"

namespace wendroft {

TypingStyle::TypingStyle(MarkdownTextView& view)
    : m_view(view)
{ }

std::optional<std::pair<QString, std::optional<QString>>> TypingStyle::linkAt(int index) const
{
    const AttributedString& text = m_view.textStorage().text();
    const auto link = text.attribute(kLinkAttribute, index);
    if (!link || !link->isString())
        return std::nullopt;
    // A title that is missing or not a string still leaves the link valid, just without a title.
    const auto title = text.attribute(kLinkTitleAttribute, index);
    return std::pair { link->toString(),
        title && title->isString() ? std::optional(title->toString()) : std::nullopt };
}

TypingStyle::InlineState TypingStyle::stateAt(TextRange range) const
{
    const AttributedString& text = m_view.textStorage().text();
    if (text.isEmpty())
        return {};
    const int at = range.location;
    const ParagraphEntry para = m_view.doc().para(at);
    const int start = para.range.location;
    const int end = para.content.end();
    InlineState state;
    if (!range.isEmpty()) {
        // A selection that begins at or past the end of the paragraph's content has no inline
        // state, even if it runs on into the next paragraph.
        if (at >= end)
            return {};
        state.style = ViewText::inlineStyle(text, at);
        if (const auto link = linkAt(at)) {
            state.link = link->first;
            state.title = link->second;
        }
        return state;
    }
    // An override carries no link, so text typed with one inside a link comes out unlinked.
    if (m_override && m_override->location == at) {
        state.style = m_override->style;
        return state;
    }
    if (start < at) {
        InlineStyle before = ViewText::inlineStyle(text, at - 1);
        // At the end of the content the code style is dropped, so typing after inline code leaves
        // it. Returning here also avoids reading a character at the caret, which may not exist at
        // the end of the text.
        if (at >= end) {
            state.style = before & ~InlineStyle(InlineStyleFlag::Code);
            return state;
        }
        // Between two characters the left one gives the style, but code continues only if both
        // sides have it.
        if (!ViewText::inlineStyle(text, at).testFlag(InlineStyleFlag::Code))
            before &= ~InlineStyle(InlineStyleFlag::Code);
        state.style = before;
        const auto previous = linkAt(at - 1);
        const auto next = linkAt(at);
        // A link continues only between two characters with the same URL; typing at either edge of
        // it stays outside.
        if (previous && next && previous->first == next->first) {
            state.link = previous->first;
            state.title = previous->second;
        }
        return state;
    }
    // At a paragraph's start the following character gives the style, without code and without its
    // link.
    if (at < end)
        state.style = ViewText::inlineStyle(text, at) & ~InlineStyle(InlineStyleFlag::Code);
    return state;
}

void TypingStyle::prepare(TextRange replacing)
{
    // For an empty text the view's typing attributes stay as they are.
    if (std::optional<Attributes> attributes = attributesFor(replacing))
        m_view.typing().set(*attributes);
}

std::optional<Attributes> TypingStyle::attributesFor(TextRange replacing) const
{
    const AttributedString& text = m_view.textStorage().text();
    if (text.isEmpty())
        return std::nullopt;
    const int at = replacing.location;
    const ParagraphEntry para = m_view.doc().para(at);
    // Starts from the character before the caret if it is in the same paragraph, otherwise from
    // the paragraph's first, so attributes never come from the paragraph above.
    const int source = para.range.location < at
        ? m_view.footnotes().typingSourceIndex(std::min(text.length() - 1, at - 1), para.range)
        : para.range.location;
    Attributes attributes = text.attributes(source);
    const InlineState state = stateAt(replacing);
    // An empty style removes the key, which clears whatever the source character carried.
    if (state.style)
        attributes.insert(kInlineAttribute, AttributeValue(state.style.toInt()));
    else
        attributes.remove(kInlineAttribute);
    if (state.link)
        attributes.insert(kLinkAttribute, AttributeValue(*state.link));
    else
        attributes.remove(kLinkAttribute);
    if (state.title)
        attributes.insert(kLinkTitleAttribute, AttributeValue(*state.title));
    else
        attributes.remove(kLinkTitleAttribute);
    // These would otherwise be copied from the neighbouring character onto plain typed text.
    for (const QString& key :
        { kRawAttribute, kEmojiAttribute, kAttachmentAttribute, kKernAttribute })
        attributes.remove(key);
    return attributes;
}

} // namespace wendroft
