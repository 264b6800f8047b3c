/*
 * Drives the find bar through the text view's find commands and checks its effect on the
 * selection, the match marks, the text and the undo stack. The fixture wires storage, layout
 * manager, container and view together as the editor needs them, then attaches a bar to the view.
 * Its text holds the searched word three times, once with a capital.
 */
#include "Platform/Widgets/FindBar.h"

#include "Platform/Text/LayoutManager.h"
#include "Platform/Text/TextContainer.h"
#include "Platform/Text/TextStorage.h"
#include "Platform/Text/UndoManager.h"
#include "Support/Localization.h"
#include "Support/TextPrinters.h"

#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

namespace wendroft {
namespace {

class FindBarTest : public ::testing::Test
{
protected:
    FindBarTest()
        : container(QSizeF(400, TextContainer::kUnlimited))
        , undo(storage)
    {
        // The layout manager gets its storage and container before the view is built on all three.
        layoutManager.setTextStorage(&storage);
        layoutManager.setTextContainer(&container);
        storage.setAttributedString(
            AttributedString(QStringLiteral("one fish two fish red Fish\n")));
        view = std::make_unique<TextView>(storage, layoutManager, container);
        view->undoRecording().setManager(&undo);
        view->resize(500, 300);
        bar = new FindBar(*view);
    }
    ~FindBarTest() override
    {
        // The view goes first, as it was built on the other objects; the layout manager then lets
        // go of the storage while both still exist.
        view.reset();
        layoutManager.setTextStorage(nullptr);
    }

    TextStorage storage;
    LayoutManager layoutManager;
    TextContainer container;
    UndoManager undo;
    std::unique_ptr<TextView> view;
    FindBar* bar = nullptr;
};

TEST_F(FindBarTest, FindCommandOpensTheBarWithTheSelectionAndMarksMatches)
{
    // Offset 4, length 4 selects the first "fish", which the bar takes as its query.
    view->setSelectedRange({ 4, 4 });
    view->findCommands().perform(TextFinderAction::ShowFindInterface);
    EXPECT_TRUE(bar->isVisibleTo(view.get()));
    EXPECT_FALSE(bar->isReplaceShown());
    EXPECT_EQ(bar->query(), QStringLiteral("fish"));
    // Matches start at 4, 13 and 22. The last is "Fish", so the search ignores case by default.
    EXPECT_EQ(view->marks().findMatches().size(), 3u);
    // Compared with the localized string, so the check does not depend on the wording.
    EXPECT_EQ(bar->statusText(), L(QStringLiteral("find.count"), false, { QStringLiteral("3") }));
    EXPECT_GT(view->viewport()->geometry().top(), bar->geometry().top())
        << "the text sits below the bar";

    view->findCommands().perform(TextFinderAction::NextMatch);
    EXPECT_EQ(view->selectedRange(), TextRange(13, 4));
    view->findCommands().perform(TextFinderAction::PreviousMatch);
    EXPECT_EQ(view->selectedRange(), TextRange(4, 4));

    bar->setQuery(QStringLiteral("whale"));
    EXPECT_EQ(bar->statusText(), L(QStringLiteral("find.notFound")));
    // Closing the bar also clears the marks.
    bar->done();
    EXPECT_FALSE(bar->isVisibleTo(view.get()));
    EXPECT_TRUE(view->marks().findMatches().empty());
}

TEST_F(FindBarTest, ReplaceAllFollowsTheOptionsAsOneUndoStep)
{
    view->findCommands().perform(TextFinderAction::ShowReplaceInterface);
    EXPECT_TRUE(bar->isReplaceShown());
    bar->setQuery(QStringLiteral("fish"));
    bar->setReplacement(QStringLiteral("cat"));
    bar->replaceAll();
    // "Fish" is replaced too, and by "cat" exactly as typed: the capital is not carried over.
    EXPECT_EQ(storage.string(), QStringLiteral("one cat two cat red cat\n"));
    // Three replacements make one step, so the single undo below restores them all.
    EXPECT_EQ(undo.undoCount(), 1);
    view->undo();
    EXPECT_EQ(storage.string(), QStringLiteral("one fish two fish red Fish\n"));
}

} // namespace
} // namespace wendroft
