/*
 * Brings a range of the text storage up to date in several passes. restyle widens the range to
 * whole paragraphs, normalizes each one's block and inline attributes, has the code blocks
 * highlighted and then computes the display attributes. normalize writes to the storage at once
 * and returns the block infos that the later passes use, whereas display runs collect in
 * PendingWrite until the last paragraph has been read. Code lines outside the range whose tokens
 * changed join in document order. Fonts made along the way stay cached in the styler until reset.
 */
#include "Editor/Theme/BlockStyler.h"

#include "BlockModel/AttributeKeys.h"
#include "Editor/Theme/DiagramKind.h"
#include "Editor/Theme/EditorTheme.h"
#include "Platform/Text/AttributeRunsBuilder.h"
#include "Platform/Text/AttributedString.h"
#include "Platform/Text/LayoutManager.h"
#include "Platform/Text/TextAttributes.h"
#include "Platform/Text/TextStorage.h"

#include <QFontDatabase>

#include <algorithm>
#include <deque>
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
bool hasAny(const Attributes& attributes, const QList<QString>& keys)
{
    return std::any_of(
        keys.begin(), keys.end(), [&](const QString& key) { return attributes.contains(key); });
}

TextRange paragraphAt(const AttributedString& text, int at)
{
    return text.paragraphRange({ at, 0 });
}

// The restyled paragraphs not yet written: consecutive ones are built as one stretch and go to
// the storage in one edit, so a whole-text restyle costs one pass over the runs instead of one per
// paragraph. Stretches are written only after the last paragraph is read.
struct PendingWrite
{
    struct Stretch
    {
        int start = 0;
        AttributeRunsBuilder runs;
    };
    TextStorage& storage;
    // A deque: the builder handed out for a paragraph stays where it is when another starts.
    std::deque<Stretch> stretches;
    // Runs the first stretch has room for: none is taken when nothing changes.
    std::optional<qsizetype> room;

