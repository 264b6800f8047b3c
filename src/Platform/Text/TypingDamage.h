#pragma once

#include "Platform/Text/TextRange.h"

#include <QRectF>
#include <QStringView>

#include <optional>
#include <vector>

namespace wendroft {

class TextDamage;
class TextView;
struct TextStorageEdit;

// What a keystroke redraws. The layout manager asks for the whole edited paragraph to be redrawn,
// before it knows where its lines break. When the paragraph keeps its lines, their breaks, heights
// and places, only the edited line is redrawn, from a little before the edit: what stands before
// that on the line has not moved. Only for left-to-right text without attachments, outside
// tables and compositions; anything else is redrawn as the layout manager asks.
class TypingDamage
{
    Q_DISABLE_COPY_MOVE(TypingDamage)

public:
    TypingDamage(TextView& view, TextDamage& damage);

    // Off by default: a view that draws nothing beside a line that depends on its text turns it
    // on.
    void setEnabled(bool enabled) { m_enabled = enabled; }

    // Around one edit of the view's storage replacing range by inserted: the redraws asked for in
    // between are held, then made as they were asked, or for the edited line alone.
    void willReplace(TextRange range, QStringView inserted);
    void didReplace();

private:
    struct Line
    {
        TextRange glyphs;
        QRectF rect;
        qreal usedLeft = 0;
        friend bool operator==(const Line&, const Line&) = default;
    };
    struct Edit
    {
        TextRange range; // before the edit
        int newLength = 0;
        TextRange paragraph; // before the edit
        std::vector<Line> lines;
        int line = 0; // the one holding the edit
        int from = 0; // where its redraw starts
        qreal fromX = 0;
    };

    std::optional<Edit> edited(TextRange range, QStringView inserted) const;
    std::optional<TextRange> paragraphOf(TextRange line) const;
    std::vector<Line> linesOf(TextRange paragraph) const;
    std::optional<int> redrawStart(TextRange line, int location) const;
    bool keepsItsLines(const Edit& edit, const std::vector<Line>& now) const;
    void noteProcessed(const TextStorageEdit& edit);

    TextView& m_view;
    TextDamage& m_damage;
    bool m_enabled = false;
    std::optional<Edit> m_edit;
    int m_processed = 0; // edits processed while one is held
    bool m_processedAsTyped = false;
};

} // namespace wendroft
