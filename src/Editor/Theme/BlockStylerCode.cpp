/*
 * Works out how code tokens, footnote markers and wide characters divide a text, and returns
 * ranges for others to apply; nothing here writes to the text. For code, the listed paragraphs are
 * grouped by block, each group is widened to its whole block, and the highlighter's tokens become
 * gapless runs that can be compared with the stored ones. For other text, a run is cut first at
 * footnote tokens and then where wide characters begin or end. Ranges count UTF-16 units from the
 * start of the text, and the only state kept is the cache of kerning by pixel size.
 */
#include "Editor/Theme/BlockStyler.h"

#include "BlockModel/AttributeKeys.h"
#include "BlockModel/InlineStyle.h"
#include "Editor/Theme/SyntaxHighlighter.h"
#include "Markdown/Footnote.h"
#include "Platform/Text/AttributedString.h"

#include <QFontMetricsF>

#include <algorithm>
#include <array>

namespace wendroft {

namespace {

// Longer code blocks are shown without token colours.
constexpr int kMaxHighlightedLength = 0x10000;
// A kern of this many pixels or less counts as none, so such text gets no kerning attribute.
constexpr qreal kMinimumKern = 0.05;

struct ScalarRange
{
    // Both ends belong to the range.
    char32_t from;
    char32_t to;
};

// East Asian wide characters: each should take two columns of a monospaced font.
constexpr std::array<ScalarRange, 10> kWideRanges { { { 0x1100, 0x115F }, { 0x2E80, 0x303E },
    { 0x3041, 0x4DBF }, { 0x4E00, 0xA4CF }, { 0xAC00, 0xD7A3 }, { 0xF900, 0xFAFF },
    { 0xFE30, 0xFE6F }, { 0xFF00, 0xFF60 }, { 0xFFE0, 0xFFE6 }, { 0x20000, 0x3FFFD } } };

bool isWide(char32_t scalar)
{
    return std::any_of(kWideRanges.begin(), kWideRanges.end(),
        [&](const ScalarRange& r) { return scalar >= r.from && scalar <= r.to; });
}

const Leaf::Code* codeLine(const BlockInfo& info, int id)
{
    const auto* code = info.leaf().as<Leaf::Code>();
    return code && code->id == id ? code : nullptr;
}

// A missing or non-integer value reads as 0, the number a TokenRun uses for no token, so stored
// and wanted values compare directly.
int storedToken(const std::optional<AttributeValue>& value)
{
    return value && value->isInteger() ? int(value->toInteger()) : 0;
}

} // namespace

// Makes one rewrite for each stretch of neighbouring paragraphs with the same code id, however
// many of its lines are listed. The paragraphs must come in text order: the display pass finds a
// paragraph's rewrite by binary search on where the blocks start.
std::vector<BlockStyler::TokenRewrite> BlockStyler::highlightCodeBlocks(
    const AttributedString& text, const std::vector<Listed>& paragraphs)
{
    std::vector<TokenRewrite> rewrites;
    for (std::size_t i = 0; i < paragraphs.size();) {
        const auto* code = paragraphs[i].info->leaf().as<Leaf::Code>();
        if (!code) {
            ++i;
            continue;
        }
        std::size_t end = i + 1;
        while (end < paragraphs.size() && codeLine(*paragraphs[end].info, code->id))
            ++end;
        const TextRange span = paragraphs[i].range.united(paragraphs[end - 1].range);
        // The whole block is tokenised because an edit in one line can change tokens in others, as
        // an opened block comment does.
        rewrites.push_back(tokenRuns(text, wholeCodeBlock(text, span, code->id), code->info));
        i = end;
    }
    return rewrites;
}

// Walks outwards one paragraph at a time until a line has another leaf or another id, so two
// adjoining code blocks stay apart. The given range must start and end at paragraph borders.
TextRange BlockStyler::wholeCodeBlock(const AttributedString& text, TextRange around, int id)
{
    const int n = text.length();
    const auto lineOfBlock
        = [&](TextRange paragraph) { return codeLine(*blockInfo(text, paragraph.end() - 1), id); };
    int start = around.location;
    while (start > 0) {
        const TextRange before = text.paragraphRange({ start - 1, 0 });
        if (!lineOfBlock(before))
            break;
        start = before.location;
    }
    int end = around.end();
    while (end < n) {
        const TextRange after = text.paragraphRange({ end, 0 });
        // An empty paragraph has no last character to read the block from, so this test must come
        // before the lookup.
        if (after.isEmpty() || !lineOfBlock(after))
            break;
        end = after.end();
    }
    return { start, end - start };
}

// Turns tokens counted from the block's start into runs that cover the block, filling gaps with 0.
// For a block at 100 of length 20 with one token at 4 of length 3, the runs are 100 to 104 with 0,
// 104 to 107 with the token's value, and 107 to 120 with 0. A block that is too long or in an
// unknown language becomes a single run of 0, which clears tokens stored earlier.
BlockStyler::TokenRewrite BlockStyler::tokenRuns(
    const AttributedString& text, TextRange whole, QStringView info)
{
    QList<SyntaxToken> tokens;
    if (whole.length <= kMaxHighlightedLength) {
        if (const auto language = SyntaxHighlighter::language(info)) {
            tokens = SyntaxHighlighter::tokens(
                QStringView(text.string()).sliced(whole.location, whole.length), *language);
        }
    }
    TokenRewrite rewrite { whole, {} };
    // At most one gap before each token and one after the last.
    rewrite.runs.reserve(std::size_t(tokens.size()) * 2 + 1);
    int cursor = whole.location;
    for (const SyntaxToken& token : tokens) {
        const int start = whole.location + token.range.location;
        // A token overlapping the one before is dropped whole.
        if (start < cursor)
            continue;
        if (start > cursor)
            rewrite.runs.push_back({ { cursor, start - cursor }, 0 });
        rewrite.runs.push_back({ { start, token.range.length }, rawValue(token.kind) });
        cursor = start + token.range.length;
    }
    if (cursor < whole.end())
        rewrite.runs.push_back({ { cursor, whole.end() - cursor }, 0 });
    return rewrite;
}

// Walks stored and wanted runs side by side and returns the overlaps whose values differ. If 100
// to 110 is stored as 0 and 104 to 110 is wanted as 3, only 104 to 110 is returned.
std::vector<TextRange> BlockStyler::changedTokenRanges(
    const AttributedString& text, const TokenRewrite& rewrite)
{
    std::vector<TextRange> changed;
    auto desired = rewrite.runs.begin();
    text.enumerateAttribute(kTokenAttribute, rewrite.whole,
        [&](const std::optional<AttributeValue>& value, TextRange stored, bool&) {
            const int storedValue = storedToken(value);
            while (desired != rewrite.runs.end() && desired->range.end() <= stored.location)
                ++desired;
            // A copy of the iterator moves on here, since a wanted run may reach into the next
            // stored run and must be met again there.
            for (auto run = desired;
                 run != rewrite.runs.end() && run->range.location < stored.end(); ++run) {
                const TextRange overlap = run->range.intersection(stored);
                if (!overlap.isEmpty() && run->value != storedValue)
                    changed.push_back(overlap);
            }
        });
    return changed;
}

// Returns tokens in ascending order without overlaps, which footnotePieces relies on to cut a run
// in one walk.
std::vector<BlockStyler::FootnoteToken> BlockStyler::footnoteTokens(
    TextRange scope, TextRange paragraph, QStringView text)
{
    std::vector<FootnoteToken> tokens;
    int position = scope.location;
    // The shortest token, such as [^1], takes four units.
    while (scope.end() - position >= 4) {
        // A lone bracket is found by a much faster scan than the two-character opener.
        const qsizetype found = text.sliced(position, scope.end() - position - 1).indexOf(u'[');
        if (found < 0)
            break;
        const int match = position + int(found);
        position = match + 1;
        if (text[match + 1] != u'^')
            continue;
        position = match + 2;
        const std::optional<Footnote::Token> token = Footnote::token(text, match);
        if (!token)
            continue;
        FootnoteToken footnote { token->range, FootnoteStyle::Reference };
        const TextRange range = token->range;
        // Only a token at the very start of the paragraph, not merely of the scope, can be a
        // label. In "[^1]: note" the token covers 0 to 4 and the colon widens the label to 0 to 5.
        if (range.location == paragraph.location && range.end() < paragraph.end()
            && text[range.end()] == u':') {
            footnote = { { range.location, range.length + 1 }, FootnoteStyle::Label };
        }
        tokens.push_back(footnote);
        position = footnote.range.end();
    }
    return tokens;
}

std::vector<std::pair<TextRange, std::optional<BlockStyler::FootnoteStyle>>>
BlockStyler::footnotePieces(
    TextRange run, const Attributes& attrs, const std::vector<FootnoteToken>& tokens)
{
    const InlineStyle flags = InlineStyle::fromInt(int(attrs.value(kInlineAttribute).toInteger()));
    // Links, verbatim source and inline code show their footnote text as it is.
    if (tokens.empty() || attrs.contains(kLinkAttribute) || attrs.contains(kRawAttribute)
        || flags.testFlag(InlineStyleFlag::Code))
        return { { run, std::nullopt } };
    std::vector<std::pair<TextRange, std::optional<FootnoteStyle>>> pieces;
    int cursor = run.location;
    for (const FootnoteToken& token : tokens) {
        // A token that spans several attribute runs is clipped to this one, and each run shows its
        // own part in the same style.
        const TextRange common = token.range.intersection(run);
        if (common.isEmpty())
            continue;
        if (common.location > cursor)
            pieces.push_back({ { cursor, common.location - cursor }, std::nullopt });
        pieces.push_back({ common, token.style });
        cursor = common.end();
    }
    if (cursor < run.end())
        pieces.push_back({ { cursor, run.end() - cursor }, std::nullopt });
    return pieces;
}

std::vector<std::pair<TextRange, bool>> BlockStyler::wideSegments(
    TextRange range, QStringView text, bool enabled)
{
    if (!enabled)
        return { { range, false } };
    std::vector<std::pair<TextRange, bool>> segments;
    for (int i = range.location; i < range.end();) {
        char32_t scalar = text[i].unicode();
        int units = 1;
        if (text[i].isHighSurrogate() && i + 1 < range.end() && text[i + 1].isLowSurrogate()) {
            scalar = QChar::surrogateToUcs4(text[i], text[i + 1]);
            units = 2;
        }
        // Half of a surrogate pair left alone counts as narrow.
        const bool wide = !QChar::isSurrogate(scalar) && isWide(scalar);
        if (!segments.empty() && segments.back().second == wide)
            segments.back().first.length += units;
        else
            segments.push_back({ { i, units }, wide });
        i += units;
    }
    return segments;
}

bool BlockStyler::holdsWide(QStringView text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        // A quick way past most Latin text; it needs the lowest range to stay first in the table.
        if (text[i].unicode() < kWideRanges.front().from)
            continue;
        char32_t scalar = text[i].unicode();
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            scalar = QChar::surrogateToUcs4(text[i], text[i + 1]);
            ++i;
        }
        if (!QChar::isSurrogate(scalar) && isWide(scalar))
            return true;
    }
    return false;
}

// The kerning that makes a wide character exactly two digits wide in a monospaced font.
std::optional<qreal> BlockStyler::wideKern(const QFont& font)
{
    const int size = font.pixelSize();
    auto found = m_wideKernCache.constFind(size);
    if (found == m_wideKernCache.cend()) {
        const QFontMetricsF metrics(font);
        // With digits 8 wide and the ideograph 14 wide, the kern is 2. A negative result is stored
        // as 0, so wide characters are never drawn closer together.
        const qreal kern = 2 * metrics.horizontalAdvance(u'0')
            - metrics.horizontalAdvance(QStringLiteral("\u4E2D"));
        found = m_wideKernCache.insert(size, std::max(0.0, kern));
    }
    return *found > kMinimumKern ? std::optional(*found) : std::nullopt;
}

} // namespace wendroft
