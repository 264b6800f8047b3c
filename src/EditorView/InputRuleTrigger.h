#pragma once

#include <QChar>

namespace wendroft {

class MarkdownTextView;

// The input rules a character typed at the caret of the editing view sets off: a block prefix
// followed by a space, a closed inline style or a link. Main thread only.
class InputRuleTrigger
{
    Q_DISABLE_COPY_MOVE(InputRuleTrigger)

public:
    explicit InputRuleTrigger(MarkdownTextView& view);

    // Whether typing the character at the caret may start a rule, from the text before it.
    bool mayTrigger(QChar typed) const;
    // Applies the rule the character just typed before the caret completes, if any.
    void apply(QChar typed);

private:
    MarkdownTextView& m_view;
};

} // namespace wendroft
