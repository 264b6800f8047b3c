/*
 * Pins how heading titles become anchors: each title is first reduced to a slug, then repeated
 * slugs in a list are told apart by a number.
 */
#include "Markdown/HeadingAnchor.h"

#include <gtest/gtest.h>

namespace wendroft {

using namespace Qt::StringLiterals;

TEST(HeadingAnchor, BaseKeepsLettersMarksAndNumbersAndMakesSpacesHyphens)
{
    // Each space becomes its own hyphen, with no trimming or merging, so "A - B" gives three
    // hyphens in a row. The tab and the emoji are dropped.
    const std::pair<QString, QString> cases[] = {
        { u"Hello, World!"_s, u"hello-world"_s },
        { u"A - B"_s, u"a---b"_s },
        { u"Ünïcode Straße"_s, u"ünïcode-straße"_s },
        { u"  x"_s, u"--x"_s },
        { u"\U0001F600"_s, QString() },
        { u"snake_case\ttab"_s, u"snake_casetab"_s },
        { QString(), QString() },
    };
    for (const auto& [title, slug] : cases) {
        SCOPED_TRACE(title.toStdString());
        EXPECT_EQ(HeadingAnchor::base(title), slug);
    }
}

TEST(HeadingAnchor, RepeatedTitlesAreNumbered)
{
    EXPECT_EQ(HeadingAnchor::anchors({ u"Intro"_s, u"Intro"_s, u"Intro"_s }),
        (QStringList { u"intro"_s, u"intro-1"_s, u"intro-2"_s }));
    // Repeats are counted by slug, not by title, so "A" and "a" collide. Empty slugs count too:
    // the second one becomes "-1".
    EXPECT_EQ(HeadingAnchor::anchors({ u"A"_s, u"a"_s }), (QStringList { u"a"_s, u"a-1"_s }));
    EXPECT_EQ(HeadingAnchor::anchors({ u"!"_s, u"?"_s }), (QStringList { QString(), u"-1"_s }));
}

} // namespace wendroft
