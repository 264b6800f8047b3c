#pragma once

#include "Platform/Text/FindBarSlot.h"
#include "Platform/Text/TextFinder.h"

#include <QObject>
#include <QString>

namespace wendroft {

class TextMarks;
class TextView;

// The find commands of the Edit menu; stored in menu items, so never renumber.
enum class TextFinderAction {
    ShowFindInterface = 1,
    NextMatch = 2,
    PreviousMatch = 3,
    ShowReplaceInterface = 12
};

// Find and replace over one view's text: the next match selected and scrolled to, one or every
// match replaced through the view's change path. The query the marks show is the one Find Next
// repeats when no find bar takes the command.
class TextFindCommands : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TextFindCommands)

public:
    TextFindCommands(TextView& view, TextMarks& marks, FindBarSlot::TopMarginSetter setTopMargin);

    // A find command of the menu or the keys: offered to the find bar, repeated here without one.
    void perform(TextFinderAction action);
    // The place above the text for the find bar.
    FindBarSlot& barSlot() { return m_barSlot; }

    bool findNext(const QString& query, FindOptions options, FindDirection direction);
    bool replaceSelectedMatch(
        const QString& query, FindOptions options, const QString& replacement);
    int replaceAllMatches(const QString& query, FindOptions options, const QString& replacement);
    // Finds the shown query again; nothing when none is shown.
    void repeatFind(FindDirection direction);

signals:
    void actionRequested(wendroft::TextFinderAction action);

private:
    TextView& m_view;
    TextMarks& m_marks;
    FindBarSlot m_barSlot;
};

} // namespace wendroft
