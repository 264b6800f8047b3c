/*
 * Works out the edits for deleting a range and for pasting plain lines or styled paragraphs.
 * Nothing here changes the document: the functions read a Doc and return an OpResult, such as an
 * edit, a no-op, or system() when no edit is built here. Pasting splits the caret's paragraph into
 * a head and a tail, arranges Output paragraphs around them and lets output() join these into one
 * replacement for that paragraph. pieces() prepares the Piece list that insertPieces() takes.
 */
#include "Editor/Operations/EditorOpsInternal.h"

#include <algorithm>

namespace wendroft::EditorOps {

namespace {

// Only a piece like this may merge with the text around the caret; a heading, list item or quote
// has to keep a paragraph of its own.
bool isPlainTopLevel(const BlockInfo& info)
{
    return info.leaf().is<Leaf::Paragraph>() && info.chain().isEmpty();
}

// When a deletion stops exactly at the start of one of these, deleteRange leaves that paragraph
// alone instead of pulling its text up into the first one.
bool isBlockLeaf(const Leaf& leaf)
{
    return leaf.is<Leaf::Code>() || leaf.is<Leaf::Cell>() || leaf.is<Leaf::Raw>()
        || leaf.is<Leaf::Divider>();
}

// A table reaching outside [from, to) would be cut in part. Tables run unbroken, so only those
// holding the range's first or last paragraph can reach outside it: each is walked once.
bool cutsTable(const Doc& doc, int from, int to)
{
    const ParagraphEntry first = doc.para(from);
    // The end is exclusive, so the last paragraph touched is the one holding to - 1. A table that
    // begins exactly at to does not count as cut.
    const ParagraphEntry last = to > from ? doc.para(to - 1) : first;
    for (const ParagraphEntry& p : { first, last }) {
        const auto* cell = p.info->leaf().as<Leaf::Cell>();
        if (!cell)
            continue;
        const auto sameTable = [table = cell->table](const ParagraphEntry& q) {
            const auto* other = q.info->leaf().as<Leaf::Cell>();
            return other && other->table == table;
        };
        int start = p.range.location;
        // Stops as soon as start drops below from, since that settles the answer. With cells at
        // 10, 14 and 18 and from = 14, one step back gives start = 10, so the table is cut.
        for (auto q = doc.prev(p); q && sameTable(*q) && start >= from; q = doc.prev(*q))
            start = q->range.location;
        int end = p.range.end();
        for (auto q = doc.next(p); q && sameTable(*q) && end <= to; q = doc.next(*q))
            end = q->range.end();
        if (start < from || end > to)
            return true;
    }
    return false;
}

// One paragraph of a replacement, not yet joined to the others. templ is set when the paragraph
// should carry on the attributes of the one at the caret.
struct Output
{
    AttributedString content;
    BlockInfoPtr info;
    std::optional<Attributes> templ;
};

// The prefix goes outside the piece's own containers, so a quote pasted into a list item becomes a
// child of that item and keeps its inner nesting.
BlockInfoPtr nested(const QList<Container>& prefix, const BlockInfo& piece)
{
    return makeInfo(piece.leaf(), prefix + piece.chain());
}

OpResult output(const ParagraphEntry& para, const std::vector<Output>& outputs, int caretParagraph,
    int caretOffset)
{
    AttributedString replacement;
    int caret = para.range.location;
    for (int i = 0; i < int(outputs.size()); ++i) {
        // Has to run before the append, while replacement still ends where this paragraph will
        // begin. For a paragraph at 10, outputs "ab" and "cd", caret paragraph 1 and offset 1, the
        // caret is 10 + 3 + 1 = 14, because the break after "ab" counts too.
        if (i == caretParagraph)
            caret = para.range.location + replacement.length() + caretOffset;
        replacement.append(paragraph(outputs[i].content, outputs[i].info, outputs[i].templ));
    }
    return OpResult::edit(
        Edit { para.range, std::move(replacement), TextRange { caret, 0 }, false });
}

} // namespace

OpResult deleteRange(const Doc& doc, TextRange range)
{
    if (range.length <= 0 || doc.length() == 0)
        return OpResult::noop();
    int a = range.location;
    int h = std::min(doc.length(), range.end());
    const ParagraphEntry first = doc.para(a);
    // A range within one divider goes to deleteDivider. One that runs past it is widened to the
    // divider's start, so that no part of it ends up in head.
    if (first.info->leaf().is<Leaf::Divider>()) {
        if (first.range.end() >= h)
            return deleteDivider(doc, a);
        a = first.range.location;
    }
    // No paragraph break is removed in this case. With "abc" at 0, h = 3 returns here, while h = 4
    // takes the break as well and goes on to join two paragraphs.
    if (h <= first.content.end())
        return OpResult::system();
    ParagraphEntry last = doc.para(h);
    if (last.info->leaf().is<Leaf::Divider>() && last.range.location < h && last.range.end() > h) {
        h = last.range.end();
        last = doc.para(h);
    }
    // Checked only after both ends have been widened over dividers, since a and h must be final
    // here.
    if (cutsTable(doc, a, h))
        return OpResult::noop();
    // a can lie on the paragraph's break, past its content; the clamp keeps the break out of head.
    const AttributedString head = doc.text().attributedSubstring(TextRange {
        first.content.location, std::min(a, first.content.end()) - first.content.location });
    AttributedString tail;
    int end = last.range.end();
    // The block starts at h, so it stays outside the edit and keeps its type and text.
    if (h == last.range.location && isBlockLeaf(last.info->leaf())) {
        end = h;
    } else {
        const int from = std::max(h, last.content.location);
        if (from < last.content.end())
            tail = doc.text().attributedSubstring(TextRange { from, last.content.end() - from });
    }
    BlockInfoPtr info = first.info;
    Attributes templ = doc.templateOf(first);
    // The surviving text decides the block type. If a whole paragraph and its break are deleted
    // before a heading, the heading's text stays a heading; if some of the paragraph is left, the
    // paragraph's info wins.
    if (head.isEmpty() && !tail.isEmpty()) {
        info = last.info;
        templ = doc.templateOf(last);
    } else if (first.info->leaf().is<Leaf::Divider>() || first.info->leaf().is<Leaf::Cell>()) {
        // A whole table went; a cell left behind alone would be an orphan of it.
        info = makeInfo(Leaf::Paragraph {}, first.info->chain());
    }
    AttributedString joined = head;
    joined.append(tail);
    const int start = first.range.location;
    return OpResult::edit(Edit { TextRange { start, end - start }, paragraph(joined, info, templ),
        TextRange { first.content.location + head.length(), 0 }, false });
}

OpResult insertLines(const Doc& doc, int caret, const QStringList& lines)
{
    if (lines.size() < 2 || doc.length() == 0)
        return OpResult::system();
    const ParagraphEntry para = doc.para(caret);
    const Attributes templ = doc.templateOf(para);
    caret = std::clamp(caret, para.content.location, para.content.end());
    const AttributedString head = doc.text().attributedSubstring(
        TextRange { para.content.location, caret - para.content.location });
    const AttributedString tail
        = doc.text().attributedSubstring(TextRange { caret, para.content.end() - caret });
    const bool keepsBlock = para.info->leaf().is<Leaf::Code>() || para.info->leaf().is<Leaf::Cell>()
        || para.info->leaf().is<Leaf::Raw>();
    std::vector<Output> outputs;
    BlockInfoPtr info = para.info;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        // Each new paragraph's info is derived from the one before it, so this builds up line by
        // line. In code, cells and raw blocks every line shares the current info instead.
        if (i > 0 && !keepsBlock)
            info = infoAfter(*info, i == 1 && hasFollowingContent(doc, para));
        AttributedString text = i == 0 ? head : AttributedString();
        text.append(AttributedString(lines[i]));
        const bool edge = i == 0 || i == lines.size() - 1;
        outputs.push_back(Output { text, info, edge ? std::optional(templ) : std::nullopt });
    }
    // Measured before the tail is added, so the caret lands right after the pasted text. Pasting
    // X, Y, Z in the middle of "abcd" gives "abX", "Y", "Zcd" and the caret at offset 1 of the
    // third.
    const int lastOffset = outputs.back().content.length();
    outputs.back().content.append(tail);
    return output(para, outputs, int(outputs.size()) - 1, lastOffset);
}

