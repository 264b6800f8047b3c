/*
 * Checks that LaTeX source becomes one trimmed line with its dollar signs escaped, and that
 * attachments keep the values they are given yet compare by object identity once wrapped in an
 * AttributeValue.
 */
#include "BlockModel/DividerAttachment.h"
#include "BlockModel/ImageAttachment.h"
#include "BlockModel/MathAttachment.h"
#include "Platform/Text/AttributeValue.h"

#include <gtest/gtest.h>

namespace wendroft {

using namespace Qt::StringLiterals;

TEST(MathAttachment, NormalizedGivesOneLineWithEscapedDollars)
{
    // A dollar that is already escaped gains no second backslash, so normalizing twice changes
    // nothing more. A lone backslash at the end is dropped while a pair stays, since the pair is
    // itself complete.
    const std::pair<QString, QString> cases[] = {
        { u"a\nb\n"_s, u"a b"_s },
        { u"a\r\nb"_s, u"a b"_s },
        { u"a\u2028b"_s, u"a b"_s },
        { u"x $ y"_s, u"x \\$ y"_s },
        { u"x \\$ y"_s, u"x \\$ y"_s },
        { u"x\\"_s, u"x"_s },
        { u"x\\\\"_s, u"x\\\\"_s },
        { u"  \tx^2 \n"_s, u"x^2"_s },
        { u"a \\\nb"_s, u"a \\ b"_s },
    };
    for (const auto& [latex, expected] : cases) {
        SCOPED_TRACE(latex.toStdString());
        EXPECT_EQ(MathAttachment::normalized(latex), expected);
    }
}

TEST(Attachment, ValuesAreKeptAndAttachmentsCompareByIdentity)
{
    const auto image = std::make_shared<ImageAttachment>(
        u"a.png"_s, u"alt"_s, std::nullopt, QUrl(u"file:///d/x.md"_s));
    EXPECT_EQ(image->source(), u"a.png"_s);
    EXPECT_EQ(image->alt(), u"alt"_s);
    EXPECT_EQ(image->imageTitle(), std::nullopt);
    EXPECT_EQ(image->baseURL(), QUrl(u"file:///d/x.md"_s));

    const auto math = std::make_shared<MathAttachment>(u"x"_s);
    // Holds the same LaTeX as math but is a second object, so a comparison by content would fail
    // the check below.
    const auto sameMath = std::make_shared<MathAttachment>(u"x"_s);
    EXPECT_EQ(AttributeValue(math), AttributeValue(math));
    EXPECT_FALSE(AttributeValue(math) == AttributeValue(sameMath));
    EXPECT_FALSE(AttributeValue(std::make_shared<DividerAttachment>())
        == AttributeValue(std::make_shared<DividerAttachment>()));
}

} // namespace wendroft
