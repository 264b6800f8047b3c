/*
 * Finds paragraphs in the live text and builds the edits that give them new block infos. An
 * operation takes a window of neighbouring entries from Doc, changes a parallel list of infos and
 * hands both to retag, which compares them and answers one edit. A code or raw block is only a row
 * of paragraphs with the same id, so fixGroups has to run on the changed list before that
 * comparison.
 */
#include "Editor/Operations/EditorOpsInternal.h"

#include "BlockModel/AttributeKeys.h"
#include "BlockModel/BlockID.h"
#include "Platform/Text/TextAttachment.h"

#include <QHash>

#include <algorithm>

namespace wendroft::EditorOps {

ParagraphEntry Doc::para(int location) const
{
    // A caret at the very end of the text belongs to the last paragraph: with length 5, location 5
    // becomes 4. An empty text would leave clamp with an upper bound of -1, hence the need for a
    // non-empty one.
    const int index = std::clamp(location, 0, length() - 1);
    return make(m_text->paragraphRange(TextRange { index, 0 }));
}

// Splits off the line feed, so content is one shorter than range. The info is read at the line
// feed, which an empty paragraph has too; a final paragraph without one is read at its first
// character.
ParagraphEntry Doc::make(TextRange paragraphRange) const
{
    const int last = paragraphRange.end() - 1;
    if (paragraphRange.length > 0 && string().at(last) == u'\n') {
        return ParagraphEntry { paragraphRange,
            TextRange { paragraphRange.location, paragraphRange.length - 1 },
            blockInfo(*m_text, last) };
    }
    return ParagraphEntry { paragraphRange, paragraphRange,
        blockInfo(*m_text, paragraphRange.location) };
}

std::vector<ParagraphEntry> Doc::paragraphs(TextRange range) const
{
    std::vector<ParagraphEntry> result;
    if (length() == 0)
        return result;
    result.push_back(para(range.location));
    if (range.length > 0) {
        // Stops once a paragraph reaches the range's end, so a selection that ends just after a
        // line feed leaves out the next paragraph. With paragraphs 0-4 and 4-8, the range 0-4
        // gives one entry and 0-5 gives two.
        while (result.back().range.end() < range.end() && result.back().range.end() < length())
            result.push_back(para(result.back().range.end()));
    }
    return result;
}

std::optional<ParagraphEntry> Doc::next(const ParagraphEntry& para) const
{
    if (para.range.end() < length())
        return this->para(para.range.end());
    return std::nullopt;
}

std::optional<ParagraphEntry> Doc::prev(const ParagraphEntry& para) const
{
    if (para.range.location > 0)
        return this->para(para.range.location - 1);
    return std::nullopt;
}

// Walks both ways from para until the first container's id differs. A paragraph outside all
// containers is its own window, even beside others like it.
std::vector<ParagraphEntry> Doc::outermostWindow(const ParagraphEntry& para) const
{
    if (para.info->chain().isEmpty())
        return { para };
    const int id = para.info->chain().first().id;
    const auto inside = [id](const ParagraphEntry& p) {
        return !p.info->chain().isEmpty() && p.info->chain().first().id == id;
    };
    std::vector<ParagraphEntry> before;
    for (auto p = prev(para); p && inside(*p); p = prev(*p))
        before.push_back(*p);
    // The backward walk collected the nearest paragraph first, so it is reversed into text order.
    std::vector<ParagraphEntry> result(before.rbegin(), before.rend());
    result.push_back(para);
    for (auto p = next(para); p && inside(*p); p = next(*p))
        result.push_back(*p);
    return result;
}

Attributes Doc::templateOf(const ParagraphEntry& para) const
{
    return m_text->attributes(para.range.end() - 1);
}

BlockInfoPtr makeInfo(Leaf leaf, QList<Container> chain)
{
    return std::make_shared<const BlockInfo>(std::move(leaf), std::move(chain));
}

AttributedString newlineString(const BlockInfoPtr& info, const std::optional<Attributes>& templ)
{
    Attributes attributes = templ.value_or(Attributes());
    attributes.insert(kBlockAttribute, AttributeValue(info));
    // The template is often the last character of a styled paragraph. Links, inline styles, raw
    // marks and attachments belong to characters and must not pass to the line feed.
    for (const QString& key : { kInlineAttribute, kLinkAttribute, kLinkTitleAttribute,
             kRawAttribute, kAttachmentAttribute }) {
        attributes.remove(key);
    }
    return AttributedString(QStringLiteral("\n"), attributes);
}

AttributedString paragraph(const AttributedString& content, const BlockInfoPtr& info,
    const std::optional<Attributes>& templ)
{
    AttributedString result = content;
    if (!result.isEmpty())
        result.addAttribute(
            kBlockAttribute, AttributeValue(info), TextRange { 0, result.length() });
    result.append(newlineString(info, templ));
    return result;
}

std::optional<int> blockGroupId(const Leaf& leaf)
{
    if (const auto* code = leaf.as<Leaf::Code>())
        return code->id;
    if (const auto* raw = leaf.as<Leaf::Raw>())
        return raw->id;
    return std::nullopt;
}

bool isFrontMatter(const BlockInfo& info)
{
    const auto* raw = info.leaf().as<Leaf::Raw>();
    return raw && raw->kind == RawKind::FrontMatter;
}

// Type and full chain must match, then the table id or block id. Headings, paragraphs and dividers
// have no group id, so two of them are never one group, even when equal.
bool sameLeafGroup(const BlockInfo& a, const BlockInfo& b)
{
    if (a.leaf().type() != b.leaf().type() || a.chain() != b.chain())
        return false;
    if (const auto* cell = a.leaf().as<Leaf::Cell>())
        return cell->table == b.leaf().as<Leaf::Cell>()->table;
    const auto id = blockGroupId(a.leaf());
    return id && id == blockGroupId(b.leaf());
}

namespace {

Leaf withGroupId(const Leaf& leaf, int id)
{
    if (const auto* code = leaf.as<Leaf::Code>())
        return Leaf::Code { id, code->info };
    return Leaf::Raw { id, leaf.as<Leaf::Raw>()->kind };
}

} // namespace

// Keeps one id from standing on two separate blocks. Lines stay together only when they follow
// each other directly under equal chains; otherwise the later stretch gets a new id. For ids 7, 7,
// none, 7, 7 the fourth entry gets a new id, and the fifth takes that same one through the
// ledger's segment.
void fixGroups(Infos& infos)
{
    struct Entry
    {
        int last = 0;
        int segment = 0;
        QList<Container> chain;
    };
    QHash<int, Entry> ledger;
    for (int i = 0; i < int(infos.size()); ++i) {
        const auto id = blockGroupId(infos[i]->leaf());
        if (!id)
            continue;
        const auto found = ledger.constFind(*id);
        int segment = *id;
        if (found != ledger.constEnd()) {
            segment = found->last + 1 == i && found->chain == infos[i]->chain() ? found->segment
                                                                                : BlockID::next();
        }
        // Keyed by the id the line came with, not the new one, so that the following lines of the
        // same stretch find their segment.
        ledger.insert(*id, Entry { i, segment, infos[i]->chain() });
        if (segment != *id)
            infos[i] = makeInfo(withGroupId(infos[i]->leaf(), segment), infos[i]->chain());
    }
}

// The window must be contiguous and match infos one to one. The edit spans the first to the last
// changed paragraph, and unchanged ones between them are copied as they are. Text lengths stay the
// same, so selection can be given in the old coordinates.
OpResult retag(
    const Doc& doc, const std::vector<ParagraphEntry>& window, Infos infos, TextRange selection)
{
    Q_ASSERT(window.size() == infos.size());
    fixGroups(infos);
    std::optional<int> first;
    int last = 0;
    for (int i = 0; i < int(window.size()); ++i) {
        if (!(*window[i].info == *infos[i])) {
            first = first.value_or(i);
            last = i;
        }
    }
    if (!first)
        return OpResult::noop();
    AttributedString replacement;
    for (int i = *first; i <= last; ++i) {
        AttributedString copy = doc.text().attributedSubstring(window[i].range);
        if (!(*window[i].info == *infos[i]))
            copy.addAttribute(
                kBlockAttribute, AttributeValue(infos[i]), TextRange { 0, copy.length() });
        replacement.append(copy);
    }
    const int start = window[*first].range.location;
    return OpResult::edit(Edit { TextRange { start, window[last].range.end() - start },
        std::move(replacement), selection, false });
}

} // namespace wendroft::EditorOps