// Reads each fragment as a small document and turns each of its paragraphs into a Piece without
// the break. Empty fragments add nothing, so the result may be empty, which insertPieces answers
// with system().
std::vector<Piece> pieces(const QList<AttributedString>& fragments)
{
    std::vector<Piece> result;
    for (const AttributedString& fragment : fragments) {
        if (fragment.isEmpty())
            continue;
        const Doc doc(fragment);
        for (const ParagraphEntry& p : doc.paragraphs(TextRange { 0, fragment.length() }))
            result.push_back(Piece { fragment.attributedSubstring(p.content), p.info });
    }
    return result;
}

OpResult insertPieces(const Doc& doc, int caret, const std::vector<Piece>& pieces)
{
    if (pieces.empty() || doc.length() == 0)
        return OpResult::system();
    const ParagraphEntry para = doc.para(caret);
    const Leaf& leaf = para.info->leaf();
    if (!leaf.is<Leaf::Heading>() && !leaf.is<Leaf::Cell>() && !leaf.is<Leaf::Paragraph>())
        return OpResult::system();
    // A cell takes inline text only: anything else would split its table.
    if (leaf.is<Leaf::Cell>() && (pieces.size() != 1 || !isPlainTopLevel(*pieces.front().info)))
        return OpResult::system();
    const Attributes templ = doc.templateOf(para);
    caret = std::clamp(caret, para.content.location, para.content.end());
    const AttributedString head = doc.text().attributedSubstring(
        TextRange { para.content.location, caret - para.content.location });
    const AttributedString tail
        = doc.text().attributedSubstring(TextRange { caret, para.content.end() - caret });
    const QList<Container>& chain = para.info->chain();
    // Front matter only ever opens the document; pasted anywhere else it would be saved as a rule
    // and a heading.
    const bool opensDocument = para.range.location == 0 && chain.isEmpty() && head.isEmpty();
    if (!opensDocument && std::ranges::any_of(pieces, [](const Piece& piece) {
            return isFrontMatter(*piece.info);
        }))
        return OpResult::system();
    std::vector<Output> outputs;

    if (leaf.is<Leaf::Paragraph>() && para.content.isEmpty()) {
        QList<Container> prefix = chain;
        const auto& firstChain = pieces.front().info->chain();
        // Pasting a list into an empty list item replaces that item; keeping it in the prefix
        // would nest the pasted items one level too deep.
        if (!prefix.isEmpty() && prefix.last().kind.isItem() && !firstChain.isEmpty()
            && firstChain.first().kind.isItem()) {
            prefix.removeLast();
        }
        for (const Piece& piece : pieces)
            outputs.push_back(Output { piece.content, nested(prefix, *piece.info), std::nullopt });
        return output(para, outputs, int(outputs.size()) - 1, outputs.back().content.length());
    }

    std::size_t next = 0;
    if (isPlainTopLevel(*pieces.front().info)) {
        AttributedString joined = head;
        joined.append(pieces.front().content);
        outputs.push_back(Output { joined, para.info, templ });
        next = 1;
    } else if (!head.isEmpty()) {
        outputs.push_back(Output { head, para.info, templ });
    }
    // Holds only for a single plain piece: head, piece and tail then form one paragraph.
    if (next == pieces.size()) {
        const int offset = outputs.back().content.length();
        outputs.back().content.append(tail);
        return output(para, outputs, 0, offset);
    }
    // Leaves out the last piece, which is handled below because the tail may join it.
    for (std::size_t i = next; i + 1 < pieces.size(); ++i)
        outputs.push_back(
            Output { pieces[i].content, nested(chain, *pieces[i].info), std::nullopt });
    const Piece& lastPiece = pieces.back();
    if (isPlainTopLevel(*lastPiece.info)) {
        AttributedString text = lastPiece.content;
        text.append(tail);
        outputs.push_back(Output { text, makeInfo(Leaf::Paragraph {}, chain), std::nullopt });
        return output(para, outputs, int(outputs.size()) - 1, lastPiece.content.length());
    }
    outputs.push_back(Output { lastPiece.content, nested(chain, *lastPiece.info), std::nullopt });
    if (tail.isEmpty())
        return output(para, outputs, int(outputs.size()) - 1, lastPiece.content.length());
    // The tail cannot join a styled piece, so it becomes a paragraph with the original info, and
    // the caret goes to its start.
    outputs.push_back(Output { tail, para.info, templ });
    return output(para, outputs, int(outputs.size()) - 1, 0);
}

} // namespace wendroft::EditorOps
