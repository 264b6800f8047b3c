/*
 * Checks that callout kinds convert to and from their exact lower-case names, and that a container
 * kind exposes a payload only for the case it holds while still comparing by that payload.
 */
#include "BlockModel/Container.h"

#include <gtest/gtest.h>

namespace wendroft {
namespace {

TEST(Container, CalloutKindsConvertFromLowerCaseNamesOnly)
{
    // Paired with kAllCalloutKinds by index, so the order must match, and a kind added there needs
    // its name here because the loop runs to that list's size.
    const char16_t* const names[] = { u"note", u"tip", u"important", u"warning", u"caution" };
    for (std::size_t i = 0; i < kAllCalloutKinds.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(rawValue(kAllCalloutKinds[i]), QString::fromUtf16(names[i]));
        EXPECT_EQ(calloutKind(names[i]), kAllCalloutKinds[i]);
    }
    EXPECT_EQ(calloutKind(u"NOTE"), std::nullopt);
    EXPECT_EQ(calloutKind(u"info"), std::nullopt);
}

TEST(Container, KindsCarryOnlyTheirOwnPayload)
{
    const Container::Kind task = Container::Kind::item(ItemKind::task(true));
    EXPECT_TRUE(task.isItem());
    EXPECT_EQ(task.item(), ItemKind::task(true));
    EXPECT_EQ(task.callout(), std::nullopt);
    EXPECT_NE(task, Container::Kind::item(ItemKind::task(false)));
    EXPECT_NE(
        Container::Kind::item(ItemKind::bullet()), Container::Kind::item(ItemKind::ordered()));
    EXPECT_EQ(Container::Kind::callout(CalloutKind::Tip).callout(), CalloutKind::Tip);
    EXPECT_NE(Container::Kind::callout(CalloutKind::Note), Container::Kind::quote());
}

} // namespace
} // namespace wendroft
