/*
 * Turns a caret position into one edit that adds a code block, divider, math block or table, or
 * rewrites the language or text of an existing code block. The insert functions differ in the text
 * they build and the caret offset they ask for; insertBlock picks the place and passes the
 * containers found there to the maker, so the new block lands inside the same ones. The two code
 * block functions first gather the block's lines and give a noop when the location is not in code.
 * The document itself stays as it is; the caller gets an OpResult.
 */
#include "Editor/Operations/EditorOpsInternal.h"

#include "BlockModel/AttributeKeys.h"
#include "BlockModel/BlockID.h"
#include "BlockModel/DividerAttachment.h"
#include "Platform/Text/TextAttachment.h"

#include <QRegularExpression>

namespace wendroft::EditorOps {

namespace {

bool isMultiParagraphBlock(const Leaf& leaf)
{
    return leaf.is<Leaf::Code>() || leaf.is<Leaf::Cell>() || leaf.is<Leaf::Raw>();
}

// One line of a code or raw block: plain characters, then a line feed without a template.
AttributedString blockLine(const QString& line, const BlockInfoPtr& info)
{
    return paragraph(AttributedString(line), info, std::nullopt);
}

// Each entry ends in its own line feed, so "a" and "b" give four characters and an empty list
// gives an empty text. The lines share one info and with it one block id.
AttributedString blockLines(const QStringList& lines, const BlockInfoPtr& info)
{
    AttributedString result;
    for (const QString& line : lines)
        result.append(blockLine(line, info));
    return result;
}

// The code lines with the paragraph's id around it, whatever their containers.
std::vector<ParagraphEntry> codeBlockAround(const Doc& doc, const ParagraphEntry& para)
{
    // The leaf is dereferenced without a test, so para must be a code paragraph; both callers get
    // theirs from codeLineAt.
    const int id = para.info->leaf().as<Leaf::Code>()->id;
    const auto sameBlock = [id](const std::optional<ParagraphEntry>& p) {
        const auto* code = p ? p->info->leaf().as<Leaf::Code>() : nullptr;
        return code && code->id == id;
    };
    std::vector<ParagraphEntry> before;
    for (auto p = doc.prev(para); sameBlock(p); p = doc.prev(*p))
        before.push_back(*p);
    // The backward walk collected the nearest line first, so it is reversed here to restore
    // document order.
    std::vector<ParagraphEntry> window(before.rbegin(), before.rend());
    window.push_back(para);
    for (auto p = doc.next(para); sameBlock(p); p = doc.next(*p))
        window.push_back(*p);
    return window;
}

std::optional<ParagraphEntry> codeLineAt(const Doc& doc, int location)
{
    if (doc.length() == 0)
        return std::nullopt;
    const ParagraphEntry p = doc.para(location);
    if (!p.info->leaf().is<Leaf::Code>())
        return std::nullopt;
    return p;
}

} // namespace

// caretOffset counts from the first character of the new block, whether the block replaces a
// paragraph or goes after one.
OpResult insertBlock(const Doc& doc, int caret, const BlockMaker& make, int caretOffset)
{
    // An empty text is one empty paragraph with nothing stored: the block takes its place.
    if (doc.length() == 0) {
        AttributedString block = make({});
        block.append(paragraph(AttributedString(), makeInfo(Leaf::Paragraph {}, {}), std::nullopt));
        return OpResult::edit(
            Edit { TextRange { 0, 0 }, std::move(block), TextRange { caretOffset, 0 }, false });
    }
    ParagraphEntry p = doc.para(caret);
    // Steps to the last paragraph of the code block, table or raw block, so the new block goes
    // behind it instead of splitting it.
    if (isMultiParagraphBlock(p.info->leaf())) {
        for (auto next = doc.next(p); next && sameLeafGroup(*next->info, *p.info);
             next = doc.next(*next))
            p = *next;
    }
    const QList<Container>& chain = p.info->chain();
    AttributedString block = make(chain);
    // An empty plain paragraph gives way to the block, and a fresh one with the same chain follows
    // it, which leaves a place to type.
    if (p.info->leaf().is<Leaf::Paragraph>() && p.content.isEmpty()) {
        block.append(
            paragraph(AttributedString(), makeInfo(Leaf::Paragraph {}, chain), std::nullopt));
        return OpResult::edit(Edit {
            p.range, std::move(block), TextRange { p.range.location + caretOffset, 0 }, false });
    }
    const int end = p.range.end();
    return OpResult::edit(
        Edit { TextRange { end, 0 }, std::move(block), TextRange { end + caretOffset, 0 }, false });
}

OpResult insertCode(
    const Doc& doc, int caret, const QString& language, const QStringList& lines, int caretOffset)
{
    return insertBlock(
        doc, caret,
        [&](const QList<Container>& chain) {
            // One id is drawn for the whole block; an id per line would make every line a block of
            // its own.
            return blockLines(lines, makeInfo(Leaf::Code { BlockID::next(), language }, chain));
        },
        caretOffset);
}

AttributedString dividerParagraph(const QList<Container>& chain)
{
    const AttributeValue info(makeInfo(Leaf::Divider {}, chain));
    AttributedString divider(QString(kAttachmentCharacter),
        { { kBlockAttribute, info },
            { kAttachmentAttribute, AttributeValue(std::make_shared<DividerAttachment>()) } });
    divider.append(AttributedString(QStringLiteral("\n"), { { kBlockAttribute, info } }));
    return divider;
}

OpResult insertDivider(const Doc& doc, int caret)
{
    // The divider is an attachment character and a line feed, so offset 2 puts the caret right
    // behind it.
    return insertBlock(doc, caret, dividerParagraph, 2);
}

OpResult insertMath(const Doc& doc, int caret)
{
    // The opening "$$" and its line feed take three characters, so offset 3 is the start of the
    // empty middle line.
    return insertBlock(
        doc, caret,
        [](const QList<Container>& chain) {
            return blockLines({ QStringLiteral("$$"), QString(), QStringLiteral("$$") },
                makeInfo(Leaf::Raw { BlockID::next(), RawKind::Math }, chain));
        },
        3);
}

OpResult insertTable(const Doc& doc, int caret, int rows, int cols)
{
    return insertBlock(
        doc, caret,
        [rows, cols](const QList<Container>& chain) {
            // Every cell carries this id, which is what holds the table together. Cells go in row
            // by row: 2 rows of 3 columns give six empty paragraphs.
            const int id = BlockID::next();
            AttributedString table;
            for (int r = 0; r < rows; ++r) {
                for (int c = 0; c < cols; ++c)
                    table.append(newlineString(
                        makeInfo(Leaf::Cell { id, r, c, cols, ColumnAlign::None }, chain),
                        std::nullopt));
            }
            return table;
        },
        0);
}

OpResult setCodeLanguage(const Doc& doc, int location, const QString& language)
{
    const auto at = codeLineAt(doc, location);
    if (!at)
        return OpResult::noop();
    const std::vector<ParagraphEntry> window = codeBlockAround(doc, *at);
    Infos infos;
    // Each line keeps its own id and chain; only the language changes, so the text needs no edit.
    for (const ParagraphEntry& p : window)
        infos.push_back(makeInfo(
            Leaf::Code { p.info->leaf().as<Leaf::Code>()->id, language }, p.info->chain()));
    return retag(doc, window, std::move(infos), TextRange { location, 0 });
}

OpResult replaceCodeBody(const Doc& doc, int location, const QString& text)
{
    const auto at = codeLineAt(doc, location);
    if (!at)
        return OpResult::noop();
    const std::vector<ParagraphEntry> window = codeBlockAround(doc, *at);
    const int start = window.front().range.location;
    const TextRange span { start, window.back().range.end() - start };
    // Every break that would end a paragraph becomes a line of its own: a CR left inside a line
    // would split it without a line feed.
    static const QRegularExpression lineBreak(QStringLiteral("\r\n|\r|\u2029"));
    // The pattern tries CR LF before a lone CR, so such a pair becomes one line feed and not two.
    QString body = text;
    body.replace(lineBreak, QStringLiteral("\n"));
    // An empty text splits into one empty line, so the block keeps a paragraph. All new lines take
    // the chain of the line at location.
    AttributedString lines = blockLines(body.split(u'\n'), at->info);
    const int length = lines.length();
    return OpResult::edit(Edit { span, std::move(lines), TextRange { start, length }, false });
}

} // namespace wendroft::EditorOps
