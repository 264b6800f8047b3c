/*
 * Decides what Return, Backspace and Delete do at block borders. Each operation finds the caret's
 * paragraph and then tests cases in order, from container and leaf kind to plain text, so an
 * earlier case shadows the later ones. The result is a replacement, a retag, a step out of a
 * container, or an answer that leaves the key to the text system or does nothing. Chains are
 * compared by container id, and a new list item therefore needs an id of its own.
 */
#include "Editor/Operations/EditorOpsInternal.h"

#include "BlockModel/AttributeKeys.h"
#include "BlockModel/BlockID.h"

#include <algorithm>

namespace wendroft::EditorOps {

namespace {

bool isTextLeaf(const Leaf& leaf)
{
    return leaf.is<Leaf::Heading>() || leaf.is<Leaf::Paragraph>();
}

bool isBlockLine(const Leaf& leaf)
{
    return leaf.is<Leaf::Code>() || leaf.is<Leaf::Raw>();
}

// Copies marker, start and looseness but takes a new id, which is what makes it a separate item. A
// new task starts unchecked. The container must be an item, as its kind is dereferenced untested.
Container freshItem(const Container& item)
{
    ItemKind kind = *item.kind.item();
    if (kind.isTask())
        kind = ItemKind::task(false);
    return Container { BlockID::next(), Container::Kind::item(kind), item.marker, item.start,
        item.loose };
}

bool isFirstLine(const Doc& doc, const ParagraphEntry& p)
{
    const auto prev = doc.prev(p);
    return !prev || !sameLeafGroup(*prev->info, *p.info);
}

bool isLastLine(const Doc& doc, const ParagraphEntry& p)
{
    const auto next = doc.next(p);
    return !next || !sameLeafGroup(*next->info, *p.info);
}

// True when the previous paragraph is nowhere inside p's innermost container. The whole previous
// chain is searched, since that paragraph may sit deeper: after chain 3, 8 a paragraph with chain
// 3 does not open container 3.
bool opensInnermostContainer(const Doc& doc, const ParagraphEntry& p)
{
    if (p.info->chain().isEmpty())
        return false;
    const auto prev = doc.prev(p);
    if (!prev)
        return true;
    const int id = p.info->chain().last().id;
    return std::ranges::none_of(
        prev->info->chain(), [id](const Container& c) { return c.id == id; });
}

bool isNestedListItem(const BlockInfo& info)
{
    const auto& chain = info.chain();
    return chain.size() >= 2 && chain.last().kind.isItem() && chain[chain.size() - 2].kind.isItem();
}

OpResult replaceWith(TextRange range, AttributedString replacement, int caret)
{
    return OpResult::edit(Edit { range, std::move(replacement), TextRange { caret, 0 }, false });
}

OpResult deleteParagraph(const ParagraphEntry& p, int caret)
{
    return replaceWith(p.range, AttributedString(), caret);
}

OpResult retagToPlain(const Doc& doc, const ParagraphEntry& p, int caret)
{
    return retag(
        doc, { p }, { makeInfo(Leaf::Paragraph {}, p.info->chain()) }, TextRange { caret, 0 });
}

// Two text paragraphs made one under the first one's block, closed by the second's line feed.
OpResult joinParagraphs(
    const Doc& doc, const ParagraphEntry& first, const ParagraphEntry& second, int caret)
{
    // Only the contents are joined; the first line feed is dropped and paragraph puts the first
    // one's info on all of the text.
    AttributedString joined = doc.text().attributedSubstring(first.content);
    joined.append(doc.text().attributedSubstring(second.content));
    const TextRange range { first.range.location, second.range.end() - first.range.location };
    return replaceWith(range, paragraph(joined, first.info, doc.templateOf(second)), caret);
}

// Splits a code or raw line into two lines of the same block. Return on an empty last code line
// leaves the block instead, unless that line is also the first.
OpResult codeNewline(const Doc& doc, const ParagraphEntry& p, int caret)
{
    const int start = p.content.location;
    if (p.info->leaf().is<Leaf::Code>() && p.content.isEmpty() && !isFirstLine(doc, p)
        && isLastLine(doc, p)) {
        const auto next = doc.next(p);
        // An empty paragraph already waiting below is used rather than adding a second one. Once
        // the code line is gone, that paragraph starts at the line's old location, where the caret
        // goes.
        if (next && next->info->leaf().is<Leaf::Paragraph>() && next->content.isEmpty()
            && next->info->chain() == p.info->chain()) {
            return deleteParagraph(p, p.range.location);
        }
        return retagToPlain(doc, p, start);
    }
    const AttributedString before
        = doc.text().attributedSubstring(TextRange { start, caret - start });
    // Only white space before the caret is repeated, so a caret inside the indentation does not
    // double it. For "  abcd" at 10 with the caret at 14, before is 4 long and the indent 2, and
    // the caret lands at 10 + 4 + 2 + 1 = 17, ahead of "cd".
    int indentLength = 0;
    if (p.info->leaf().is<Leaf::Code>()) {
        const QString& s = before.string();
        while (indentLength < s.size() && (s[indentLength] == u' ' || s[indentLength] == u'\t'))
            ++indentLength;
    }
    AttributedString line = before.attributedSubstring(TextRange { 0, indentLength });
    line.append(doc.text().attributedSubstring(TextRange { caret, p.content.end() - caret }));
    const Attributes templ = doc.templateOf(p);
    AttributedString replacement = paragraph(before, p.info, templ);
    replacement.append(paragraph(line, p.info, templ));
    return replaceWith(
        p.range, std::move(replacement), p.range.location + before.length() + indentLength + 1);
}

OpResult splitParagraph(const Doc& doc, const ParagraphEntry& p, int caret)
{
    const int start = p.content.location;
    const AttributedString head
        = doc.text().attributedSubstring(TextRange { start, caret - start });
    const AttributedString tail
        = doc.text().attributedSubstring(TextRange { caret, p.content.end() - caret });
    BlockInfoPtr headInfo = p.info;
    BlockInfoPtr tailInfo;
    // In the middle or at the end, the new paragraph below is the one that changes. At the start
    // of a non-empty paragraph an empty one is put above, and the text keeps its own info, so a
    // heading stays a heading.
    if (p.content.isEmpty() || caret != start) {
        tailInfo = infoAfter(*p.info, hasFollowingContent(doc, p));
    } else {
        tailInfo = p.info;
        QList<Container> chain = p.info->chain();
        // If p opens its item, the empty line above becomes an item of its own. A later paragraph
        // of the item gets the empty line inside the same item.
        if (!chain.isEmpty() && chain.last().kind.isItem() && opensInnermostContainer(doc, p))
            chain.last() = freshItem(chain.last());
        headInfo = makeInfo(Leaf::Paragraph {}, chain);
    }
    const Attributes templ = doc.templateOf(p);
    AttributedString replacement = paragraph(head, headInfo, templ);
    replacement.append(paragraph(tail, tailInfo, templ));
    return replaceWith(p.range, std::move(replacement), p.range.location + head.length() + 1);
}

// p is the caret's paragraph and q the one before it. Text is joined to text, and a divider is
// removed whole, which moves the caret left by its length. Code, raw and cell paragraphs take in
// no text from p.
OpResult mergeIntoPrevious(const Doc& doc, const ParagraphEntry& p, const ParagraphEntry& q)
{
    const Leaf& leaf = q.info->leaf();
    if (isTextLeaf(leaf)) {
        if (p.content.isEmpty())
            return deleteParagraph(p, q.content.end());
        return joinParagraphs(doc, q, p, q.content.end());
    }
    if (leaf.is<Leaf::Divider>())
        return replaceWith(q.range, AttributedString(), p.content.location - q.range.length);
    // The caret only moves up when p has text to keep or is the last paragraph. An empty p with
    // something after it is deleted.
    if (!p.content.isEmpty() || !doc.next(p))
        return OpResult::moveCaret(q.content.end());
    return deleteParagraph(p, q.content.end());
}

} // namespace

// The info for a paragraph made after this one: a heading is followed by a plain paragraph and an
// item by a new item. When the old item still has content below, the new item is nested in it, as
// a sibling there would cut that content off from its item.
BlockInfoPtr infoAfter(const BlockInfo& info, bool hasFollowing)
{
    Leaf leaf = info.leaf().is<Leaf::Heading>() ? Leaf(Leaf::Paragraph {}) : info.leaf();
    QList<Container> chain = info.chain();
    if (!chain.isEmpty() && chain.last().kind.isItem()) {
        const Container item = freshItem(chain.last());
        if (hasFollowing)
            chain.append(item);
        else
            chain.last() = item;
    }
    return makeInfo(std::move(leaf), std::move(chain));
}

// True when the next paragraph holds the same item at the same depth, be it directly or in
// something nested. For chain 3, 8 the depth is 1 and the next chain must have 8 at index 1.
bool hasFollowingContent(const Doc& doc, const ParagraphEntry& para)
{
    const auto& chain = para.info->chain();
    if (chain.isEmpty() || !chain.last().kind.isItem())
        return false;
    const auto next = doc.next(para);
    if (!next)
        return false;
    const auto& nextChain = next->info->chain();
    const qsizetype depth = chain.size() - 1;
    return nextChain.size() > depth && nextChain[depth].id == chain.last().id;
}

OpResult newline(const Doc& doc, int caret)
{
    if (doc.length() == 0)
        return OpResult::system();
    const ParagraphEntry p = doc.para(caret);
    // A caret beyond the content, such as one past the final line feed, is brought back so that
    // the lengths taken from it are not negative.
    caret = std::clamp(caret, p.content.location, p.content.end());
    const Leaf& leaf = p.info->leaf();
    if (leaf.is<Leaf::Cell>())
        return OpResult::system();
    if (leaf.is<Leaf::Divider>()) {
        // The divider itself is not split: an empty paragraph is inserted behind it in the same
        // containers.
        const int at = p.range.end();
        return replaceWith(TextRange { at, 0 },
            newlineString(makeInfo(Leaf::Paragraph {}, p.info->chain()), std::nullopt), at);
    }
    if (isBlockLine(leaf))
        return codeNewline(doc, p, caret);
    // Return on an empty line goes one step outwards, by an outdent for an item directly inside
    // another item. Outside containers the empty paragraph is split like any other.
    if (p.content.isEmpty() && !p.info->chain().isEmpty()) {
        if (isNestedListItem(*p.info))
            return outdent(doc, TextRange { p.content.location, 0 });
        return exitInnermostContainer(doc, p);
    }
    return splitParagraph(doc, p, caret);
}

OpResult backspaceAtStart(const Doc& doc, int caret)
{
    if (doc.length() == 0)
        return OpResult::system();
    const ParagraphEntry p = doc.para(caret);
    if (caret != p.content.location)
        return OpResult::system();
    // Leaving the container comes before the heading and merge cases, so a heading that opens a
    // quote first leaves the quote and loses its heading on a later press.
    if (opensInnermostContainer(doc, p)) {
        if (p.info->chain().last().kind.isItem() && isNestedListItem(*p.info))
            return outdent(doc, TextRange { caret, 0 });
        return exitInnermostContainer(doc, p);
    }
    const Leaf& leaf = p.info->leaf();
    if (leaf.is<Leaf::Heading>())
        return retagToPlain(doc, p, caret);
    if (leaf.is<Leaf::Cell>() || leaf.is<Leaf::Divider>())
        return OpResult::noop();
    if (leaf.is<Leaf::Paragraph>()) {
        const auto prev = doc.prev(p);
        return prev ? mergeIntoPrevious(doc, p, *prev) : OpResult::noop();
    }
    // Between two lines of one block the text system can delete the line feed. The first line must
    // not flow into the block above, so there only an empty single-line code block changes, to a
    // paragraph.
    if (!isFirstLine(doc, p))
        return OpResult::system();
    if (leaf.is<Leaf::Code>() && isLastLine(doc, p) && p.content.isEmpty())
        return retagToPlain(doc, p, caret);
    return OpResult::noop();
}

OpResult deleteForwardAtEnd(const Doc& doc, int caret)
{
    if (doc.length() == 0)
        return OpResult::system();
    const ParagraphEntry p = doc.para(caret);
    if (caret != p.content.end())
        return OpResult::system();
    const auto n = doc.next(p);
    if (!n)
        return OpResult::noop();
    const Leaf& leaf = p.info->leaf();
    if (leaf.is<Leaf::Cell>() || leaf.is<Leaf::Divider>())
        return OpResult::noop();
    // Inside one code or raw block the line feed may go; at the block's last line it stays.
    if (isBlockLine(leaf))
        return sameLeafGroup(*p.info, *n->info) ? OpResult::system() : OpResult::noop();
    const Leaf& nextLeaf = n->info->leaf();
    if (isTextLeaf(nextLeaf))
        return joinParagraphs(doc, p, *n, caret);
    if (nextLeaf.is<Leaf::Divider>())
        return deleteParagraph(*n, caret);
    // What follows is code, raw or a cell, which cannot be joined. An empty paragraph before it is
    // removed, which leaves the caret at that block's start.
    if (p.content.isEmpty())
        return deleteParagraph(p, p.range.location);
    return OpResult::noop();
}

OpResult deleteDivider(const Doc& doc, int caret)
{
    if (doc.length() == 0)
        return OpResult::system();
    const ParagraphEntry p = doc.para(caret);
    if (!p.info->leaf().is<Leaf::Divider>())
        return OpResult::system();
    // An empty paragraph takes the divider's place in the same containers, so the caret has a line
    // to stand on.
    return replaceWith(p.range,
        paragraph(
            AttributedString(), makeInfo(Leaf::Paragraph {}, p.info->chain()), doc.templateOf(p)),
        p.range.location);
}

} // namespace wendroft::EditorOps
