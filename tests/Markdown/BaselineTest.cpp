#include "Markdown/Baseline.h"

#include "BlockModel/BlockOrigin.h"

#include <gtest/gtest.h>

namespace wendroft {
namespace {

TEST(Baseline, FindsBlocksByOriginIdentityAndKeepsTheFirst)
{
    const auto a = std::make_shared<const BlockOrigin>(0, QStringLiteral("x"), QString());
    const auto b = std::make_shared<const BlockOrigin>(0, QStringLiteral("x"), QString());
    Baseline baseline;
    EXPECT_EQ(baseline.find(a.get()), nullptr);
    baseline.insert(a, { QStringLiteral("x"), 2 });
    baseline.insert(a, { QStringLiteral("later"), 5 });
    ASSERT_NE(baseline.find(a.get()), nullptr);
    EXPECT_EQ(*baseline.find(a.get()), (Baseline::Block { QStringLiteral("x"), 2 }));
    EXPECT_EQ(baseline.find(b.get()), nullptr);
}

} // namespace
} // namespace wendroft
