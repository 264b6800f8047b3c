/*
 * Checks the slash command catalog from the whole list down to single rows, then how rows answer a
 * query. Score 0 is a strong match, 1 a weak one, and no value means no match. A filtered list
 * puts strong matches before weak ones and keeps catalog order within each group. Lists are
 * compared by their ids, so a failure shows readable names.
 */
#include "EditorView/Widgets/SlashCatalog.h"
#include "Support/Localization.h"

#include <QStringList>

#include <gtest/gtest.h>

namespace wendroft {
namespace {

// An unknown id records a failure and still returns the first item, so the caller has a reference
// to use and the test goes on. The reference points into the list that items() returns, which must
// outlive this call.
const SlashItem& itemWithId(const QString& id)
{
    for (const SlashItem& item : SlashCatalog::items()) {
        if (item.id == id)
            return item;
    }
    ADD_FAILURE() << "no item " << id.toStdString();
    return SlashCatalog::items().front();
}

QStringList ids(const std::vector<SlashItem>& items)
{
    QStringList result;
    for (const SlashItem& item : items)
        result.append(item.id);
    return result;
}

TEST(SlashCatalog, ListsTheTwentyFiveCommandsInTheirOrder)
{
    // Compared as a whole, so an added, dropped or moved command fails here. The positions matter
    // to the filter, which orders equal matches by them.
    EXPECT_EQ(ids(SlashCatalog::items()),
        QStringList({ "text", "h1", "h2", "h3", "h4", "h5", "h6", "bullet", "ordered", "task",
            "quote", "code", "divider", "callout.note", "callout.tip", "callout.important",
            "callout.warning", "callout.caution", "table", "image", "footnote", "mathInline",
            "math", "mermaid", "drawio" }));
}

TEST(SlashCatalog, RowsCarryTheirLevelOrKindInTitleHintAndIcon)
{
    const SlashItem& h3 = itemWithId(QStringLiteral("h3"));
    EXPECT_EQ(h3.title, L(QStringLiteral("menu.format.heading")).arg(3));
    EXPECT_EQ(h3.english, QStringLiteral("Heading 3"));
    EXPECT_EQ(h3.hint, QStringLiteral("###"));
    EXPECT_EQ(h3.icon.kind, SlashItem::Icon::Kind::Text);
    EXPECT_EQ(h3.icon.value, QStringLiteral("H3"));
    EXPECT_TRUE(h3.keywords.contains(QStringLiteral("h3")));

    const SlashItem& warning = itemWithId(QStringLiteral("callout.warning"));
    // Two lookups: the kind's own name fills the placeholder of the callout pattern.
    EXPECT_EQ(warning.title,
        L(QStringLiteral("slash.callout")).arg(L(QStringLiteral("callout.warning"))));
    EXPECT_EQ(warning.english, QStringLiteral("Callout: Warning"));
    EXPECT_EQ(warning.hint, QStringLiteral("[!WARNING]"));
    EXPECT_EQ(warning.icon.kind, SlashItem::Icon::Kind::Callout);
    EXPECT_EQ(warning.icon.callout, CalloutKind::Warning);
    // Pinyin comes in full and as initials: gaoliangkuai gives glk and jinggao gives jg.
    EXPECT_EQ(warning.keywords,
        QStringList({ "gaoliangkuai", "glk", "callout", "warning", "jinggao", "jg" }));
}

TEST(SlashItem, ScoresStrongWeakOrNoMatch)
{
    struct Case
    {
        const char* id;
        const char* query;
        std::optional<int> score;
    };
    const Case cases[] = {
        { "h1", "", 0 }, { "h1", "   ", 0 }, { "h1", "H1", 0 }, // lower-cased: the keyword h1
        { "h1", " \th1\t ", 0 }, // spaces and tabs around go
        { "bullet", "list", 0 }, // the second word of "Bulleted list"
        { "ordered", "list", 0 }, { "task", "LIST", 0 },
        { "bullet", "ist", 1 }, // inside a candidate only
        { "drawio", "draw.io", 0 }, { "callout.note", "note", 0 }, { "footnote", "note", 0 },
        { "footnote", "otno", 1 }, { "callout.tip", "glk", 0 }, // pinyin initials
        { "divider", "zzz", std::nullopt },
        { "h1", "h1\n", std::nullopt }, // a line break is not trimmed
        { "text", "\u3000p", 0 }, // an ideographic space is a space
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.id) + " / " + c.query);
        // The query is decoded as UTF-8 because one case starts with U+3000, which Latin-1 would
        // split into three characters.
        EXPECT_EQ(itemWithId(QString::fromLatin1(c.id)).score(QString::fromUtf8(c.query)), c.score);
    }
}

TEST(SlashCatalog, FilterPutsStrongMatchesFirstInCatalogOrder)
{
    struct Case
    {
        const char* query;
        QStringList expected;
    };
    const Case cases[] = {
        { "list", { "bullet", "ordered", "task" } },
        { "note", { "callout.note", "footnote" } },
        { "draw.io", { "drawio" } },
        // Strong through "blockquote" and the word "block"; weak inside "dblb" and "table".
        { "bl", { "quote", "code", "math", "task", "table" } },
        { "ist", { "bullet", "ordered", "task" } },
        { "qqq", {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query);
        // For "bl", task is at index 9 and quote at 10, yet quote comes first: a strong match
        // outranks an earlier weak one.
        EXPECT_EQ(ids(SlashCatalog::filter(QString::fromUtf8(c.query))), c.expected);
    }
}

TEST(SlashCatalog, BlankQueryListsEveryCommandInCatalogOrder)
{
    for (const char* query : { "", " ", "\t " }) {
        SCOPED_TRACE(query);
        EXPECT_EQ(
            ids(SlashCatalog::filter(QString::fromLatin1(query))), ids(SlashCatalog::items()));
    }
}

} // namespace
} // namespace wendroft
