/*
 * These tests check the table of command selectors in both directions: a name gives its selector,
 * and the selector leads back to the same name.
 */
#include "Support/CommandResponder.h"

#include <gtest/gtest.h>

namespace wendroft {
namespace {

TEST(CommandName, EverySelectorNamesItsCommandAndTravelsInACommand)
{
    for (const CommandSelector& row : kCommandSelectors) {
        SCOPED_TRACE(std::string(row.selector));
        const Command command(row.name, 3);
        EXPECT_EQ(command.action.toStdString(), row.selector);
        EXPECT_EQ(command.tag, 3);
        EXPECT_TRUE(command.is(row.name));
        EXPECT_EQ(command.name(), row.name);
        // Built from pointer and length, so the selector need not end in a null.
        EXPECT_EQ(
            CommandNames::named(QByteArray(row.selector.data(), qsizetype(row.selector.size()))),
            row.name);
    }
}

TEST(CommandName, ASelectorNoResponderKnowsNamesNothing)
{
    // Near misses, such as a missing colon, another case or a trailing character, show that only
    // the exact selector matches.
    for (const char* selector : { "", ":", "saveDocument", "savedocument:", "saveDocument:x" }) {
        SCOPED_TRACE(selector);
        const Command command(QByteArray(selector), 0);
        EXPECT_EQ(command.name(), std::nullopt);
        EXPECT_FALSE(command.is(CommandName::SaveDocument));
    }
}

} // namespace
} // namespace wendroft
