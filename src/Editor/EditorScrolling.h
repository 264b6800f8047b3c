#pragma once

#include <QtGlobal>

#include <optional>

namespace wendroft {

class EditorController;

// A remembered view position: the line of location stands offset points below the top.
struct ScrollAnchor
{
    int location = 0;
    qreal offset = 0;
};

// Where the editor's view stands: kept across a relayout that changes the height of blocks above,
// and moved to a location the user asked for.
class EditorScrolling
{
public:
    static constexpr qreal kScrollTopMargin = 80; // a scrolled-to line stands this far down

    explicit EditorScrolling(EditorController& editor);

    // The first visible line, or none at the very top.
    std::optional<ScrollAnchor> scrollAnchor() const;
    // The caret's line while it is on screen.
    std::optional<ScrollAnchor> caretAnchor() const;
    void restoreScroll(const std::optional<ScrollAnchor>& anchor) const;

    // Puts the caret at location (clamped), its line kScrollTopMargin below the top, and focuses
    // the view.
    void scroll(int location) const;

    // The top of location's line in the view's coordinates.
    qreal lineTop(int location) const;

private:
    qreal visibleTop() const;

    EditorController& m_editor;
};

} // namespace wendroft