    // Returns the builder that takes the runs of the paragraph at location. A stretch that starts
    // at 100 and holds 40 characters goes on at 140, while 200 opens a new one. This joining
    // relies on paragraphs arriving in ascending order.
    AttributeRunsBuilder& at(int location)
    {
        if (stretches.empty()
            || stretches.back().start + stretches.back().runs.length() != location) {
            stretches.push_back({ location, {} });
            if (room)
                stretches.back().runs.reserve(*room);
            room.reset();
        }
        return stretches.back().runs;
    }
    void flush()
    {
        for (Stretch& stretch : stretches) {
            // A builder that was asked for but received no runs leaves the storage untouched.
            if (stretch.runs.length() > 0)
                storage.setAttributeRuns(stretch.start, stretch.runs.finished());
        }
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

// Drops what earlier restyles derived, such as fonts and looks. m_diagramCache, handed in at
// construction, is kept.
void BlockStyler::reset()
{
    m_tables.clear();
    m_cellAppearances = {};
    m_cellLooks.clear();
    m_cornerLooks = {};
    m_fontCache.clear();
    m_coverageCache.clear();
    m_fallbackFontCache.clear();
    m_wideKernCache.clear();
    m_paragraphStyles.clear();
    m_runMaps.clear();
    m_displayMaps.clear();
    m_tokenizedMaps.clear();
    m_lastShown.clear();
    m_pendingRenders.clear();
    m_diagramPlans.clear();
}

// Searches the cache by size, weight and pitch, and measures the line height once, when the font
// is made.
const BlockStyler::MadeFont& BlockStyler::madeFont(qreal size, QFont::Weight weight, Pitch pitch)
{
    const FontKey key { size, int(weight), pitch };
    for (const auto& [known, font] : m_fontCache) {
        if (known == key)
            return font;
    }
    QFont made = QFontDatabase::systemFont(
        pitch == Pitch::Fixed ? QFontDatabase::FixedFont : QFontDatabase::GeneralFont);
    // QFont needs a pixel size above zero: a size of 0.3 rounds to 0 and is raised to 1.
    made.setPixelSize(std::max(1, qRound(size)));
    made.setWeight(weight);
    return m_fontCache.emplace_back(key, MadeFont { made, LayoutManager::defaultLineHeight(made) })
        .second;
}

void BlockStyler::restyle(
    TextStorage& storage, TextRange range, std::optional<TextRange> marked, Neighbors neighbors)
{
    const int n = storage.length();
    // std::clamp below needs n - 1 to be at least 0.
    if (n < 1)
        return;
    const AttributedString& text = storage.text();
    const EditorTheme& theme = EditorTheme::current();

    // Even an empty range at the very end picks a real character: with 10 characters, location 10
    // and length 0 give first and last 9. Location 4 with length 3 gives 4 and 6.
    const int first = std::clamp(range.location, 0, n - 1);
    const int last = std::max(first, std::min(n, range.end()) - 1);
    int lo = paragraphAt(text, first).location;
    int hi = paragraphAt(text, last).end();
    // Display depends on the blocks before and after, which applyDisplay receives, so a changed
    // block can alter the paragraphs beside it.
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
        // The end may just grow: the diagram group's end replaces hi when it lies further down.
        if (diagramKind(atHi->leaf()))
            hi = std::max(hi, groupRange(text, paragraphAt(text, hi - 1), *atHi).end());
    }

    // The writes of normalize and the final flush fall into one editing bracket, closed at the
    // end.
    storage.beginEditing();
    std::vector<Listed> listed;
    for (int at = lo; at < hi;) {
        const TextRange paragraph = paragraphAt(text, at);
        // An empty paragraph would leave at where it is and the loop would not end.
        if (paragraph.isEmpty())
            break;
        listed.push_back({ paragraph, normalize(storage, paragraph) });
        at = paragraph.end();
    }
    // Runs between the two passes because it takes the normalized paragraphs and yields the tokens
    // that applyDisplay needs.
    const std::vector<TokenRewrite> tokens = highlightCodeBlocks(text, listed);

    // Code lines outside the listed paragraphs whose tokens change are restyled as well.
    std::set<int> outsideStarts;
    for (const TokenRewrite& rewrite : tokens) {
        for (const TextRange changed : changedTokenRanges(text, rewrite)) {
            // Paragraphs inside [lo, hi) are displayed anyway. A change over [10, 50) with lo 20
            // and hi 30 leaves [10, 20) and [30, 50).
            for (const TextRange piece : subtract(changed, TextRange { lo, hi - lo })) {
                // A piece may begin in the middle of a line, so the walk backs up to the line's
                // start. The set drops lines met twice and keeps them sorted.
                for (int at = paragraphAt(text, piece.location).location; at < piece.end();) {
                    const TextRange paragraph = paragraphAt(text, at);
                    outsideStarts.insert(paragraph.location);
                    at = paragraph.end();
                }
            }
        }
    }
    PendingWrite write { storage, {}, {} };
    const StyledOutput output
        = [&](int location) -> AttributeRunsBuilder& { return write.at(location); };
    // Room for the runs of a restyled stretch of many paragraphs, about as many as the range has;
    // a keystroke's one paragraph may be restyled only around the edit.
    if (listed.size() > 1)
        write.room = qsizetype(double(text.runs().size()) * (hi - lo) / n) + kSpareRuns;
    // The requested characters without the added neighbours and diagram lines; displayScope uses
    // them to narrow what is restyled in a paragraph.
    const TextRange asked { first, last + 1 - first };
    // These lines have no entry in listed, so their block and both neighbours are read from the
    // text, and the whole paragraph is the scope.
    const auto displayOutside = [&](int location) {
        const TextRange paragraph = paragraphAt(text, location);
        const BlockInfoPtr info = blockInfo(text, paragraph.end() - 1);
        const BlockInfoPtr prev
            = paragraph.location > 0 ? blockInfo(text, paragraph.location - 1) : BlockInfoPtr();
        const BlockInfoPtr next
            = paragraph.end() < n ? blockInfo(text, paragraph.end()) : BlockInfoPtr();
        applyDisplay(text, paragraph, paragraph, *info, prev.get(), next.get(), marked, theme,
            tokens, output);
    };
    // Lines before lo go first and those from hi on last, around the listed paragraphs. This
    // ascending order lets PendingWrite join adjacent paragraphs into one stretch.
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
        // A paragraph may be restyled in part, but still with its full range, block and neighbours
        // at hand.
        const TextRange scope = displayScope(text, paragraph.range, asked);
        applyDisplay(text, paragraph.range, scope, *paragraph.info, prev.get(), next.get(), marked,
            theme, tokens, output);
        prev = paragraph.info;
    }
    for (auto at = outsideStarts.lower_bound(hi); at != outsideStarts.end(); ++at)
        displayOutside(*at);
    // Comes after the last applyDisplay call, since those still read the text, and before
    // endEditing, so that the runs belong to the same edit.
    write.flush();
    storage.endEditing();
}

