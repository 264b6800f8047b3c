#pragma once

#include "Platform/Text/TextFinder.h"

#include <QString>

namespace wendroft {

class TextMarks;
class TextView;

// Find and replace over one view's text: the next match selected and scrolled to, one or every
// match replaced through the view's change path. The query the marks show is the one Find Next
// repeats when no find bar takes the command.
class TextFindCommands
{
    Q_DISABLE_COPY_MOVE(TextFindCommands)

public:
    TextFindCommands(TextView& view, TextMarks& marks);

    bool findNext(const QString& query, FindOptions options, FindDirection direction);
    bool replaceSelectedMatch(
        const QString& query, FindOptions options, const QString& replacement);
    int replaceAllMatches(const QString& query, FindOptions options, const QString& replacement);
    // Finds the shown query again; nothing when none is shown.
    void repeatFind(FindDirection direction);

private:
    TextView& m_view;
    TextMarks& m_marks;
};

} // namespace wendroft
