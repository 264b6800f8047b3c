#include "Editor/ChunkedTextStatistics.h"

#include "BlockModel/AttributeKeys.h"
#include "Markdown/MarkdownImporter.h"

#include <QRandomGenerator>

#include <gtest/gtest.h>

namespace wendroft {
namespace {

using namespace Qt::StringLiterals;

constexpr int kChunk = ChunkedTextStatistics::kChunkLength;

// A text some chunks long whose words run across the chunk edges.
QString longText()
{
    const QString line = u"Straddling wörds, 漢字 and 𠀀𝒜 pairs\r\n```\ncode\n```\n"_s;
    QString text;
    while (text.size() < 3 * kChunk + 500)
        text += line;
    return text;
}

// Applies an edit to both the text and the counts, as the editor does.
void replace(QString& text, ChunkedTextStatistics& counts, int location, int oldLength,
    const QString& inserted)
{
    text.replace(location, oldLength, inserted);
    counts.edit(text, location, oldLength, int(inserted.size()));
}

TextStatistics counted(ChunkedTextStatistics& counts, const QString& text)
{
    counts.countNow(text);
    return counts.statistics().value_or(TextStatistics { -1, -1 });
}

TEST(ChunkedTextStatistics, EditsAtAndAcrossChunkEdgesCountAsAWholeRecount)
{
    struct Case
    {
        const char* name;
        int location;
        int oldLength;
        QString inserted;
    };
    const QList<Case> cases {
        { "letter joining two words at an edge", kChunk, 1, u"x"_s },
        { "space splitting a word at an edge", kChunk, 0, u" "_s },
        { "word typed right before an edge", kChunk - 1, 0, u"abc"_s },
        { "half of a surrogate pair at an edge", kChunk, 0, u"\xD835"_s },
        { "ideograph at an edge", 2 * kChunk, 0, u"字"_s },
        { "deletion across two edges", kChunk - 10, kChunk + 20, QString() },
        { "paste longer than three chunks", 7, 0, longText() },
        { "everything removed", 0, -1, QString() },
        { "CRLF split by a word", 40, 0, u"\rword\n"_s },
    };
    for (const Case& test : cases) {
        QString text = longText();
        ChunkedTextStatistics counts;
        counts.reset(text);
        ASSERT_EQ(counted(counts, text), DocumentOutline::statistics(text)) << test.name;
        const int oldLength = test.oldLength < 0 ? int(text.size()) : test.oldLength;
        replace(text, counts, test.location, oldLength, test.inserted);
        if (!text.isEmpty()) {
            EXPECT_EQ(counts.statistics(), std::nullopt) << test.name;
        }
        EXPECT_EQ(counted(counts, text), DocumentOutline::statistics(text)) << test.name;
    }
}

TEST(ChunkedTextStatistics, ARunOfRandomEditsMatchesAWholeRecountAfterEachAndRecountsLittle)
{
    QString text = longText();
    ChunkedTextStatistics counts;
    counts.reset(text);
    counts.countNow(text);
    const QStringList pieces { u"a"_s, u" "_s, u"\r\n"_s, u"語"_s, u"\xD83D"_s, u"\xDE00"_s,
        u"word "_s, u"```\n"_s };
    QRandomGenerator random(70);
    for (int step = 0; step < 400; ++step) {
        const int location = random.bounded(int(text.size()) + 1);
        const int oldLength = random.bounded(3) == 0
            ? std::min<int>(random.bounded(8), int(text.size()) - location)
            : 0;
        replace(text, counts, location, oldLength, pieces[random.bounded(pieces.size())]);
        // A small edit leaves at most the chunks around it to count.
        EXPECT_LE(counts.uncountedLength(), 4 * kChunk) << step;
        ASSERT_EQ(counted(counts, text), DocumentOutline::statistics(text)) << step;
    }
}

// A worker counts a snapshot while the text is edited again: only what no edit touched is taken.
TEST(ChunkedTextStatistics, CountsOfStretchesEditedMeanwhileAreNotTaken)
{
    QString text = longText();
    ChunkedTextStatistics counts;
    counts.reset(text);
    const QString snapshot = text;
    const std::vector<ChunkedTextStatistics::Stretch> stretches = counts.uncounted();
    replace(text, counts, 5, 0, u"new words here "_s);
    counts.adopt(ChunkedTextStatistics::count(snapshot, stretches));
    EXPECT_EQ(counts.statistics(), std::nullopt);
    EXPECT_EQ(counted(counts, text), DocumentOutline::statistics(text));
}

// A rich text some chunks long: blocks of every kind, a drawing whose XML is no words, words
// that run across the chunk edges.
AttributedString longRichText()
{
    const QString unit = u"# Straddling wörds\n\nA paragraph with **bold**, 漢字 and 𠀀𝒜 pairs\n\n"
                         u"- an item\n\n```drawio\n<mxfile><diagram/></mxfile>\n```\n\n"
                         u"```\ncode\n```\n\n"_s;
    QString markdown;
    while (markdown.size() < 3 * kChunk + 500)
        markdown += unit;
    return MarkdownImporter().importDocument(markdown).content;
}

TextStatistics countedRich(ChunkedTextStatistics& counts, const AttributedString& text)
{
    counts.adopt(ChunkedTextStatistics::count(counts.uncounted(),
        [&](TextRange piece) { return DocumentOutline::pieceStatistics(text, piece); }));
    return counts.statistics().value_or(TextStatistics { -1, -1 });
}

// Where two blocks meet at a chunk edge with no space between them, their words stay two, as in
// a whole count; a word inside one block is still one across the edge.
TEST(ChunkedTextStatistics, BlocksMeetingAtAChunkEdgeKeepTheirWordsApart)
{
    for (const bool joinBlocks : { true, false }) {
        SCOPED_TRACE(joinBlocks ? "blocks joined at the edge" : "a word across the edge");
        AttributedString text = longRichText();
        const QString& string = text.string();
        qsizetype feed = string.indexOf(u'\n', kChunk - 500);
        while (!(string[feed - 1].isLetter() && string[feed + 1].isLetter()))
            feed = string.indexOf(u'\n', feed + 1);
        ASSERT_LT(feed, kChunk);
        // Letters in the first heading bring the line feed to the edge, which is then deleted.
        text.replaceCharacters({ 2, 0 }, QString(kChunk - feed, u'y'));
        text.deleteCharacters({ kChunk, 1 });
        if (!joinBlocks)
            text.replaceCharacters({ kChunk - 1, 0 }, u"z"_s);
        ChunkedTextStatistics counts;
        counts.edit(text, 0, 0, text.length());
        EXPECT_EQ(countedRich(counts, text), DocumentOutline::statistics(text));
    }
}

// The rich view's counts follow its edits as the source's do: characters typed, deleted and
// pasted anywhere, and blocks restyled (a paragraph made a drawing and back) without a character
// changing.
TEST(ChunkedTextStatistics, RandomEditsOfARichTextMatchAWholeRecountAfterEach)
{
    AttributedString text = longRichText();
    ChunkedTextStatistics counts;
    counts.edit(text, 0, 0, text.length());
    ASSERT_EQ(countedRich(counts, text), DocumentOutline::statistics(text));
    const QStringList pieces { u"a"_s, u" "_s, u"\n"_s, u"語"_s, u"\xD83D"_s, u"\xDE00"_s,
        u"word "_s };
    const QString drawio = u"<mxfile>"_s;
    const auto drawing = text.attribute(kBlockAttribute, int(text.string().indexOf(drawio)));
    ASSERT_TRUE(drawing.has_value());
    QRandomGenerator random(70);
    for (int step = 0; step < 300; ++step) {
        const int location = random.bounded(text.length() + 1);
        const int kind = random.bounded(6);
        if (kind == 0 && location < text.length()) {
            // A restyle: the paragraph at location takes the drawing's block, or a new run of
            // its own block value is cut out of it.
            const TextRange paragraph = text.paragraphRange({ location, 0 });
            const int oldLength = paragraph.length;
            if (random.bounded(2) == 0) {
                text.addAttribute(kBlockAttribute, *drawing, paragraph);
            } else {
                const auto value = text.attribute(kBlockAttribute, text.length() - 1);
                text.addAttribute(kBlockAttribute, *value, paragraph);
            }
            counts.edit(text, paragraph.location, oldLength, paragraph.length);
        } else {
            const int oldLength
                = kind == 1 ? std::min(random.bounded(12), text.length() - location) : 0;
            const QString inserted = pieces[random.bounded(pieces.size())];
            text.replaceCharacters({ location, oldLength }, inserted);
            counts.edit(text, location, oldLength, int(inserted.size()));
        }
        EXPECT_LE(counts.uncountedLength(), 4 * kChunk) << step;
        ASSERT_EQ(countedRich(counts, text), DocumentOutline::statistics(text)) << step;
    }
}

} // namespace
} // namespace wendroft
