#include "Editor/Theme/BlockStyler.h"

#include "Appearance/Palette.h"
#include "BlockModel/AttributeKeys.h"
#include "BlockModel/InlineStyle.h"
#include "BlockModel/SyntaxToken.h"
#include "Platform/Text/AttributeRunsBuilder.h"
#include "Platform/Text/AttributedString.h"
#include "Platform/Text/TextAttributes.h"

#include <QColor>
#include <QGlyphRun>
#include <QTextLayout>

#include <algorithm>
#include <iterator>
#include <utility>

namespace wendroft {

namespace {

constexpr qreal kScriptScale = 0.72;
constexpr qreal kSuperscriptRise = 0.34;
constexpr qreal kSubscriptDrop = -0.14;
constexpr qreal kCodeScale = 0.9;
constexpr qreal kKbdScale = 0.86;
constexpr double kObliqueness = 0.2;
constexpr qsizetype kFallbackCacheLimit = 2048;
// Paragraphs from this length on are restyled only around an edit; shorter ones are restyled
// whole, which costs less than finding the words.
constexpr int kLongParagraph = 4096;

const AttributeValue& clearColor()
{
    static const AttributeValue clear { QColor(Qt::transparent) };
    return clear;
}

const AttributeValue& linkUnderlineColor()
{
    static const AttributeValue color { Palette::brand()->withAlpha(0.45) };
    return color;
}

// Control characters and line breaks never decide which font a run stands in.
bool isNeutral(char32_t scalar)
{
    return QChar::category(scalar) == QChar::Other_Control || scalar == 0x2028 || scalar == 0x2029;
}

bool isInlineStyled(const Leaf& leaf)
{
    return leaf.is<Leaf::Heading>() || leaf.is<Leaf::Cell>() || leaf.is<Leaf::Paragraph>();
}

} // namespace

TextRange BlockStyler::displayScope(
    const AttributedString& text, TextRange paragraph, TextRange asked)
{
    if (paragraph.length < kLongParagraph)
        return paragraph;
    const TextRange part = asked.intersection(paragraph);
    if (part.isEmpty())
        return { paragraph.location, 0 };
    int from = part.location;
    while (from > paragraph.location && !text.characterAt(from - 1).isSpace())
        --from;
    int to = part.end();
    while (to < paragraph.end() && !text.characterAt(to).isSpace())
        ++to;
    return { from, to - from };
}

bool BlockStyler::applyDisplay(const AttributedString& text, TextRange paragraph, TextRange scope,
    const BlockInfo& info, const BlockInfo* prev, const BlockInfo* next,
    std::optional<TextRange> marked, const EditorTheme& theme,
    const std::vector<TokenRewrite>& tokens, const StyledOutput& output)
{
    const std::optional<DiagramPlan> plan = diagramPlan(text, paragraph, info, theme);
    const bool collapsed = plan && plan->mark->collapsed();
    const Appearance base = baseAppearance(info, theme);
    const Appearance appearance
        = collapsed ? fontAppearance(1, QFont::Normal, true, clearColor(), false) : base;
    const AttributeValue style = paragraphStyle(info, base, prev, next, theme,
        plan ? &*plan : nullptr, plan && paragraph.location == plan->last);
    TextRange styleRun;
    const auto storedStyle
        = text.attribute(kParagraphStyleAttribute, paragraph.location, &styleRun, paragraph);
    const bool keepsStyle = storedStyle && *storedStyle == style && styleRun == paragraph;
    bool changed = !keepsStyle;
    if (changed)
        ++m_attributeWrites;

    // The rewrites follow the text and lie apart: the last one starting at or before the
    // paragraph is the only one that may hold it. A whole restyle meets every code block.
    const TokenRewrite* rewrite = nullptr;
    if (const auto after = std::upper_bound(tokens.begin(), tokens.end(), paragraph.location,
            [](int location, const TokenRewrite& r) { return location < r.whole.location; });
        after != tokens.begin() && std::prev(after)->whole.contains(paragraph.location))
        rewrite = &*std::prev(after);
    // Runs outside the scope keep what the last restyle gave them, unless the paragraph changes
    // as a whole.
    const TextRange restyledRange = keepsStyle && !plan && !rewrite ? scope : paragraph;

    const Leaf& leaf = info.leaf();
    const bool inlineStyled = isInlineStyled(leaf);
    const std::vector<FootnoteToken> footnotes = inlineStyled && !plan
        ? footnoteTokens(restyledRange, paragraph, text.string())
        : std::vector<FootnoteToken> {};
    const bool codeOrRaw = leaf.is<Leaf::Code>() || leaf.is<Leaf::Raw>();
    const QStringView string = text.string();
    // Measured only for text that has a wide character: the measure makes the font find its
    // fallbacks, a cost most code never needs.
    const std::optional<qreal> kern = codeOrRaw && !collapsed
            && holdsWide(string.sliced(restyledRange.location, restyledRange.length))
        ? wideKern(appearance.font)
        : std::nullopt;
    const qreal size = appearance.font.pixelSize();

    // Asked for when the first piece changes.
    AttributeRunsBuilder* restyled = nullptr;
    const auto out = [&]() -> AttributeRunsBuilder& {
        if (!restyled)
            restyled = &output(restyledRange.location);
        return *restyled;
    };
    // A run's own entries (its look) with the paragraph's style, shared with the runs of other
    // paragraphs of that look and style.
    const auto styledLook = [&](const Attributes& look) {
        return keepsStyle ? look : m_displayMaps.styledLook(look, style);
    };
    // The run's attributes with the paragraph's style, made only when a piece keeps its display
    // attributes: a changed piece makes its map once, from the stored one.
    const auto withStyle = [&](const Attributes& attrs) {
        if (keepsStyle)
            return attrs;
        if (attrs.hasLayer())
            return Attributes::layered(attrs.layer(), styledLook(attrs.ownEntries()));
        Attributes styled = attrs;
        styled.insert(kParagraphStyleAttribute, style);
        return m_runMaps.shared(styled, attrs);
    };
    // The maps a run's attributes lead to, kept for runs of the same own entries in paragraphs of
    // the same look: the plain text between styled words, and most runs of a document.
    m_displayMaps.enter(
        { appearance.font, appearance.color, plan ? AttributeValue(plan->mark) : AttributeValue(),
            kern, appearance.weight, appearance.strikethrough, inlineStyled, collapsed });
    const auto variantOf = [](std::optional<FootnoteStyle> footnote, bool wide) {
        return (footnote ? 1 + int(*footnote) : 0) * 2 + (wide ? 1 : 0);
    };
    const auto madeFor = [&](const Attributes& attrs, std::optional<FootnoteStyle> footnote,
                             bool wide) -> DisplayMaps::Made& {
        const int variant = variantOf(footnote, wide);
        if (DisplayMaps::Made* found = m_displayMaps.find(attrs, variant))
            return *found;
        const bool bare = std::none_of(managedKeys().begin(), managedKeys().end(),
            [&](const QString& key) { return attrs.contains(key); });
        Attributes desired = desiredAttributes({}, attrs, inlineStyled, appearance);
        if (footnote == FootnoteStyle::Label) {
            desired.insert(kFontAttribute, font(size, QFont::DemiBold, false));
            desired.insert(kForegroundColorAttribute, Palette::brand());
        } else if (footnote == FootnoteStyle::Reference) {
            desired.insert(kFontAttribute, font(kScriptScale * size, appearance.weight, false));
            desired.insert(kBaselineOffsetAttribute, kSuperscriptRise * size);
            desired.insert(kForegroundColorAttribute, Palette::brand());
        }
        if (plan) {
            desired.insert(kDiagramAttribute, plan->mark);
            if (collapsed)
                desired.insert(kForegroundColorAttribute, clearColor());
        }
        if (kern && wide)
            desired.insert(kKernAttribute, double(*kern));
        return m_displayMaps.add(
            attrs, variant, { attrs.ownEntries(), bare, std::move(desired), {} });
    };
    // The run's own entries with the display attributes it should have.
    const auto ownUpdated = [&](const DisplayMaps::Made& entry) {
        Attributes updated = entry.own;
        if (!entry.bare) {
            for (const QString& key : managedKeys())
                updated.remove(key);
        }
        updated.insert(entry.desired);
        return updated;
    };
    // The last map made for a run without a layer, which the paragraph's next runs often share.
    struct Unlayered
    {
        Attributes from;
        int variant = 0;
        Attributes updated;
    };
    std::optional<Unlayered> lastUnlayered;
    const auto updatedFor = [&](DisplayMaps::Made& entry, const Attributes& attrs, int variant) {
        if (attrs.hasLayer()) {
            if (!entry.look)
                entry.look = m_runMaps.shared(ownUpdated(entry));
            return Attributes::layered(attrs.layer(), styledLook(*entry.look));
        }
        if (!lastUnlayered || lastUnlayered->variant != variant
            || !lastUnlayered->from.isSharedWith(attrs)) {
            Attributes updated = ownUpdated(entry);
            if (!keepsStyle)
                updated.insert(kParagraphStyleAttribute, style);
            lastUnlayered = Unlayered { attrs, variant, m_runMaps.shared(updated, attrs) };
        }
        return lastUnlayered->updated;
    };
    // A piece that keeps the stored attributes is left out until a later piece changes: an
    // unchanged paragraph builds nothing, a changed one takes the stored runs before it in one go.
    int builtTo = restyledRange.location;
    const auto catchUp = [&](int to) {
        if (builtTo < to)
            out().append(text, { builtTo, to - builtTo });
        builtTo = std::max(builtTo, to);
    };
    const auto put = [&](TextRange part, const Attributes& attributes) {
        if (part.isEmpty())
            return;
        catchUp(part.location);
        out().append(part.length, attributes);
        builtTo = part.end();
    };
    // One piece of a run, of one footnote style and width. stored: whether attrs are the run's
    // stored attributes (not a code token's new ones).
    std::optional<Attributes> kept;
    const auto restyleSegment = [&](const Attributes& attrs, TextRange segment, bool stored,
                                    std::optional<FootnoteStyle> footnote, bool wide) {
        DisplayMaps::Made& maps = madeFor(attrs, footnote, wide);
        const QStringView segmentText = string.sliced(segment.location, segment.length);
        if (!maps.bare && !differs(maps.desired, attrs, segmentText)) {
            if (keepsStyle && stored)
                return;
            if (!kept)
                kept = withStyle(attrs);
            put(segment, *kept);
            return;
        }
        const Attributes updated = updatedFor(maps, attrs, variantOf(footnote, wide));
        // The composition keeps what it has.
        const TextRange composed
            = marked ? segment.intersection(*marked) : TextRange { segment.end(), 0 };
        if (composed.isEmpty()) {
            put(segment, updated);
        } else {
            put({ segment.location, composed.location - segment.location }, updated);
            put(composed, withStyle(attrs));
            put({ composed.end(), segment.end() - composed.end() }, updated);
        }
        ++m_attributeWrites;
        changed = true;
    };
    const auto restyleRun = [&](const Attributes& attrs, TextRange run, bool stored) {
        kept.reset();
        // Most paragraphs have neither footnotes nor wide text: the run is one segment.
        if (footnotes.empty() && !kern) {
            restyleSegment(attrs, run, stored, std::nullopt, false);
            return;
        }
        for (const auto& [piece, footnote] : footnotePieces(run, attrs, footnotes)) {
            for (const auto& [segment, wide] : wideSegments(piece, string, kern.has_value()))
                restyleSegment(attrs, segment, stored, footnote, wide);
        }
    };

    text.enumerateAttributes(restyledRange, [&](const Attributes& attrs, TextRange run, bool&) {
        if (!rewrite) {
            restyleRun(attrs, run, true);
            return;
        }
        // The run as the code block's tokens want it, cut where the token changes.
        auto token = std::upper_bound(rewrite->runs.begin(), rewrite->runs.end(), run.location,
            [](int location, const TokenRun& r) { return location < r.range.location; });
        if (token != rewrite->runs.begin())
            --token;
        for (; token != rewrite->runs.end() && token->range.location < run.end(); ++token) {
            const TextRange part = token->range.intersection(run);
            if (part.isEmpty())
                continue;
            const auto stored = attrs.constFind(kTokenAttribute);
            const int storedValue
                = stored != attrs.cend() && stored->isInteger() ? int(stored->toInteger()) : 0;
            if (storedValue == token->value) {
                restyleRun(attrs, part, true);
                continue;
            }
            ++m_attributeWrites;
            changed = true;
            restyleRun(tokenized(attrs, token->value), part, false);
        }
    });
    if (!changed)
        return false;
    catchUp(restyledRange.end());
    return true;
}

const Attributes& BlockStyler::tokenized(const Attributes& attrs, int token)
{
    for (const TokenizedMap& made : m_tokenizedMaps) {
        if (made.token == token && made.from.isSharedWith(attrs))
            return made.tokenized;
    }
    constexpr std::size_t kRemembered = 16;
    if (m_tokenizedMaps.size() == kRemembered)
        m_tokenizedMaps.pop_back();
    Attributes tokenized = attrs;
    if (token == 0)
        tokenized.remove(kTokenAttribute);
    else
        tokenized.insert(kTokenAttribute, token);
    m_tokenizedMaps.push_front({ attrs, token, std::move(tokenized) });
    return m_tokenizedMaps.front().tokenized;
}

Attributes BlockStyler::desiredAttributes(
    Attributes start, const Attributes& attrs, bool inlineStyled, const Appearance& base)
{
    Attributes desired = std::move(start);
    // Font, colour and the paragraph style at least; a styled run takes a few more.
    desired.reserve(desired.size() + 4);
    desired.insert(kFontAttribute, base.font);
    desired.insert(kForegroundColorAttribute, base.color);
    if (base.strikethrough)
        desired.insert(kStrikethroughStyleAttribute, 1);
    const auto token = attrs.constFind(kTokenAttribute);
    if (token != attrs.cend() && token->isInteger()) {
        if (const auto kind = tokenKindFromRawValue(int(token->toInteger())))
            desired.insert(kForegroundColorAttribute, Palette::syntax(*kind));
    }
    if (!inlineStyled)
        return desired;
    const InlineStyle flags = InlineStyle::fromInt(int(attrs.value(kInlineAttribute).toInteger()));
    const bool link = attrs.contains(kLinkAttribute);
    const bool raw = attrs.contains(kRawAttribute);
    if (!flags && !link && !raw)
        return desired;

    const qreal pt = base.font.pixelSize();
    const bool script
        = flags.testAnyFlags(InlineStyleFlag::Subscript | InlineStyleFlag::Superscript);
    const qreal scale = script ? kScriptScale : 1;
    if (flags.testFlag(InlineStyleFlag::Code)) {
        const bool bold = flags.testFlag(InlineStyleFlag::Bold);
        desired.insert(kFontAttribute,
            font(kCodeScale * pt * scale, bold ? QFont::DemiBold : QFont::Normal, true));
        desired.insert(kForegroundColorAttribute, Palette::codeInlineText());
        desired.insert(kBackgroundColorAttribute, Palette::codeInlineBackground());
    } else {
        if (flags.testFlag(InlineStyleFlag::Bold) && base.weight < QFont::DemiBold)
            desired.insert(kFontAttribute, font(pt * scale, QFont::Bold, false));
        else if (script)
            desired.insert(kFontAttribute, font(kScriptScale * pt, base.weight, false));
        if (flags.testFlag(InlineStyleFlag::Highlight))
            desired.insert(kBackgroundColorAttribute, Palette::highlightBackground());
    }
    if (flags.testFlag(InlineStyleFlag::Kbd)) {
        desired.insert(kFontAttribute, font(kKbdScale * pt * scale, QFont::Medium, true));
        desired.insert(kForegroundColorAttribute, base.color);
        desired.insert(kBackgroundColorAttribute, Palette::kbdBackground());
    }
    if (flags.testFlag(InlineStyleFlag::Superscript))
        desired.insert(kBaselineOffsetAttribute, kSuperscriptRise * pt);
    else if (flags.testFlag(InlineStyleFlag::Subscript))
        desired.insert(kBaselineOffsetAttribute, kSubscriptDrop * pt);
    if (raw) {
        desired.insert(kFontAttribute, font(kCodeScale * pt, QFont::Normal, true));
        desired.insert(kForegroundColorAttribute, Palette::textTertiary());
    }
    if (flags.testFlag(InlineStyleFlag::Italic))
        desired.insert(kObliquenessAttribute, kObliqueness);
    if (flags.testFlag(InlineStyleFlag::Underline))
        desired.insert(kUnderlineStyleAttribute, 1);
    if (flags.testFlag(InlineStyleFlag::Strikethrough) || base.strikethrough)
        desired.insert(kStrikethroughStyleAttribute, 1);
    if (link) {
        desired.insert(kForegroundColorAttribute, Palette::brand());
        desired.insert(kUnderlineStyleAttribute, 1);
        desired.insert(kUnderlineColorAttribute, linkUnderlineColor());
    }
    return desired;
}

bool BlockStyler::differs(const Attributes& desired, const Attributes& stored, QStringView run)
{
    for (const QString& key : managedKeys()) {
        const auto wanted = desired.constFind(key);
        const auto present = stored.constFind(key);
        const bool hasWanted = wanted != desired.cend();
        if (hasWanted != (present != stored.cend()))
            return true;
        if (!hasWanted)
            continue;
        if (key == kFontAttribute && wanted->isFont() && present->isFont()) {
            if (!fontMatches(present->toFont(), wanted->toFont(), run))
                return true;
        } else if (!(*wanted == *present)) {
            return true;
        }
    }
    return false;
}

// The text system draws characters the chosen font lacks in a fallback font; a run that already
// stands in that fallback, at the wanted size, is accepted so that it is not undone and redone on
// every restyle.
bool BlockStyler::fontMatches(const QFont& stored, const QFont& wanted, QStringView run)
{
    if (stored == wanted)
        return true;
    if (stored.pixelSize() != wanted.pixelSize())
        return false;
    const QRawFont& covered = coverage(wanted);
    std::optional<char32_t> uncovered;
    for (const char32_t scalar : run.toUcs4()) {
        if (isNeutral(scalar))
            continue;
        if (covered.supportsCharacter(scalar))
            return false;
        if (!uncovered)
            uncovered = scalar;
    }
    // A run of line breaks and control characters needs no fallback: it takes the wanted font,
    // so that an empty line shows its block's font.
    if (!uncovered)
        return false;
    return stored.family() == fallbackFamily(wanted, *uncovered);
}

const QRawFont& BlockStyler::coverage(const QFont& font)
{
    const QString key = font.key();
    auto found = m_coverageCache.find(key);
    if (found == m_coverageCache.end())
        found = m_coverageCache.insert(key, QRawFont::fromFont(font));
    return *found;
}

// The family the text system falls back to for the scalar, found by shaping it alone.
QString BlockStyler::fallbackFamily(const QFont& font, char32_t scalar)
{
    const FallbackFontKey key { font.key(), scalar };
    if (const auto found = m_fallbackFontCache.constFind(key); found != m_fallbackFontCache.cend())
        return *found;
    QTextLayout layout(QString::fromUcs4(&scalar, 1), font);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    const QList<QGlyphRun> runs = layout.glyphRuns();
    const QString family = runs.isEmpty() ? QString() : runs.first().rawFont().familyName();
    if (m_fallbackFontCache.size() > kFallbackCacheLimit)
        m_fallbackFontCache.clear();
    m_fallbackFontCache.insert(key, family);
    return family;
}

} // namespace wendroft
