#include "StylerTestSupport.h"

#include "BlockModel/InlineStyle.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>

namespace wendroft {
namespace {

// Blocks a random edit may give a paragraph. Ids lie far above the importer's, and each id keeps
// one info string and one column count, as the editing operations guarantee.
QList<BlockInfoPtr> blockPool()
{
    const Container quote { 900001, Container::Kind::quote() };
    const Container note { 900002, Container::Kind::callout(CalloutKind::Note) };
    const Container done { 900003, Container::Kind::item(ItemKind::task(true)) };
    const auto make = [](Leaf leaf, QList<Container> chain = {}) {
        return std::make_shared<const BlockInfo>(std::move(leaf), std::move(chain));
    };
    return {
        BlockInfo::plain(),
        make(Leaf::Heading { 1 }),
        make(Leaf::Heading { 5 }),
        make(Leaf::Paragraph {}, { quote }),
        make(Leaf::Paragraph {}, { note }),
        make(Leaf::Paragraph {}, { done }),
        make(Leaf::Paragraph {}, { note, quote }),
        make(Leaf::Code { 900010, QStringLiteral("js") }),
        make(Leaf::Code { 900010, QStringLiteral("js") }, { quote }),
        make(Leaf::Code { 900011, QStringLiteral("mermaid") }),
        make(Leaf::Code { 900012, QStringLiteral("python") }, { note }),
        make(Leaf::Raw { 900013, RawKind::Math }),
        make(Leaf::Raw { 900014, RawKind::Html }),
        make(Leaf::Cell { 900020, 0, 0, 2, ColumnAlign::Right }),
        make(Leaf::Cell { 900020, 0, 1, 2, ColumnAlign::None }),
        make(Leaf::Cell { 900020, 1, 0, 2, ColumnAlign::Right }),
        make(Leaf::Divider {}),
    };
}

const QStringList kTyped { QStringLiteral("a"), QStringLiteral(" "), QStringLiteral("\n"),
    QStringLiteral("`"), QStringLiteral("\""), QStringLiteral("[^n]"), QStringLiteral("[^n]:"),
    QStringLiteral("\u4E2D\u6587"), QStringLiteral("\U0001F600"), QStringLiteral("let "),
    QStringLiteral("$$"), QStringLiteral("\u2028"), QStringLiteral("graph") };

TextRange randomRange(QRandomGenerator& random, int length, int longest)
{
    const int start = random.bounded(length + 1);
    return { start, random.bounded(std::min(longest, length - start) + 1) };
}

// One edit as the editor makes them: typed or deleted text, a block changed by an operation, an
// inline style or link set or cleared.
void randomEdit(TextStorage& storage, QRandomGenerator& random, const QList<BlockInfoPtr>& pool)
{
    const int length = storage.length();
    const TextRange range = randomRange(random, length, 12);
    switch (random.bounded(6)) {
    case 0:
        storage.replaceCharacters(
            { range.location, 0 }, kTyped[random.bounded(int(kTyped.size()))]);
        break;
    case 1:
        storage.deleteCharacters(range);
        break;
    case 2:
        if (length > 0) {
            const TextRange paragraph
                = storage.text().paragraphRange({ std::min(range.location, length - 1), 0 });
            storage.addAttribute(
                kBlockAttribute, pool[random.bounded(int(pool.size()))], paragraph);
        }
        break;
    case 3:
        storage.addAttribute(kInlineAttribute, 1 + random.bounded(511), range);
        break;
    case 4:
        storage.removeAttribute(kInlineAttribute, range);
        break;
    case 5:
        storage.addAttribute(kLinkAttribute, QStringLiteral("https://example.com"), range);
        break;
    }
}

QString commonMarkDocument()
{
    const QJsonArray examples = QJsonDocument::fromJson(
        test::readTestText(QStringLiteral("Markdown/commonmark-examples.json")).toUtf8())
                                    .array();
    QString document;
    for (qsizetype i = 0; i < std::min<qsizetype>(examples.size(), 240); ++i)
        document += examples[i].toObject().value(u"markdown").toString() + u'\n';
    return document;
}

// Random edit sequences on a document, each restyled as the editor does, inside the edit's
// batch: afterwards a restyle of the whole text must write nothing, and a fresh styler given
// only the model must produce the very same runs.
void expectIncrementalRestylesMatchFullRestyle(const QString& markdown, int sequences)
{
    const AttributedString loaded = MarkdownImporter().importDocument(markdown).content;
    const QList<BlockInfoPtr> pool = blockPool();
    QRandomGenerator random(20);
    for (int sequence = 0; sequence < sequences; ++sequence) {
        SCOPED_TRACE(sequence);
        TextStorage storage;
        BlockStyler styler;
        QObject::connect(
            &storage, &TextStorage::willProcessEditing, [&](const TextStorageEdit& edit) {
                styler.restyle(storage, edit.range, std::nullopt, BlockStyler::Neighbors::Included);
            });
        storage.setAttributedString(loaded);
        const int edits = 1 + random.bounded(5);
        for (int i = 0; i < edits; ++i)
            randomEdit(storage, random, pool);

        const quint64 writes = styler.attributeWrites();
        styler.restyle(
            storage, { 0, storage.length() }, std::nullopt, BlockStyler::Neighbors::Excluded);
        ASSERT_EQ(styler.attributeWrites(), writes) << "a whole restyle still found work";

        TextStorage fresh;
        fresh.setAttributedString(test::withoutDisplayAttributes(storage.text()));
        BlockStyler full;
        full.restyle(fresh, { 0, fresh.length() }, std::nullopt, BlockStyler::Neighbors::Excluded);
        const QStringList incremental = test::describeRuns(storage.text());
        const QStringList whole = test::describeRuns(fresh.text());
        for (qsizetype i = 0; i < std::max(incremental.size(), whole.size()); ++i) {
            ASSERT_EQ(incremental.value(i).toStdString(), whole.value(i).toStdString())
                << "first differing run of " << storage.string().toStdString();
        }
    }
}

TEST(BlockStylerRestyle, IncrementalRestylesOfTheFeatureFileEqualAFullRestyle)
{
    expectIncrementalRestylesMatchFullRestyle(
        test::readTestText(QStringLiteral("Markdown/feature.md")), 1000);
}

TEST(BlockStylerRestyle, IncrementalRestylesOfCommonMarkExamplesEqualAFullRestyle)
{
    expectIncrementalRestylesMatchFullRestyle(commonMarkDocument(), 1000);
}

// Long paragraphs are restyled only around an edit: footnote references typed, split or joined
// there, and styles set over part of them, must still come out as a whole restyle has them.
TEST(BlockStylerRestyle, IncrementalRestylesOfLongParagraphsEqualAFullRestyle)
{
    QString prose;
    while (prose.size() < 6000) {
        prose += QStringLiteral("words with a note[^n] and `code`, **bold** text and a "
                                "[link](https://example.com) in a long paragraph ");
    }
    expectIncrementalRestylesMatchFullRestyle(QStringLiteral("# Title\n\n") + prose
            + QStringLiteral("\n\n[^n]: The note ") + prose + QStringLiteral("\n\n> ") + prose,
        200);
}

} // namespace
} // namespace wendroft