// Makes the paragraph carry one block throughout and clears the attributes its kind of leaf may
// not have. The returned info is what restyle uses for this paragraph from here on.
BlockInfoPtr BlockStyler::normalize(TextStorage& storage, TextRange paragraph)
{
    const AttributedString& text = storage.text();
    const int last = paragraph.end() - 1;
    const bool endsWithLineFeed = text.string().at(last) == u'\n';
    // The line feed's block decides for the whole paragraph. A last paragraph without one goes by
    // its first character.
    const BlockInfoPtr info = blockInfo(text, endsWithLineFeed ? last : paragraph.location);

    const Leaf& leaf = info->leaf();
    const TextRange lineFeed { last, 1 };
    // For "abc" and a line feed at 20 the paragraph is {20, 4}, last is 23 and content is {20, 3}.
    const TextRange content { paragraph.location, paragraph.length - (endsWithLineFeed ? 1 : 0) };
    static const QList<QString> kVisibleInlineKeys { kInlineAttribute, kLinkAttribute,
        kRawAttribute, kEmojiAttribute };
    // One walk over the paragraph's runs finds what needs writing: each write changes only keys
    // the other findings do not read.
    const AttributeValue block(info);
    // Only what a finding can change is looked for: most runs are prose, whose tokens and inline
    // keys stay.
    const bool code = leaf.is<Leaf::Code>();
    // Code, raw and divider content carries no inline styling. A line with nothing but its line
    // feed has no content to check.
    const bool plainContent = isCodeRawOrDivider(leaf) && !content.isEmpty();
    bool blockHolds = true;
    bool tokenFound = false;
    bool lineFeedStyled = false;
    bool contentStyled = false;
    text.enumerateAttributes(paragraph, [&](const Attributes& attrs, TextRange run, bool&) {
        const AttributeValue* stored = attrs.held(kBlockAttribute);
        // One run with a missing or different block is enough to have the block written over the
        // whole paragraph.
        blockHolds = blockHolds && stored && *stored == block;
        if (!code && !tokenFound)
            tokenFound = attrs.contains(kTokenAttribute);
        if (endsWithLineFeed && run.contains(last))
            lineFeedStyled = hasAny(attrs, inlineKeys());
        if (plainContent && !contentStyled && run.intersects(content))
            contentStyled = hasAny(attrs, kVisibleInlineKeys);
    });
    // Writing waits until the walk over the runs is finished. A paragraph that already holds
    // causes no write, and m_attributeWrites grows by one per finding, not per key.
    if (!blockHolds) {
        storage.addAttribute(kBlockAttribute, info, paragraph);
        ++m_attributeWrites;
    }
    if (lineFeedStyled) {
        for (const QString& key : inlineKeys())
            storage.removeAttribute(key, lineFeed);
        ++m_attributeWrites;
    }
    if (tokenFound) {
        storage.removeAttribute(kTokenAttribute, paragraph);
        ++m_attributeWrites;
    }
    if (contentStyled) {
        for (const QString& key : inlineKeys())
            storage.removeAttribute(key, content);
        ++m_attributeWrites;
    }
    return info;
}

// {0, 10} without {3, 4} leaves {0, 3} and {7, 3}. When other covers the range the result is
// empty; when it is absent, empty or elsewhere, the range comes back whole.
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
