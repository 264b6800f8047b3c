/*
 * Checks how a TrackedRange follows a range of a TextStorage while the text is edited. Each case
 * fills a fresh storage, starts tracking, makes one replacement and compares the result, where no
 * value means the range was lost.
 */
#include "EditorView/TrackedRange.h"

#include "Platform/Text/TextStorage.h"

#include <gtest/gtest.h>

namespace wendroft {
namespace {

// Edits in front shift the range by the change in length: deleting 2 characters moves 5 to 3. An
// insertion at its start pushes a range with length along, yet leaves an empty one in front of the
// new text.
TEST(TrackedRange, EditsBeforeMoveItEditsAfterLeaveItTouchingEditsLoseIt)
{
    struct Case
    {
        const char* name;
        TextRange range;
        TextRange replaced; // in the text before the edit
        int inserted;
        std::optional<TextRange> expected;
    };
    const Case cases[] = {
        { "InsertBefore", { 5, 1 }, { 0, 0 }, 3, TextRange { 8, 1 } },
        { "DeleteBefore", { 5, 1 }, { 1, 2 }, 0, TextRange { 3, 1 } },
        { "InsertRightBefore", { 5, 1 }, { 5, 0 }, 2, TextRange { 7, 1 } },
        { "InsertRightAfter", { 5, 1 }, { 6, 0 }, 2, TextRange { 5, 1 } },
        { "ReplaceInside", { 5, 3 }, { 6, 1 }, 1, std::nullopt },
        { "DeleteOverIt", { 5, 1 }, { 4, 3 }, 0, std::nullopt },
        { "InsertAtEmptyRange", { 5, 0 }, { 5, 0 }, 4, TextRange { 5, 0 } },
        { "DeleteEndingAtEmptyRange", { 5, 0 }, { 3, 2 }, 0, TextRange { 3, 0 } },
        { "DeleteAcrossEmptyRange", { 5, 0 }, { 4, 2 }, 0, std::nullopt },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TextStorage storage;
        storage.replaceCharacters({ 0, 0 }, QStringLiteral("0123456789"));
        // Tracking starts after the text is filled in, so the replacement below is the one edit it
        // sees.
        TrackedRange tracked(storage, c.range);
        storage.replaceCharacters(c.replaced, QString(c.inserted, u'x'));
        EXPECT_EQ(tracked.range(), c.expected);
    }
}

TEST(TrackedRange, AttributeChangesLeaveItAlone)
{
    TextStorage storage;
    storage.replaceCharacters({ 0, 0 }, QStringLiteral("0123456789"));
    TrackedRange tracked(storage, { 2, 3 });
    storage.addAttribute(QStringLiteral("x"), AttributeValue(1), { 0, 10 });
    EXPECT_EQ(tracked.range(), TextRange(2, 3));
}

} // namespace
} // namespace wendroft
