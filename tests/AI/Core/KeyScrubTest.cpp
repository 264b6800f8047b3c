/*
 * Checks that scrubbing replaces stretches of the key in a text with an ellipsis and leaves the
 * rest as it was.
 */
#include "AI/Core/KeyScrub.h"

#include <gtest/gtest.h>

namespace wendroft {
namespace {

const QString kKey = QStringLiteral("sk-or-v1-0123456789abcdef");

TEST(KeyScrub, RunsOfEightOrMoreCharactersOfTheKeyBecomeOneEllipsisEach)
{
    struct Case
    {
        const char* name;
        QString text;
        QString scrubbed;
    };
    // The key starts with the nine characters sk-or-v1- and 01234567 follows them. In
    // x01234567sk-or-v1-y the two runs stand in the wrong order but touch, so one ellipsis covers
    // all 17 characters. Seven characters, such as sk-or-v, are below the limit and stay.
    const Case cases[] = {
        { "WholeKey", QStringLiteral("Invalid key ") + kKey + u'.',
            QStringLiteral("Invalid key \u2026.") },
        { "KeyTwice", kKey + u' ' + kKey, QStringLiteral("\u2026 \u2026") },
        { "StartOfTheKey", QStringLiteral("key sk-or-v1-0 refused"),
            QStringLiteral("key \u2026 refused") },
        { "EightFromTheMiddle", QStringLiteral("(23456789)"), QStringLiteral("(\u2026)") },
        { "EndOfTheKeyAtTheEndOfTheText", QStringLiteral("cut here: 89abcdef"),
            QStringLiteral("cut here: \u2026") },
        { "SevenCharactersStay", QStringLiteral("sk-or-v and 3456789"),
            QStringLiteral("sk-or-v and 3456789") },
        { "PiecesFromDifferentPlacesJoinedCoverTheWholeStretch",
            QStringLiteral("x01234567sk-or-v1-y"), QStringLiteral("x\u2026y") },
        { "CaseMatters", QStringLiteral("SK-OR-V1-0123"), QStringLiteral("SK-OR-V1-0123") },
        { "NoKeyNoChange", QStringLiteral("Service unavailable"),
            QStringLiteral("Service unavailable") },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(KeyScrub::scrubbed(c.text, kKey), c.scrubbed);
    }
}

TEST(KeyScrub, KeyShorterThanARunIsTakenOutOnlyWhole)
{
    // With a key of four characters the limit of eight cannot apply: abc stays, while abcd goes
    // even inside xabcdx.
    EXPECT_EQ(
        KeyScrub::scrubbed(u"abc abcd xabcdx", u"abcd"), QStringLiteral("abc \u2026 x\u2026x"));
    // An empty key occurs at every position of a text, so it must count as no match.
    EXPECT_EQ(KeyScrub::scrubbed(u"text", u""), QStringLiteral("text"));
}

} // namespace
} // namespace wendroft
