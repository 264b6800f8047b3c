/*
 * Gives the import tests their input, readable views of the result and one check of the importer's
 * bookkeeping. A text goes through a new importer; its attributed content is then cut into
 * paragraphs, either as plain pairs of text and block or as a dump in which ids are renumbered in
 * order of appearance. The check walks the same paragraphs, gathers their origins and puts the
 * original text together again from them. A generated long document supplies input that is parsed
 * in pieces.
 */
#pragma once

#include "BlockModel/AttributeKeys.h"
#include "BlockModel/BlockInfo.h"
#include "BlockModel/BlockOrigin.h"
#include "BlockModel/DividerAttachment.h"
#include "BlockModel/ImageAttachment.h"
#include "BlockModel/MathAttachment.h"
#include "BlockModel/ParagraphEntry.h"
#include "Markdown/EmojiShortcode.h"
#include "Markdown/MarkdownImporter.h"
#include "Platform/Text/TextAttachment.h"
#include "Support/QtPrinters.h"

#include <QFile>
#include <QHash>
#include <QStringList>

#include <gtest/gtest.h>

namespace wendroft::test {

// The root comes from the WENDROFT_TEST_DATA environment variable; when it is unset, the path
// starts at "/Markdown/".
inline QString testDataPath(const QString& relative)
{
    return qEnvironmentVariable("WENDROFT_TEST_DATA") + QStringLiteral("/Markdown/") + relative;
}

// A file that cannot be opened is recorded as a failure of the running test, but the test goes on
// with empty bytes.
inline QByteArray readTestData(const QString& relative)
{
    QFile file(testDataPath(relative));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << relative.toStdString();
    return file.readAll();
}

inline MarkdownImporter::Result importMarkdown(const QString& markdown)
{
    return MarkdownImporter().importDocument(markdown);
}

// One paragraph of an import: its text without the "\n" and its block.
struct ImportedParagraph
{
    QString text;
    BlockInfoPtr info;
};

inline QList<ImportedParagraph> importedParagraphs(const AttributedString& content)
{
    QList<ImportedParagraph> result;
    for (const ParagraphEntry& entry : paragraphEntries(content)) {
        result.append(
            { content.string().mid(entry.content.location, entry.content.length), entry.info });
    }
    return result;
}

inline QList<ImportedParagraph> importedParagraphs(const QString& markdown)
{
    return importedParagraphs(importMarkdown(markdown).content);
}

// Makes process-wide block ids readable: the first id met is 1, the next 2, ...
class IdNames
{
public:
    // Keep one object for a whole dump, since the numbers depend on the ids it has met. With ids
    // 57, 12, 57 the answers are 1, 2, 1.
    int operator()(int id)
    {
        const auto it = m_names.constFind(id);
        // The size is read before the insertion, so the first id gets 0 + 1.
        return it != m_names.constEnd() ? *it : *m_names.insert(id, int(m_names.size()) + 1);
    }

private:
    QHash<int, int> m_names;
};

// Keeps a paragraph on one line of the dump by spelling out line breaks and tabs, and makes
// attachment characters visible.
inline QString escaped(const QString& text)
{
    QString result;
    for (const QChar c : text) {
        if (c == u'\n')
            result += u"\\n";
        else if (c == u'\r')
            result += u"\\r";
        else if (c == u'\t')
            result += u"\\t";
        else if (c == QChar(0x2028))
            result += u"\\u2028";
        else if (c == kAttachmentCharacter)
            result += u"\\ufffc";
        else
            result += c;
    }
    return result;
}

// Code, table cells and raw blocks carry process-wide ids, which would differ between runs, so
// they are formatted here through the id names. Other leaves use their own description.
inline QString leafDescription(const Leaf& leaf, IdNames& ids)
{
    if (const auto* code = leaf.as<Leaf::Code>())
        return QStringLiteral("code(%1, \"%2\")").arg(ids(code->id)).arg(code->info);
    if (const auto* cell = leaf.as<Leaf::Cell>())
        return QStringLiteral("cell(%1, row %2, col %3 of %4, align %5)")
            .arg(ids(cell->table))
            .arg(cell->row)
            .arg(cell->col)
            .arg(cell->cols)
            .arg(rawValue(cell->align));
    if (const auto* raw = leaf.as<Leaf::Raw>())
        return QStringLiteral("raw(%1, %2)").arg(ids(raw->id)).arg(rawValue(raw->kind));
    return leaf.description();
}

// Lists the containers in the order the chain holds them. Ids go through the same names as those
// of the leaves, so a number means one id throughout the dump.
inline QString chainDescription(const QList<Container>& chain, IdNames& ids)
{
    QStringList parts;
    for (const Container& c : chain) {
        parts << QStringLiteral("%1#%2 '%3' start %4%5")
                     .arg(c.kind.description())
                     .arg(ids(c.id))
                     .arg(c.marker)
                     .arg(c.start)
                     .arg(c.loose ? QStringLiteral(" loose") : QString());
    }
    return u'[' + parts.join(QStringLiteral(", ")) + u']';
}

inline QString runDescription(const Attributes& attributes)
{
    QStringList parts;
    for (auto it = attributes.cbegin(); it != attributes.cend(); ++it) {
        const QString& key = it.key();
        // Every paragraph has these two and its own line already shows them. Text with nothing
        // else gives an empty description.
        if (key == kBlockAttribute || key == kOriginAttribute)
            continue;
        // The attachment is tried as an image, then as math; whatever is neither is printed as a
        // divider. An image without a title shows "-".
        if (key == kAttachmentAttribute) {
            if (const auto image = it->as<ImageAttachment>())
                parts << QStringLiteral("image(%1, alt \"%2\", title \"%3\")")
                             .arg(image->source(), image->alt(),
                                 image->imageTitle().value_or(QStringLiteral("-")));
            else if (const auto math = it->as<MathAttachment>())
                parts << QStringLiteral("math(%1)").arg(math->latex());
            else
                parts << QStringLiteral("divider");
        } else if (it->isString()) {
            parts << key + u'=' + it->toString();
        } else {
            // A value that is no string is read as an integer, so a flag held as 1 prints as the
            // key followed by "=1".
            parts << key + u'=' + QString::number(it->toInteger());
        }
    }
    return parts.join(u' ');
}

// A readable dump of the model: one line per paragraph with its origin's index, leaf, chain and
// text, then one indented line per styled run.
inline QString modelDump(const AttributedString& content)
{
    // Shared by all paragraphs, so a list that spans several of them keeps its number.
    IdNames ids;
    QString dump;
    for (const ParagraphEntry& entry : paragraphEntries(content)) {
        // Only the first character is asked for its origin; a paragraph without one shows "-"
        // instead of an index.
        const std::optional<AttributeValue> origin
            = content.attribute(kOriginAttribute, entry.range.location);
        const auto blockOrigin = origin ? origin->as<BlockOrigin>() : nullptr;
        // The leaf is described before the chain, so its id takes the lower number when both are
        // new. The text is filled in last, so a "%1" inside it is not taken for a placeholder.
        dump += QStringLiteral("%1 %2 %3 \"%4\"\n")
                    .arg(blockOrigin ? QString::number(blockOrigin->index()) : QStringLiteral("-"))
                    .arg(leafDescription(entry.info->leaf(), ids))
                    .arg(chainDescription(entry.info->chain(), ids))
                    .arg(escaped(
                        content.string().mid(entry.content.location, entry.content.length)));
        content.enumerateAttributes(
            entry.content, [&](const Attributes& attributes, TextRange range, bool&) {
                const QString runs = runDescription(attributes);
                // Plain runs get no line. Both strings go into one arg call, so a "%2" in the text
                // stays as it is.
                if (!runs.isEmpty())
                    dump += QStringLiteral("    \"%1\" %2\n")
                                .arg(escaped(content.string().mid(range.location, range.length)),
                                    runs);
            });
    }
    return dump;
}

// The import invariant: every paragraph carries a block and an origin, every origin covers one
// run of whole paragraphs, and the gaps, sources and trailer give the text back with every line
// in exactly one of them.
inline ::testing::AssertionResult importKeepsEveryLine(
    const QString& text, const MarkdownImporter::Result& result)
{
    const AttributedString& content = result.content;
    const QString& string = content.string();
    if (!string.isEmpty() && !string.endsWith(u'\n'))
        return ::testing::AssertionFailure() << "content does not end with a line feed";

    // One entry per block, in document order; the paragraphs of one block share an origin.
    QList<std::shared_ptr<const BlockOrigin>> origins;
    const std::vector<ParagraphEntry> entries = paragraphEntries(content);
    // Each line feed has to end exactly one paragraph.
    if (qsizetype(entries.size()) != string.count(u'\n'))
        return ::testing::AssertionFailure()
            << entries.size() << " paragraphs for " << string.count(u'\n') << " line feeds";
    for (const ParagraphEntry& entry : entries) {
        if (!content.attribute(kBlockAttribute, entry.range.location, nullptr))
            return ::testing::AssertionFailure() << "paragraph without md.block";
        TextRange originRange;
        // The search is limited to the paragraph, so the range found equals the paragraph's own
        // only when the origin covers all of it, line feed included.
        const std::optional<AttributeValue> value
            = content.attribute(kOriginAttribute, entry.range.location, &originRange, entry.range);
        const auto origin = value ? value->as<BlockOrigin>() : nullptr;
        if (!origin || originRange != entry.range)
            return ::testing::AssertionFailure() << "paragraph not wholly under one origin";
        // Neighbouring paragraphs with the same origin are one block. An origin that comes back
        // after another one, as in A, B, A, fails.
        if (origins.isEmpty() || origins.last() != origin) {
            if (origins.contains(origin))
                return ::testing::AssertionFailure()
                    << "origin " << origin->index() << " stands on two separate blocks";
            origins.append(origin);
        }
    }

    QString rebuilt;
    qsizetype lines = 0;
    for (qsizetype i = 0; i < origins.size(); ++i) {
        const BlockOrigin& origin = *origins[i];
        if (origin.index() != i)
            return ::testing::AssertionFailure()
                << "origin " << i << " has index " << origin.index();
        // The line feed at the start of a later gap is what ends the last line of the source
        // before it.
        if (i > 0 && !origin.gapBefore().startsWith(u'\n'))
            return ::testing::AssertionFailure() << "gap " << i << " does not start a line";
        rebuilt += origin.gapBefore() + origin.source();
        // That first line feed ends a line already counted with the previous source, so it is
        // taken off. For "a\n\nb\n" with sources "a" and "b", the counts are 1, then 1 for the
        // gap, 1 for "b" and 1 for the trailer: 4, which is three line feeds plus one.
        lines += origin.gapBefore().count(u'\n') - (i > 0 ? 1 : 0);
        lines += origin.source().count(u'\n') + 1;
    }
    // An import without blocks has to report -1.
    if (result.meta.lastIndex != origins.size() - 1)
        return ::testing::AssertionFailure() << "lastIndex " << result.meta.lastIndex;
    rebuilt += result.meta.trailer;
    // Without origins the whole text has to be the trailer. No source has counted a first line
    // then, so the line count is taken from the text.
    lines += origins.isEmpty() ? text.count(u'\n') + 1 : result.meta.trailer.count(u'\n');
    if (rebuilt != text)
        return ::testing::AssertionFailure() << "gaps, sources and trailer give\n"
                                             << rebuilt.toStdString() << "\ninstead of\n"
                                             << text.toStdString();
    if (lines != text.count(u'\n') + 1)
        return ::testing::AssertionFailure()
            << lines << " lines placed for " << text.count(u'\n') + 1;
    return ::testing::AssertionSuccess();
}

inline ::testing::AssertionResult importKeepsEveryLine(const QString& text)
{
    return importKeepsEveryLine(text, MarkdownImporter().importDocument(text));
}

// Long enough to be parsed a piece at a time, made of blocks that run over any line where a piece
// could end: loose lists, code and comments with blank lines, a table under a paragraph, a list
// and a code block each longer than a piece, and definitions far below their references.
inline QString longDocument()
{
    QString text = QStringLiteral("See [the start][far] and [tail].\n\n");
    // Each round adds one set of blocks until the text reaches 1,200,000 UTF-16 units; the number
    // in the heading tells the rounds apart.
    for (int n = 0; text.size() < 1'200'000; ++n) {
        text += QStringLiteral("Setext %1\n---\n\n").arg(n);
        // The blank line after each item makes the list loose, so blank lines alone do not end it.
        for (int i = 0; i < 40; ++i)
            text += QStringLiteral("- item %1 with [a link][far]\n\n").arg(i);
        text += QStringLiteral("Intro line\n| a | b |\n|---|---|\n| 1 | 2 |\n\n");
        text += QStringLiteral("```\ncode\n\nmore code\n```\n\n<!--\n\ncomment text\n\n-->\n\n");
        text += QStringLiteral("> quote\ncontinued lazily\n\n1. one\n2. two\n\n   inside two\n\n");
        text += QStringLiteral(
            "    indented\n\n    code\n\na paragraph over\nthree lines [tail]\nand $x$ math\n\n");
        // Happens once, well before the size limit. The code block alone is 12,000 times 16 units,
        // or 192,000, with a blank line after each line of code.
        if (n == 20) {
            for (int i = 0; i < 12'000; ++i)
                text += QStringLiteral("* tight item %1\n").arg(i);
            text += QStringLiteral("\n~~~\n")
                + QStringLiteral("a line of code\n\n").repeated(12'000) + QStringLiteral("~~~\n\n");
        }
    }
    // The label "far" is defined twice. In CommonMark the first definition wins, so the links lead
    // to /far and the last line must have no effect.
    return text + QStringLiteral("[far]: /far\n[tail]: /tail \"Tail\"\n[far]: /ignored\n");
}

} // namespace wendroft::test
