#pragma once

#include "Platform/Text/TextRange.h"
#include "Platform/Text/TextSelection.h"

#include <QString>

#include <optional>

namespace wendroft {

class AttributedString;
class SelectionMover;
class TextView;
class TypingDamage;
class UndoRecording;
enum class TextMovement;
enum class UndoCoalescing;

// The standard typing and deletion of one view. Each edit goes through the view's own
// shouldChangeText and didChangeText, so a subclass's rules see every one of them.
class TextEditing
{
    Q_DISABLE_COPY_MOVE(TextEditing)

public:
    TextEditing(
        TextView& view, UndoRecording& undoRecording, SelectionMover& mover, TypingDamage& damage);

    // Typing joins the undo step before it; the text takes the typing attributes.
    void insertText(const QString& text, std::optional<TextRange> replacementRange);
    // Backspace and Delete: the selection, or one user-perceived character.
    void deleteBackward();
    void deleteForward();
    // The selection, or what the movement passes over.
    void deleteByMovement(TextMovement movement);
    bool replaceCharacters(TextRange range, const AttributedString& text, TextSelection after);

private:
    void deleteRange(TextRange range, UndoCoalescing coalescing);

    TextView& m_view;
    UndoRecording& m_undoRecording;
    SelectionMover& m_mover;
    TypingDamage& m_damage;
};

} // namespace wendroft
