#pragma once

#include "Support/CommandResponder.h"

#include <optional>

namespace wendroft {

class MarkdownTextView;

// The editing view's own Edit menu commands: the clipboard, select all and the insertions of a
// footnote, a formula and an image. Main thread only.
class EditingCommands
{
    Q_DISABLE_COPY_MOVE(EditingCommands)

public:
    explicit EditingCommands(MarkdownTextView& view);

    // None for a command that is not an editing one.
    std::optional<CommandState> validate(const Command& command) const;
    // False for a command that is not an editing one.
    bool perform(const Command& command);

private:
    MarkdownTextView& m_view;
};

} // namespace wendroft
