/*
 * Turns typed Markdown-like markers into blocks. blockOnSpace() handles a marker followed by a
 * space, with parseBlockPrefix() deciding what it means, and blockOnReturn() handles code fences,
 * math and dividers when a line is finished. Both act only on paragraph leaves and return nothing
 * when no rule applies. A match replaces the paragraph, without the marker, by one with new block
 * info; a checkbox typed in a bullet item instead changes the whole item through the shared window
 * helpers.
 */
#include "Editor/Operations/InputRules.h"

#include "BlockModel/BlockID.h"
#include "Editor/Operations/EditorOpsInternal.h"

#include <algorithm>

namespace wendroft::InputRules {

using EditorOps::Doc;

namespace {

// Accepted in place of ">" to start a quote.
constexpr QChar kQuoteMarker = QChar(0x300B);
// Three of these open a code block just as three backticks do.
constexpr QChar kMiddleDot = QChar(0x00B7);

// QChar::isDigit() would also accept digits of other scripts, which are not meant to start a
// numbered list here.
bool isAsciiDigit(QChar ch)
{
    return ch >= u'0' && ch <= u'9';
}

// Looks at the leaf only, so a paragraph inside a list or quote counts too.
bool isPlainParagraph(const ParagraphEntry& para)
{
    return para.info->leaf().is<Leaf::Paragraph>();
}

OpResult replaced(TextRange range, AttributedString replacement, int caret)
{
    return OpResult::edit(Edit { range, std::move(replacement), TextRange { caret, 0 }, true });
}

// The container has to be a list item, since item() is dereferenced unchecked.
bool isOrdered(const Container& item)
{
    return item.kind.item()->type() == ItemKind::Type::Ordered;
}

// Bullet covers task items too.
enum class ListFamily { Bullet, Ordered };

// The list item of the first neighbour that has one right inside para's containers, of the
// wanted family.

std::optional<Container> neighbourItem(
    const Doc& doc, const ParagraphEntry& para, ListFamily family)
{
    const auto& chain = para.info->chain();
    const qsizetype depth = chain.size();
    // The previous paragraph is tried first. A neighbour of the other family does not end the
    // search, so a bullet typed between a numbered list and a bullet list still finds the latter.
    for (const auto& neighbour : { doc.prev(para), doc.next(para) }) {
        if (!neighbour)
            continue;
        const auto& other = neighbour->info->chain();
        if (other.size() <= depth || !EditorOps::prefixEqual(other, chain, depth)
            || !other[depth].kind.isItem())
            continue;
        if (isOrdered(other[depth]) == (family == ListFamily::Ordered))
            return other[depth];
    }
    return std::nullopt;
}

// Each item gets a fresh id, so it stays distinct from the neighbour whose style it takes over.
Container newItem(ItemKind kind, QChar marker, int start, bool loose)
{
    return Container { BlockID::next(), Container::Kind::item(kind), marker, start, loose };
}

// A neighbouring list wins over what was typed: "5." next to a numbered list that starts at 1 and
// uses ")" gives an item with start 1 and ")". The rule must be a bullet, ordered or task one, as
// std::get throws for anything else; blockOnSpace deals with headings and quotes itself.
Container itemFor(const Doc& doc, const ParagraphEntry& para, const BlockRule& rule)
{
    if (const auto* bullet = std::get_if<Bullet>(&rule)) {
        const auto adopted = neighbourItem(doc, para, ListFamily::Bullet);
        return newItem(ItemKind::bullet(), adopted ? adopted->marker : bullet->marker, 1,
            adopted && adopted->loose);
    }
    if (const auto* ordered = std::get_if<Ordered>(&rule)) {
        if (const auto adopted = neighbourItem(doc, para, ListFamily::Ordered))
            return newItem(ItemKind::ordered(), adopted->marker, adopted->start, adopted->loose);
        return newItem(ItemKind::ordered(), ordered->delimiter, ordered->start, false);
    }
    const auto adopted = neighbourItem(doc, para, ListFamily::Bullet);
    return newItem(ItemKind::task(std::get<Task>(rule).checked),
        adopted ? adopted->marker : QChar(u'-'), 1, adopted && adopted->loose);
}

bool inBulletItem(const ParagraphEntry& para)
{
    const auto& chain = para.info->chain();
    return !chain.isEmpty() && chain.last().kind.item()
        && chain.last().kind.item()->type() == ItemKind::Type::Bullet;
}

// "[ ]" typed in a bullet item: the whole item, nested content included, becomes a task.
std::optional<OpResult> taskFromBulletItem(
    const Doc& doc, const ParagraphEntry& para, bool checked, const AttributedString& rest)
{
    const std::vector<ParagraphEntry> window = EditorOps::coveringWindow({ para }, doc);
    const auto found = std::ranges::find_if(
        window, [&](const ParagraphEntry& p) { return p.range == para.range; });
    if (found == window.end())
        return std::nullopt;
    const int j = int(found - window.begin());
    EditorOps::Infos infos;
    for (const ParagraphEntry& p : window)
        infos.push_back(p.info);
    // A copy of the item with only its kind changed. The id stays the same, so the item can be
    // found and replaced by it in each paragraph of the region.
    Container task = para.info->chain().last();
    task.kind = Container::Kind::item(ItemKind::task(checked));
    const auto [lower, upper] = EditorOps::region(task.id, j, infos);
    for (int i = lower; i < upper; ++i)
        infos[std::size_t(i)] = EditorOps::replacing(task.id, task, *infos[std::size_t(i)]);
    // Built after the loop, so the paragraph's text gets the updated info. This single run also
    // drops the typed marker, as rest starts behind it.
    const std::vector<EditorOps::Run> runs { { j, j + 1,
        EditorOps::paragraph(rest, infos[std::size_t(j)], doc.templateOf(para)) } };
    const int caret = para.range.location;
    OpResult result = EditorOps::finish(doc, window, std::move(infos), runs, [caret](int) {
        return TextRange { caret, 0 };
    });
    if (!result.isEdit())
        return result;
    Edit edit = result.edit();
    // finish() builds the edit itself, so the flag is set on a copy afterwards.
    edit.resetTyping = true;
    return OpResult::edit(std::move(edit));
}

} // namespace

// Takes the text before the space, without the space. The whole string has to match, so "a -" is
// no bullet.
std::optional<BlockRule> parseBlockPrefix(const QString& s)
{
    const qsizetype n = s.size();
    if (n == 0)
        return std::nullopt;
    // Seven or more "#" are no heading; "###" gives level 3.
    if (n <= 6 && std::ranges::all_of(s, [](QChar ch) { return ch == u'#'; }))
        return Heading { int(n) };
    if (n == 1) {
        const QChar ch = s.front();
        if (ch == u'-' || ch == u'*' || ch == u'+')
            return Bullet { ch };
        if (ch == u'>' || ch == kQuoteMarker)
            return Quote {};
        return std::nullopt;
    }
    if (s == u"[]" || s == u"[ ]")
        return Task { false };
    if (s == u"[x]" || s == u"[X]")
        return Task { true };
    const QChar last = s.back();
    // At least two characters are left by now, so a lone "." never gets here. The limit of 10
    // allows nine digits, and 999999999 still fits an int. "12)" gives start 12 with ")" as
    // delimiter.
    if (n <= 10 && (last == u'.' || last == u')')
        && std::ranges::all_of(s.first(n - 1), isAsciiDigit))
        return Ordered { s.first(n - 1).toInt(), last };
    return std::nullopt;
}

std::optional<OpResult> blockOnSpace(const Doc& doc, int caret)
{
    if (caret < 1 || doc.length() == 0 || caret > doc.length()
        || doc.string().at(caret - 1) != u' ')
        return std::nullopt;
    // Looks up the space rather than the caret, so the paragraph found is the one that holds the
    // marker.
    const ParagraphEntry p = doc.para(caret - 1);
    if (!isPlainParagraph(p) || caret > p.content.end())
        return std::nullopt;
    // Reads from the paragraph's start up to the space, so a marker counts only at the beginning.
    // For "## Title" with the caret at 3 the prefix is "##" and the rest is "Title".
    const auto rule
        = parseBlockPrefix(doc.string().mid(p.content.location, caret - 1 - p.content.location));
    if (!rule)
        return std::nullopt;
    const AttributedString rest
        = doc.text().attributedSubstring(TextRange { caret, p.content.end() - caret });
    const Attributes templ = doc.templateOf(p);
    // Outside a bullet item a task falls through and gets a new item of its own.
    if (const auto* task = std::get_if<Task>(&*rule); task && inBulletItem(p))
        return taskFromBulletItem(doc, p, task->checked, rest);
    QList<Container> chain = p.info->chain();
    const auto* heading = std::get_if<Heading>(&*rule);
    // New containers are added innermost, inside those the paragraph already has. A heading adds
    // none and changes just the leaf.
    if (std::holds_alternative<Quote>(*rule))
        chain.append(Container { BlockID::next(), Container::Kind::quote() });
    else if (!heading)
        chain.append(itemFor(doc, p, *rule));
    const BlockInfoPtr info
        = EditorOps::makeInfo(heading ? Leaf(Leaf::Heading { heading->level }) : Leaf(), chain);
    return replaced(p.range, EditorOps::paragraph(rest, info, templ), p.range.location);
}

std::optional<OpResult> blockOnReturn(const Doc& doc, int caret)
{
    if (doc.length() == 0)
        return std::nullopt;
    const ParagraphEntry p = doc.para(caret);
    // The caret has to be at the very end, and a single character cannot match any rule below.
    if (!isPlainParagraph(p) || caret != p.content.end() || p.content.length <= 1)
        return std::nullopt;
    const QString t = doc.string().mid(p.content.location, p.content.length);
    const QList<Container>& chain = p.info->chain();
    const Attributes templ = doc.templateOf(p);
    const int start = p.range.location;

    if (t.startsWith(QStringLiteral("```")) || t.startsWith(QString(3, kMiddleDot))) {
        const QString language = t.mid(3);
        // The rest of the line is the language, so "```js" gives "js". Spaces or further fence
        // characters mean ordinary text, and no code block is made.
        const bool plain = std::ranges::none_of(
            language, [](QChar ch) { return ch == u'`' || ch == kMiddleDot || ch.isSpace(); });
        if (plain) {
            const BlockInfoPtr info
                = EditorOps::makeInfo(Leaf::Code { BlockID::next(), language }, chain);
            return replaced(p.range, EditorOps::paragraph(AttributedString(), info, templ), start);
        }
    }
    if (t == u"$$") {
        // Made once and shared by all three lines, so they carry the same id and form one math
        // block.
        const BlockInfoPtr info
            = EditorOps::makeInfo(Leaf::Raw { BlockID::next(), RawKind::Math }, chain);
        AttributedString lines;
        for (const QString& line : { QStringLiteral("$$"), QString(), QStringLiteral("$$") })
            lines.append(EditorOps::paragraph(AttributedString(line), info, templ));
        // The first line takes three positions, "$$" and its break, so the caret lands on the
        // empty middle line.
        return replaced(p.range, std::move(lines), start + 3);
    }
    const QChar first = t.front();
    // Needs three or more of the same character: "----" matches, "-*-" does not.
    if ((first == u'-' || first == u'*' || first == u'_') && t.size() >= 3
        && std::ranges::all_of(t, [first](QChar ch) { return ch == first; })) {
        AttributedString lines = EditorOps::dividerParagraph(chain);
        // An empty paragraph follows the divider, in the same containers, so there is a place to
        // go on typing.
        lines.append(EditorOps::paragraph(
            AttributedString(), EditorOps::makeInfo(Leaf::Paragraph {}, chain), std::nullopt));
        return replaced(p.range, std::move(lines), start + 2);
    }
    return std::nullopt;
}

} // namespace wendroft::InputRules
