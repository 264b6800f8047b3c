#include "Editor/Theme/BlockStyler.h"

#include "BlockModel/AttributeKeys.h"
#include "Editor/Theme/DiagramKind.h"
#include "Editor/Theme/EditorTheme.h"
#include "Platform/Text/AttributedString.h"
#include "Platform/Text/AttributedStringBuilder.h"
#include "Platform/Text/TextAttributes.h"
#include "Platform/Text/TextStorage.h"

#include <QFontDatabase>

#include <algorithm>
#include <set>

namespace wendroft {

namespace {

// Runs a restyle may add beyond those it found: pieces of wide text, footnote marks.
constexpr qsizetype kSpareRuns = 64;

const QList<QString>& inlineKeys()
{
    static const QList<QString> keys { kInlineAttribute, kLinkAttribute, kLinkTitleAttribute,
        kRawAttribute, kEmojiAttribute };
    return keys;
}

bool isCodeRawOrDivider(const Leaf& leaf)
{
    return leaf.is<Leaf::Code>() || leaf.is<Leaf::Raw>() || leaf.is<Leaf::Divider>();
}

// Whether any character of range carries one of keys.
bool hasAny(const AttributedString& text, TextRange range, const QList<QString>& keys)
{
    bool found = false;
    text.enumerateAttributes(range, [&](const Attributes& attributes, TextRange, bool& stop) {
        found = std::any_of(
            keys.begin(), keys.end(), [&](const QString& key) { return attributes.contains(key); });
        stop = found;
    });
    return found;
}

TextRange paragraphAt(const AttributedString& text, int at)
{
    return text.paragraphRange({ at, 0 });
}

// The restyled paragraphs not yet written: consecutive ones go to the storage in one edit, so a
// whole-text restyle costs one pass over the runs instead of one per paragraph.
struct PendingWrite
{
    TextStorage& storage;
    AttributedStringBuilder stretch;
    int start = 0;
    // Room the first write takes: none is taken when nothing changes.
    std::optional<std::pair<qsizetype, qsizetype>> room;

