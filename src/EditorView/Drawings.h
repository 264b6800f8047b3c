#pragma once

#include "Platform/Text/TextRange.h"
#include "Support/CommandResponder.h"

#include <QPointF>
#include <QString>
#include <QStringList>

#include <optional>

namespace wendroft {

class MarkdownTextView;
class OpResult;

// The editing view's drawings: fenced "drawio" blocks, opened in the drawing editor and written
// back as one undo step. Main thread only.
class Drawings
{
public:
    explicit Drawings(MarkdownTextView& view);

    // The trimmed text when it is a draw.io document (mxfile or mxGraphModel).
    static std::optional<QString> source(const QString& text);
    // The draw.io document a drawing file holds; none when it cannot be read as UTF-8 or holds
    // none.
    static std::optional<QString> fileSource(const QString& path);
    // The whole drawing block at a character index (the text's length included).
    std::optional<TextRange> range(int index) const;
    // The drawing whose picture holds the point.
    std::optional<TextRange> blockAt(QPointF viewportPoint) const;
    void edit(TextRange range);
    // A new drawing block at the caret, selected afterwards.
    void insertSource(const QString& xml);
    // Where the block of a drawing inserted at caret would begin.
    std::optional<int> landing(int caret) const;
    // The commands: a new drawing from the editor, or the one at the caret edited.
    std::optional<CommandState> validate(const Command& command) const;
    bool perform(const Command& command);

private:
    void insertBlock();
    void editBlock();
    void replace(int group, const QString& xml);
    OpResult insertion(const QStringList& lines, int caret) const;

    MarkdownTextView& m_view;
};

} // namespace wendroft
