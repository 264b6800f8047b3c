/*
 * Checks that applying rewritten Markdown to a loaded document lights up the replaced block for a
 * limited time, and that no highlight appears when the new text is very long or when text was only
 * taken out. The tests go through the controller's applier and read the highlight from the view's
 * layout manager.
 */
#include "Editor/Layout/EditorLayoutManager.h"
#include "ViewFixture.h"

namespace wendroft {
namespace {

using namespace Qt::StringLiterals;

class AppliedMarkdownTest : public test::ViewFixture
{
protected:
    const std::optional<TextRange>& highlight() const
    {
        // The cast is unchecked, so the view's layout manager has to be an EditorLayoutManager.
        return static_cast<EditorLayoutManager&>(view->layoutManager()).blockHighlight();
    }
};

// What the assistant rewrote lights up for a moment and then goes back to normal.
TEST_F(AppliedMarkdownTest, ReplacedBlocksAreHighlightedForAMoment)
{
    load(u"# Notes\n\nFirst paragraph.\n\nSecond paragraph.\n"_s);
    ASSERT_TRUE(controller->markdownApplier()
                    .applyMarkdown(u"# Notes\n\nFirst paragraph, revised.\n\nSecond paragraph.\n"_s)
                    .changed);
    const int at = indexOf(u"First paragraph, revised."_s);
    ASSERT_TRUE(highlight());
    EXPECT_EQ(highlight()->location, at);
    // Trimmed because the range may take in the line end.
    EXPECT_EQ(text().sliced(at, highlight()->length).trimmed(), u"First paragraph, revised."_s);
    EXPECT_TRUE(QTest::qWaitFor([this] { return !highlight(); }, 5000));
}

TEST_F(AppliedMarkdownTest, LongOrEmptyReplacementsAreNotHighlighted)
{
    load(u"# Notes\n\nShort.\n\nGone soon.\n"_s);
    const QString huge = QString(MarkdownApplier::kMaxHighlightLength + 10, u'w');
    ASSERT_TRUE(controller->markdownApplier()
                    .applyMarkdown(u"# Notes\n\n"_s + huge + u"\n\nGone soon.\n"_s)
                    .changed);
    EXPECT_FALSE(highlight());
    // Drops the last paragraph and leaves the long one as it is, so there is no new text to light
    // up.
    ASSERT_TRUE(
        controller->markdownApplier().applyMarkdown(u"# Notes\n\n"_s + huge + u"\n"_s).changed);
    EXPECT_FALSE(highlight());
}

} // namespace
} // namespace wendroft
