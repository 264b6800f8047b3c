#pragma once

#include "Platform/Text/TextView.h"

#include <optional>

namespace wendroft {

// The text view of the source editor: plain monospaced text in a centred column, Return that
// keeps the line's indentation, Tab and Shift-Tab that shift whole lines. It edits a text stack
// its editor owns. Main thread only.
class SourceTextView : public TextView
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SourceTextView)

public:
    SourceTextView(TextStorage& storage, LayoutManager& layoutManager, TextContainer& container,
        QWidget* parent = nullptr);

    // The source font's size: a step below the editor's body size, at least 11.
    static qreal fontSize();

    // Centres the text column in the view's width.
    void updateInsets();

    void insertNewline() override;
    void insertTab() override;
    void insertBacktab() override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void redrawScrolled(int dx, int dy) override;

private:
    enum class Shift { Right, Left };
    void shiftLines(TextRange range, Shift shift);
    void applyColours();
};

// The top of the line holding the character at index (clamped into the text), in the view's
// document coordinates; none for an empty text. Both editors keep the caret's line in place with
// it when the tab switches between rich and source editing.
std::optional<qreal> lineTop(TextView& view, int index);

} // namespace wendroft
