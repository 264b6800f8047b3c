#pragma once

#include "Editor/Operations/Edit.h"

#include <optional>

namespace wendroft {

// What the editor should do after an operation: apply an edit, move the caret, swallow the key
// (noop) or hand it back to the text system (system).
class OpResult
{
public:
    enum class Kind { Edit, MoveCaret, Noop, System };

    static OpResult edit(Edit edit) { return OpResult(Kind::Edit, std::move(edit), 0); }
    static OpResult moveCaret(int location)
    {
        return OpResult(Kind::MoveCaret, std::nullopt, location);
    }
    static OpResult noop() { return OpResult(Kind::Noop, std::nullopt, 0); }
    static OpResult system() { return OpResult(Kind::System, std::nullopt, 0); }

    Kind kind() const { return m_kind; }
    bool isEdit() const { return m_kind == Kind::Edit; }
    // Only for an edit result.
    const Edit& edit() const { return *m_edit; }
    // Only for a moveCaret result.
    int caret() const { return m_caret; }

private:
    OpResult(Kind kind, std::optional<Edit> edit, int caret)
        : m_kind(kind)
        , m_edit(std::move(edit))
        , m_caret(caret)
    { }
    Kind m_kind;
    std::optional<Edit> m_edit;
    int m_caret;
};

} // namespace wendroft
