#pragma once

#include "BlockModel/InlineStyle.h"
#include "Platform/Text/Attributes.h"
#include "Platform/Text/TextRange.h"

#include <QString>

#include <optional>
#include <utility>

namespace wendroft {

class MarkdownTextView;

// The inline style and link the next character typed takes: those of the characters around the
// caret, unless a command left an override for exactly the caret's location (a style toggled at
// a caret, the empty style of a fresh block). Main thread only.
class TypingStyle
{
public:
    // The inline style the next character typed at exactly location takes.
    struct Override
    {
        int location = 0;
        InlineStyle style;
        friend bool operator==(const Override&, const Override&) = default;
    };
    struct InlineState
    {
        InlineStyle style;
        std::optional<QString> link;
        std::optional<QString> title;
        friend bool operator==(const InlineState&, const InlineState&) = default;
    };

    explicit TypingStyle(MarkdownTextView& view);

    const std::optional<Override>& pendingOverride() const { return m_override; }
    void setOverride(std::optional<Override> value) { m_override = value; }
    // The inline state of a selected range, or what typing at a caret range continues.
    InlineState stateAt(TextRange range) const;
    // The attributes text typed over replacing takes; none for an empty text.
    std::optional<Attributes> attributesFor(TextRange replacing) const;
    // Gives the view's typing attributes those of attributesFor.
    void prepare(TextRange replacing);

private:
    std::optional<std::pair<QString, std::optional<QString>>> linkAt(int index) const;

    MarkdownTextView& m_view;
    std::optional<Override> m_override;
};

} // namespace wendroft
