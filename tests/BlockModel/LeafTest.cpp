/*
 * Checks the conversions between stored values and the enumerations for raw blocks and column
 * alignment, then the equality and hash of leaves. Conversions are exact: an unknown name or
 * number gives no value instead of a default. Two leaves are equal only when both the case and
 * every payload field compared here agree.
 */
#include "BlockModel/Leaf.h"

#include <gtest/gtest.h>

namespace wendroft {
namespace {

TEST(Leaf, RawValuesConvertExactly)
{
    for (const RawKind kind : { RawKind::Html, RawKind::FrontMatter, RawKind::Math,
             RawKind::Definition, RawKind::Other }) {
        SCOPED_TRACE(rawValue(kind).toStdString());
        EXPECT_EQ(rawKind(rawValue(kind)), kind);
    }
    // Spelled out because the round trip above would also pass if the name changed; the capital M
    // matters, as the next line shows.
    EXPECT_EQ(rawValue(RawKind::FrontMatter), QStringLiteral("frontMatter"));
    EXPECT_EQ(rawKind(u"frontmatter"), std::nullopt);
    EXPECT_EQ(rawKind(u""), std::nullopt);

    // The valid numbers run from 0 to 3, so 4 and -1 are the nearest ones outside.
    EXPECT_EQ(columnAlign(0), ColumnAlign::None);
    EXPECT_EQ(columnAlign(3), ColumnAlign::Right);
    EXPECT_EQ(columnAlign(4), std::nullopt);
    EXPECT_EQ(columnAlign(-1), std::nullopt);
}

TEST(Leaf, EqualOnlyWithSameCaseAndPayload)
{
    struct Case
    {
        const char* name;
        Leaf a;
        Leaf b;
        bool equal;
    };
    // The CodeId case keeps two code blocks apart even when their info strings match. A
    // default-made Leaf must equal a paragraph.
    const Case cases[] = {
        { "DefaultIsParagraph", Leaf(), Leaf::Paragraph {}, true },
        { "SameHeading", Leaf::Heading { 2 }, Leaf::Heading { 2 }, true },
        { "HeadingLevel", Leaf::Heading { 2 }, Leaf::Heading { 3 }, false },
        { "CodeInfo", Leaf::Code { 1, QStringLiteral("c") },
            Leaf::Code { 1, QStringLiteral("cpp") }, false },
        { "CodeId", Leaf::Code { 1, {} }, Leaf::Code { 2, {} }, false },
        { "CellAlign", Leaf::Cell { 1, 0, 0, 2, ColumnAlign::Left },
            Leaf::Cell { 1, 0, 0, 2, ColumnAlign::Right }, false },
        { "SameCell", Leaf::Cell { 1, 1, 1, 2, ColumnAlign::Center },
            Leaf::Cell { 1, 1, 1, 2, ColumnAlign::Center }, true },
        { "RawKind", Leaf::Raw { 4, RawKind::Html }, Leaf::Raw { 4, RawKind::Math }, false },
        { "ParagraphIsNotDivider", Leaf::Paragraph {}, Leaf::Divider {}, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.a == c.b, c.equal);
        if (c.equal) {
            EXPECT_EQ(c.a.hash(), c.b.hash());
        }
    }
}

} // namespace
} // namespace wendroft
