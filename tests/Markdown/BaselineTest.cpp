/*
 * Pins how a baseline looks up blocks by their origin and how a rendering compares with texts. The
 * first test files blocks under shared origins and asks for them by raw pointer; the second builds
 * renderings from a text and its source, then tries equal and changed texts against them.
 */
#include "Markdown/Baseline.h"

#include "BlockModel/BlockOrigin.h"

#include <gtest/gtest.h>

namespace wendroft {
namespace {

TEST(Baseline, FindsBlocksByOriginIdentityAndKeepsTheFirst)
{
    // Both origins have equal contents, so only the address of the object can tell them apart.
    const auto a = std::make_shared<const BlockOrigin>(0, QStringLiteral("x"), QString());
    const auto b = std::make_shared<const BlockOrigin>(0, QStringLiteral("x"), QString());
    Baseline baseline;
    EXPECT_EQ(baseline.find(a.get()), nullptr);
    baseline.insert(a, { QStringLiteral("x"), 2 });
    // This second insert must change nothing: the lookup still gives "x" with 2, not "later" with
    // 5.
    baseline.insert(a, { QStringLiteral("later"), 5 });
    ASSERT_NE(baseline.find(a.get()), nullptr);
    EXPECT_EQ(*baseline.find(a.get()), (Baseline::Block { QStringLiteral("x"), 2 }));
    EXPECT_EQ(baseline.find(b.get()), nullptr);
}

// A rendering held as its source and one held by its digest tell the same texts apart.
TEST(Baseline, ARenderingMatchesItsOwnTextOnly)
{
    const QString source = QStringLiteral("* one\n* two");
    struct Case
    {
        const char* name;
        QString rendering;
    };
    const Case cases[] = {
        { "its source's text", source },
        { "another text", QStringLiteral("- one\n- two") },
        { "nothing", QString() },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Baseline::Rendering rendering(c.rendering, source);
        EXPECT_EQ(rendering.isEmpty(), c.rendering.isEmpty());
        // The argument is a fresh copy of the characters, so a match cannot come from a shared
        // string buffer.
        EXPECT_TRUE(rendering.matches(QString(c.rendering.constData(), c.rendering.size())));
        EXPECT_FALSE(rendering.matches(c.rendering + u' '));
        if (!c.rendering.isEmpty()) {
            QString changed = c.rendering;
            // The length stays the same, so comparing sizes is not enough: "* two" at the end
            // becomes "* twx".
            changed.back() = changed.back() == u'x' ? u'y' : u'x';
            EXPECT_FALSE(rendering.matches(changed));
        }
        EXPECT_EQ(rendering, Baseline::Rendering(c.rendering, source));
    }
}

} // namespace
} // namespace wendroft
