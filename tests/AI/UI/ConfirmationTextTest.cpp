/*
 * Checks how text is prepared for display in a confirmation: control and direction characters
 * become visible escapes, and overlong text loses its middle but keeps both ends.
 */
#include "AI/UI/ConfirmationText.h"

#include <gtest/gtest.h>

namespace wendroft {
namespace {

using namespace Qt::StringLiterals;

TEST(ConfirmationText, HiddenCharactersAreWrittenOut)
{
    struct Case
    {
        const char* name;
        QString text;
        QString shown;
    };
    const Case cases[] = {
        { "Plain", u"notes/a.md  →  archive/a.md"_s, u"notes/a.md  →  archive/a.md"_s },
        { "RightToLeftOverride", u"invoice\u202Edm.exe"_s, u"invoice\\u{202E}dm.exe"_s },
        { "IsolatesAndMarks", u"a\u2066b\u2069\u200Fc"_s, u"a\\u{2066}b\\u{2069}\\u{200F}c"_s },
        { "LineBreakAndEscape", u"a.md\n\x1b[2Jb.md"_s, u"a.md\\u{A}\\u{1B}[2Jb.md"_s },
        { "DeleteAndC1", u"a\x7f\u0085b"_s, u"a\\u{7F}\\u{85}b"_s },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ConfirmationText::shown(c.text), c.shown);
    }
}

TEST(ConfirmationText, LongTextIsCutInTheMiddleBetweenCharacters)
{
    const QString family = u"👨‍👩‍👧"_s; // one character of five code points
    QString text = u"start/"_s;
    // Each family takes 8 UTF-16 units, three surrogate pairs and two joiners, so the text is 6 +
    // 3200 + 7 = 3213 units long.
    for (int i = 0; i < 400; ++i)
        text += family;
    text += u"/end.md"_s;
    const QString shown = ConfirmationText::shown(text);
    EXPECT_TRUE(shown.startsWith(u"start/"_s));
    EXPECT_TRUE(shown.endsWith(u"/end.md"_s));
    ASSERT_EQ(shown.count(u"…"_s), 1);
    const QStringList halves = shown.split(u"…"_s);
    for (const QString& half : halves) {
        SCOPED_TRACE(half.toStdString());
        QString rest = half;
        rest.remove(u"start/"_s).remove(u"/end.md"_s);
        // What remains must be whole families, a multiple of 8 units. A cut after the first
        // person, for example, would leave 2.
        EXPECT_EQ(rest.size() % family.size(), 0); // no character was split
    }
    EXPECT_EQ(ConfirmationText::shown(u"short.md"_s), u"short.md"_s);
}

} // namespace
} // namespace wendroft
