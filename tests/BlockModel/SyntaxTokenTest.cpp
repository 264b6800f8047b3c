/*
 * Checks the fixed table that ties each token kind to its raw number and its name, in both
 * directions for the numbers, and that numbers outside the table give no kind.
 */
#include "BlockModel/SyntaxToken.h"

#include <gtest/gtest.h>

using namespace wendroft;

namespace {

struct KindRow
{
    TokenKind kind;
    int raw;
    const char* name;
};

// The numbers are written out instead of taken from the enumeration, so reordering or renumbering
// its members fails the test.
constexpr KindRow kKinds[] = {
    { TokenKind::Comment, 1, "comment" },
    { TokenKind::String, 2, "string" },
    { TokenKind::Number, 3, "number" },
    { TokenKind::Keyword, 4, "keyword" },
    { TokenKind::Literal, 5, "literal" },
    { TokenKind::Type, 6, "type" },
    { TokenKind::Function, 7, "function" },
    { TokenKind::Property, 8, "property" },
    { TokenKind::Tag, 9, "tag" },
    { TokenKind::Meta, 10, "meta" },
    { TokenKind::Inserted, 11, "inserted" },
    { TokenKind::Deleted, 12, "deleted" },
};

TEST(SyntaxToken, KindsKeepTheirStoredRawValuesAndNames)
{
    for (const KindRow& row : kKinds) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(rawValue(row.kind), row.raw);
        EXPECT_EQ(tokenKindFromRawValue(row.raw), row.kind);
        EXPECT_EQ(tokenKindName(row.kind), QLatin1StringView(row.name));
    }
}

TEST(SyntaxToken, RawValuesOutsideOneToTwelveNameNoKind)
{
    // 0 and 13 sit directly on either side of the valid range.
    for (const int raw : { 0, 13, -1, 255 }) {
        SCOPED_TRACE(raw);
        EXPECT_EQ(tokenKindFromRawValue(raw), std::nullopt);
    }
}

} // namespace