    void add(int location, const AttributedString& paragraph)
    {
        if (stretch.length() > 0 && start + stretch.length() != location)
            flush();
        if (stretch.length() == 0)
            start = location;
        if (room)
            stretch.reserve(room->first, room->second);
        room.reset();
        stretch.append(paragraph);
    }
    void flush()
    {
        if (stretch.length() > 0)
            storage.setAttributes(stretch.finished(), start);
    }
};

} // namespace

const QList<QString>& BlockStyler::managedKeys()
{
    static const QList<QString> keys { kFontAttribute, kForegroundColorAttribute,
        kBackgroundColorAttribute, kUnderlineStyleAttribute, kUnderlineColorAttribute,
        kStrikethroughStyleAttribute, kObliquenessAttribute, kBaselineOffsetAttribute,
        kDiagramAttribute, kKernAttribute };
    return keys;
}

BlockStyler::BlockStyler(DiagramCache cache)
    : m_diagramCache(std::move(cache))
{ }

void BlockStyler::reset()
{
    m_tables.clear();
    m_cellBlocks.clear();
    m_cellLooks.clear();
    m_fontCache.clear();
    m_coverageCache.clear();
    m_fallbackFontCache.clear();
    m_wideKernCache.clear();
    m_paragraphStyles.clear();
    m_runMaps.clear();
    m_lastShown.clear();
    m_pendingRenders.clear();
    m_diagramPlans.clear();
}

QFont BlockStyler::font(qreal size, QFont::Weight weight, bool mono)
{
    const FontKey key { size, int(weight), mono };
    if (const auto found = m_fontCache.constFind(key); found != m_fontCache.cend())
        return *found;
    QFont made
        = QFontDatabase::systemFont(mono ? QFontDatabase::FixedFont : QFontDatabase::GeneralFont);
    made.setPixelSize(std::max(1, qRound(size)));
    made.setWeight(weight);
    m_fontCache.insert(key, made);
    return made;
}

void BlockStyler::restyle(
    TextStorage& storage, TextRange range, std::optional<TextRange> marked, Neighbors neighbors)
{
    const int n = storage.length();
    if (n < 1)
        return;
    const AttributedString& text = storage.text();
    const EditorTheme& theme = EditorTheme::current();

    const int first = std::clamp(range.location, 0, n - 1);
    const int last = std::max(first, std::min(n, range.end()) - 1);
    int lo = paragraphAt(text, first).location;
    int hi = paragraphAt(text, last).end();
    if (neighbors == Neighbors::Included) {
        if (lo > 0)
            lo = paragraphAt(text, lo - 1).location;
        if (hi < n)
            hi = paragraphAt(text, hi).end();
    }
    m_diagramPlans.clear();
    // A restyle that touches a diagram covers all of it.
    if (lo < hi) {
        const BlockInfoPtr atLo = blockInfo(text, lo);
        if (diagramKind(atLo->leaf()))
            lo = groupRange(text, paragraphAt(text, lo), *atLo).location;
        const BlockInfoPtr atHi = blockInfo(text, hi - 1);
        if (diagramKind(atHi->leaf()))
            hi = std::max(hi, groupRange(text, paragraphAt(text, hi - 1), *atHi).end());
    }

    storage.beginEditing();
    std::vector<Listed> listed;
    for (int at = lo; at < hi;) {
        const TextRange paragraph = paragraphAt(text, at);
        if (paragraph.isEmpty())
            break;
        listed.push_back({ paragraph, normalize(storage, paragraph) });
        at = paragraph.end();
    }
    const std::vector<TokenRewrite> tokens = highlightCodeBlocks(text, listed);

    // Code lines outside the listed paragraphs whose tokens change are restyled as well.
    std::set<int> outsideStarts;
    for (const TokenRewrite& rewrite : tokens) {
        for (const TextRange changed : changedTokenRanges(text, rewrite)) {
            for (const TextRange piece : subtract(changed, TextRange { lo, hi - lo })) {
                for (int at = paragraphAt(text, piece.location).location; at < piece.end();) {
                    const TextRange paragraph = paragraphAt(text, at);
                    outsideStarts.insert(paragraph.location);
                    at = paragraph.end();
                }
            }
        }
    }
    PendingWrite write { storage, {}, 0, {} };
    // Room for the restyled stretch of many paragraphs, as long as the range and with about as
    // many runs; a keystroke's one paragraph may be restyled only around the edit.
    if (listed.size() > 1)
        write.room
            = { hi - lo, qsizetype(double(text.runs().size()) * (hi - lo) / n) + kSpareRuns };
    // What applyDisplay gives back covers the scope, or the whole paragraph when that changed.
    const auto add = [&](TextRange paragraph, TextRange scope, const AttributedString& restyled) {
        write.add(
            restyled.length() == paragraph.length ? paragraph.location : scope.location, restyled);
    };
    const TextRange asked { first, last + 1 - first };
    const auto displayOutside = [&](int location) {
        const TextRange paragraph = paragraphAt(text, location);
        const BlockInfoPtr info = blockInfo(text, paragraph.end() - 1);
        const BlockInfoPtr prev
            = paragraph.location > 0 ? blockInfo(text, paragraph.location - 1) : BlockInfoPtr();
        const BlockInfoPtr next
            = paragraph.end() < n ? blockInfo(text, paragraph.end()) : BlockInfoPtr();
        if (auto restyled = applyDisplay(
                text, paragraph, paragraph, *info, prev.get(), next.get(), marked, theme, tokens))
            write.add(paragraph.location, *restyled);
    };
    for (auto at = outsideStarts.begin(); at != outsideStarts.end() && *at < lo; ++at)
        displayOutside(*at);
    BlockInfoPtr prev = lo > 0 ? blockInfo(text, lo - 1) : BlockInfoPtr();
    for (std::size_t i = 0; i < listed.size(); ++i) {
        const Listed& paragraph = listed[i];
        BlockInfoPtr next;
        if (i + 1 < listed.size())
            next = listed[i + 1].info;
        else if (paragraph.range.end() < n)
            next = blockInfo(text, paragraph.range.end());
        const TextRange scope = displayScope(text, paragraph.range, asked);
        if (auto restyled = applyDisplay(text, paragraph.range, scope, *paragraph.info, prev.get(),
                next.get(), marked, theme, tokens))
            add(paragraph.range, scope, *restyled);
        prev = paragraph.info;
    }
    for (auto at = outsideStarts.lower_bound(hi); at != outsideStarts.end(); ++at)
        displayOutside(*at);
    write.flush();
    storage.endEditing();
}

BlockInfoPtr BlockStyler::normalize(TextStorage& storage, TextRange paragraph)
{
    const AttributedString& text = storage.text();
    const int last = paragraph.end() - 1;
    const bool endsWithLineFeed = text.string().at(last) == u'\n';
    const BlockInfoPtr info = blockInfo(text, endsWithLineFeed ? last : paragraph.location);

    TextRange run;
    const auto stored = text.attribute(kBlockAttribute, paragraph.location, &run, paragraph);
    if (!stored || !(*stored == AttributeValue(info)) || run != paragraph) {
        storage.addAttribute(kBlockAttribute, info, paragraph);
        ++m_attributeWrites;
    }
    const TextRange lineFeed { last, 1 };
    if (endsWithLineFeed && hasAny(text, lineFeed, inlineKeys())) {
        for (const QString& key : inlineKeys())
            storage.removeAttribute(key, lineFeed);
        ++m_attributeWrites;
    }
    const Leaf& leaf = info->leaf();
    if (!leaf.is<Leaf::Code>() && hasAny(text, paragraph, { kTokenAttribute })) {
        storage.removeAttribute(kTokenAttribute, paragraph);
        ++m_attributeWrites;
    }
    const TextRange content { paragraph.location, paragraph.length - (endsWithLineFeed ? 1 : 0) };
    static const QList<QString> kVisibleInlineKeys { kInlineAttribute, kLinkAttribute,
        kRawAttribute, kEmojiAttribute };
    if (isCodeRawOrDivider(leaf) && !content.isEmpty()
        && hasAny(text, content, kVisibleInlineKeys)) {
        for (const QString& key : inlineKeys())
            storage.removeAttribute(key, content);
        ++m_attributeWrites;
    }
    return info;
}

std::vector<TextRange> subtract(TextRange range, std::optional<TextRange> other)
{
    if (!other || other->isEmpty() || !range.intersects(*other))
        return { range };
    const TextRange common = range.intersection(*other);
    std::vector<TextRange> parts;
    if (common.location > range.location)
        parts.push_back({ range.location, common.location - range.location });
    if (common.end() < range.end())
        parts.push_back({ common.end(), range.end() - common.end() });
    return parts;
}

} // namespace wendroft
