#pragma once

#include "Platform/Text/TextSelection.h"

#include <QtGlobal>

#include <optional>

namespace wendroft {

class TextView;

// Units of the movement and extension commands.
enum class TextMovement {
    CharacterBackward,
    CharacterForward,
    WordBackward,
    WordForward,
    LineUp,
    LineDown,
    LineStart,
    LineEnd,
    ParagraphStart,
    ParagraphEnd,
    PageUp,
    PageDown,
    DocumentStart,
    DocumentEnd,
};

// Where the movement commands take one view's selection. A run of vertical moves keeps the x
// where it began, until the selection changes otherwise.
class SelectionMover
{
    Q_DISABLE_COPY_MOVE(SelectionMover)

public:
    explicit SelectionMover(TextView& view);

    static bool isVertical(TextMovement movement);
    // Page moves scroll the view by as much as they move.
    TextSelection moved(TextMovement movement, bool extend);
    // Moves the view's selection and brings its head into sight.
    void move(TextMovement movement, bool extend);
    std::optional<qreal> goalX() const { return m_goalX; }
    void setGoalX(std::optional<qreal> x) { m_goalX = x; }

private:
    TextSelection movedVertically(TextMovement movement, bool extend);
    bool isParagraphEndAt(int index) const;

    TextView& m_view;
    std::optional<qreal> m_goalX; // container x kept by vertical moves
};

} // namespace wendroft
