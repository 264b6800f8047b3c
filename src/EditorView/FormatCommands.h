#pragma once

#include "BlockModel/InlineStyle.h"
#include "Support/CommandResponder.h"

#include <optional>

namespace wendroft {

class MarkdownTextView;

// The editing view's formatting commands: inline styles over the selection, or for the next
// character typed at the caret; block conversions and insertions; table edits. Main thread only.
class FormatCommands
{
public:
    explicit FormatCommands(MarkdownTextView& view);

    bool isInTable() const;
    void toggleInline(InlineStyleFlag style);
    void clearInlineFormatting();

    // None for a command that is not a formatting one.
    std::optional<CommandState> validate(const Command& command) const;
    // False for a command that is not a formatting one.
    bool perform(const Command& command);

private:
    bool performInline(const Command& command);
    bool performBlock(const Command& command);
    bool performTable(const Command& command);

    MarkdownTextView& m_view;
};

} // namespace wendroft
