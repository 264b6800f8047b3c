/*
 * Checks the shortcode table in both directions: names to emoji, from the shipped resource and
 * from small JSON texts, and emoji back to shortcodes.
 */
#include "Markdown/EmojiShortcode.h"

#include <gtest/gtest.h>

namespace wendroft {

using namespace Qt::StringLiterals;

TEST(EmojiShortcode, TableComesFromTheShippedResource)
{
    const QHash<QString, QString>& table = EmojiShortcode::table();
    EXPECT_GT(table.size(), 1500);
    EXPECT_EQ(table.value(u"smile"_s), u"\U0001F604"_s);
    EXPECT_EQ(table.value(u"+1"_s), u"\U0001F44D"_s);
    EXPECT_EQ(table.value(u"heart"_s), u"\u2764\uFE0F"_s);
}

TEST(EmojiShortcode, TextStyleScalarsGetThePresentationSelector)
{
    const QHash<QString, QString> table = EmojiShortcode::parseTable(
        R"({"heart": "\u2764", "grin": "\ud83d\ude01", "flag": "\ud83c\uddfa\ud83c\uddf8", "hash": "#"})");
    EXPECT_EQ(table.value(u"heart"_s), u"\u2764\uFE0F"_s);
    EXPECT_EQ(table.value(u"grin"_s), u"\U0001F601"_s);
    EXPECT_EQ(table.value(u"flag"_s), u"\U0001F1FA\U0001F1F8"_s);
    EXPECT_EQ(table.value(u"hash"_s), u"#\uFE0F"_s);
}

TEST(EmojiShortcode, UnreadableTablesAreEmpty)
{
    // Text that is no JSON, an array at the top and a value that is no string each end in an empty
    // table.
    EXPECT_TRUE(EmojiShortcode::parseTable("not json").isEmpty());
    EXPECT_TRUE(EmojiShortcode::parseTable("[\"smile\"]").isEmpty());
    EXPECT_TRUE(EmojiShortcode::parseTable(R"({"smile": 1})").isEmpty());
}

TEST(EmojiShortcode, MarkdownRestoresRepeatedShortcodes)
{
    const QString smile = EmojiShortcode::table().value(u"smile"_s);
    // The text has to be whole repeats of the emoji: two smiles give two shortcodes, but one smile
    // and an "x" give nothing.
    EXPECT_EQ(EmojiShortcode::markdown(smile + smile, u"smile"_s), u":smile::smile:"_s);
    EXPECT_EQ(EmojiShortcode::markdown(smile, u"smile"_s), u":smile:"_s);
    EXPECT_EQ(EmojiShortcode::markdown(smile + u"x"_s, u"smile"_s), std::nullopt);
    EXPECT_EQ(EmojiShortcode::markdown(QString(), u"smile"_s), std::nullopt);
    EXPECT_EQ(EmojiShortcode::markdown(smile, u"no_such_name"_s), std::nullopt);
}

} // namespace wendroft
