#include "Platform/Text/GapText.h"
#include "Platform/Text/AttributedString.h"
#include "Support/TextPrinters.h"

#include <gtest/gtest.h>

#include <random>

namespace wendroft {
namespace {

QString longText(int length)
{
    QString text;
    text.reserve(length);
    for (int i = 0; text.size() < length; ++i)
        text += QStringLiteral("line %1 of words\n").arg(i);
    return text;
}

// Typing as people do: runs of edits near one place, now and then a jump, a read of the whole
// text or a copy, checked against a plain string after each step.
TEST(GapText, EditsReadsAndCopiesAgreeWithAPlainString)
{
    for (unsigned seed = 1; seed <= 4; ++seed) {
        SCOPED_TRACE(seed);
        std::mt19937 random(seed);
        const auto below = [&](int n) { return n <= 0 ? 0 : int(random() % unsigned(n)); };
        QString expected = longText(100 * 1024);
        GapText text(expected);
        int caret = below(int(expected.size()));
        bool opened = false;
        for (int step = 0; step < 3000; ++step) {
            SCOPED_TRACE(step);
            const int what = below(100);
            if (what < 5)
                caret = below(int(expected.size()) + 1);
            caret = std::clamp(caret + below(9) - 4, 0, int(expected.size()));
            if (what < 60) {
                const QString typed(below(3) + 1, QChar(u'a' + below(26)));
                text.replace({ caret, 0 }, typed);
                expected.insert(caret, typed);
                caret += int(typed.size());
            } else if (what < 80) {
                const TextRange removed
                    = TextRange { caret, below(4) }.clamped(int(expected.size()));
                text.replace(removed, {});
                expected.remove(removed.location, removed.length);
            } else if (what < 85) {
                const TextRange replaced
                    = TextRange { caret, below(6) }.clamped(int(expected.size()));
                const QString pasted(below(5000), u'p');
                text.replace(replaced, pasted);
                expected.replace(replaced.location, replaced.length, pasted);
            } else if (what < 95) {
                // A view stays what it was through later reads until the next edit.
                const TextRange first = TextRange { caret - 20, 40 }.clamped(int(expected.size()));
                const QStringView view = text.view(first);
                const TextRange later
                    = TextRange { below(int(expected.size())), 300 }.clamped(int(expected.size()));
                ASSERT_EQ(
                    text.view(later), QStringView(expected).sliced(later.location, later.length));
                ASSERT_EQ(view, QStringView(expected).sliced(first.location, first.length));
                if (what == 94) {
                    ASSERT_EQ(text.string(), expected);
                }
                ASSERT_EQ(view, QStringView(expected).sliced(first.location, first.length));
            } else if (what < 97) {
                const GapText copy = text;
                const QString before = expected;
                text.replace({ caret, 0 }, QStringLiteral("x"));
                expected.insert(caret, u'x');
                ASSERT_EQ(copy.string(), before);
            } else {
                ASSERT_EQ(text.string(), expected);
            }
            opened = opened || text.hasGap();
            ASSERT_EQ(text.size(), expected.size());
            for (int probe :
                { 0, caret - 1, caret, below(int(expected.size())), int(expected.size()) - 1 }) {
                if (probe >= 0 && probe < expected.size()) {
                    ASSERT_EQ(text.at(probe), expected.at(probe)) << probe;
                }
            }
        }
        EXPECT_TRUE(opened); // the runs of typing did open a gap
        EXPECT_EQ(text.string(), expected);
        EXPECT_FALSE(text.hasGap());
    }
}

// A short text or one read whole after every edit is edited in one piece, as a plain string.
TEST(GapText, OpensNoGapForShortTextsOrTextsReadAfterEachEdit)
{
    GapText text(QStringLiteral("short"));
    for (int i = 0; i < 10; ++i)
        text.replace({ 2, 0 }, QStringLiteral("ab"));
    EXPECT_FALSE(text.hasGap());

    GapText read(longText(100 * 1024));
    for (int i = 0; i < 10; ++i) {
        read.replace({ 500, 0 }, QStringLiteral("ab"));
        EXPECT_FALSE(read.hasGap());
        EXPECT_EQ(read.string().mid(500, 2), QStringLiteral("ab"));
    }
}

// Copies handed to other threads share closed text: editing the original leaves them alone.
TEST(GapText, AttributedCopiesOfATypedTextStayAsTheyWere)
{
    const QString original = longText(200 * 1024);
    AttributedString text(original, { { QStringLiteral("k"), 1 } });
    const int middle = int(original.size()) / 2;
    for (int i = 0; i < 5; ++i)
        text.replaceCharacters({ middle + i, 0 }, QStringLiteral("x"));
    const AttributedString copy = text;
    QString expected = original;
    expected.insert(middle, QStringLiteral("xxxxx"));
    for (int i = 0; i < 5; ++i)
        text.replaceCharacters({ middle + 5 + i, 0 }, QStringLiteral("y"));
    EXPECT_EQ(copy.string(), expected);
    EXPECT_EQ(copy.string({ middle, 10 }), expected.mid(middle, 10));
    EXPECT_EQ(text.string({ middle - 2, 14 }),
        expected.mid(middle - 2, 7) + QStringLiteral("yyyyy") + expected.mid(middle + 5, 2));
    const TextRange paragraph = text.paragraphRange({ middle, 0 });
    EXPECT_EQ(text.string(paragraph),
        QStringView(text.string()).sliced(paragraph.location, paragraph.length));
    EXPECT_EQ(text.attributedSubstring({ middle, 3 }).string(), QStringLiteral("xxx"));
}

} // namespace
} // namespace wendroft
