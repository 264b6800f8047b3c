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

// One paragraph's pass through applyDisplay, in steps: the paragraph's look and style, the range
// to restyle, then its runs piece by piece, each written only once something differs.
class BlockStyler::DisplayPass
{
public:
    // What a run's piece stands in: a footnote token or plain text, wide text or not.
    struct PieceKind
    {
        std::optional<FootnoteStyle> footnote;
        bool wide = false;
        int variant() const { return (footnote ? 1 + int(*footnote) : 0) * 2 + (wide ? 1 : 0); }
    };
    // Where a run's attributes come from: the store, or a code token that changes them.
    enum class Source { Stored, Tokenized };

    DisplayPass(BlockStyler& styler, const AttributedString& text, TextRange paragraph,
        std::optional<TextRange> marked, const StyledOutput& output)
        : m_styler(styler)
        , m_text(text)
        , m_string(text.string())
        , m_paragraph(paragraph)
        , m_marked(marked)
        , m_output(output)
    { }

    void chooseLook(const BlockInfo& info, const BlockInfo* prev, const BlockInfo* next,
        const EditorTheme& theme)
    {
        m_plan = m_styler.diagramPlan(m_text, m_paragraph, info, theme);
        m_collapsed = m_plan && m_plan->mark->collapsed();
        const Appearance base = m_styler.baseAppearance(info, theme);
        m_appearance = m_collapsed
            ? m_styler.fontAppearance(1, QFont::Normal, Pitch::Fixed, clearColor())
            : base;
        m_style = m_styler.paragraphStyle(info, base, prev, next, theme,
            m_plan ? &*m_plan : nullptr, m_plan && m_paragraph.location == m_plan->last);
        m_inlineStyled = isInlineStyled(info.leaf());
        m_styleUse = info.leaf().is<Leaf::Cell>() ? DisplayMaps::StyleUse::Single
                                                  : DisplayMaps::StyleUse::Shared;
    }

    void compareParagraphStyle()
    {
        TextRange styleRun;
        const auto stored = m_text.attribute(
            kParagraphStyleAttribute, m_paragraph.location, &styleRun, m_paragraph);
        m_keepsStyle = stored && *stored == m_style && styleRun == m_paragraph;
        if (!m_keepsStyle)
            noteWrite();
    }

    // The rewrites follow the text and lie apart: the last one starting at or before the
    // paragraph is the only one that may hold it. A whole restyle meets every code block.
    void findTokenRewrite(const std::vector<TokenRewrite>& tokens)
    {
        const auto after = std::upper_bound(tokens.begin(), tokens.end(), m_paragraph.location,
            [](int location, const TokenRewrite& r) { return location < r.whole.location; });
        if (after != tokens.begin() && std::prev(after)->whole.contains(m_paragraph.location))
            m_rewrite = &*std::prev(after);
    }

    // Runs outside the scope keep what the last restyle gave them, unless the paragraph changes
    // as a whole.
    void chooseRestyledRange(TextRange scope)
    {
        m_restyledRange = m_keepsStyle && !m_plan && !m_rewrite ? scope : m_paragraph;
        m_builtTo = m_restyledRange.location;
    }

    void findFootnotes()
    {
        if (m_inlineStyled && !m_plan)
            m_footnotes = footnoteTokens(m_restyledRange, m_paragraph, m_string);
    }

    // Measured only for text that has a wide character: the measure makes the font find its
    // fallbacks, a cost most code never needs.
    void measureWideText(const Leaf& leaf)
    {
        const bool codeOrRaw = leaf.is<Leaf::Code>() || leaf.is<Leaf::Raw>();
        if (codeOrRaw && !m_collapsed
            && holdsWide(m_string.sliced(m_restyledRange.location, m_restyledRange.length)))
            m_kern = m_styler.wideKern(m_appearance->font);
    }

    // The maps a run's attributes lead to, kept for runs of the same own entries in paragraphs of
    // the same look: the plain text between styled words, and most runs of a document.
    void enterDisplayMaps()
    {
        m_styler.m_displayMaps.enter({ m_appearance->font, m_appearance->color,
            m_plan ? AttributeValue(m_plan->mark) : AttributeValue(), m_kern, m_appearance->weight,
            m_appearance->strikethrough, m_inlineStyled, m_collapsed });
    }

    void restyleRuns()
    {
        m_text.enumerateAttributes(
            m_restyledRange, [this](const Attributes& attrs, TextRange run, bool&) {
                if (m_rewrite)
                    restyleByTokens(attrs, run);
                else
                    restyleRun(attrs, run, Source::Stored);
            });
    }

    // Whether the pass wrote anything; if so, the stored runs after the last changed piece
    // complete what it wrote.
    bool finishOutput()
    {
        if (!m_changed)
            return false;
        catchUp(m_restyledRange.end());
        return true;
    }

private:
    // The last map made for a run without a layer, which the paragraph's next runs often share.
    struct Unlayered
    {
        Attributes from;
        int variant = 0;
        Attributes updated;
    };

    void noteWrite()
    {
        ++m_styler.m_attributeWrites;
        m_changed = true;
    }

    // Asked for when the first piece changes.
    AttributeRunsBuilder& out()
    {
        if (!m_builder)
            m_builder = &m_output(m_restyledRange.location);
        return *m_builder;
    }

    // A run's own entries (its look) with the paragraph's style, shared with the runs of other
    // paragraphs of that look and style.
    Attributes styledLook(const Attributes& look)
    {
        return m_keepsStyle ? look : m_styler.m_displayMaps.styledLook(look, m_style, m_styleUse);
    }

    // The run's attributes with the paragraph's style, made only when a piece keeps its display
    // attributes: a changed piece makes its map once, from the stored one.
    Attributes withStyle(const Attributes& attrs)
    {
        if (m_keepsStyle)
            return attrs;
        if (attrs.hasLayer())
            return Attributes::layered(attrs.layer(), styledLook(attrs.ownEntries()));
        Attributes styled = attrs;
        styled.insert(kParagraphStyleAttribute, m_style);
        return m_styler.m_runMaps.shared(styled, attrs);
    }

    DisplayMaps::Made& madeFor(const Attributes& attrs, PieceKind kind)
    {
        const int variant = kind.variant();
        if (DisplayMaps::Made* found = m_styler.m_displayMaps.find(attrs, variant))
            return *found;
        const bool bare = std::none_of(managedKeys().begin(), managedKeys().end(),
            [&](const QString& key) { return attrs.contains(key); });
        Attributes desired = m_styler.desiredAttributes({}, attrs, m_inlineStyled, *m_appearance);
        const qreal size = m_appearance->font.pixelSize();
        if (kind.footnote == FootnoteStyle::Label) {
            desired.insert(
                kFontAttribute, m_styler.font(size, QFont::DemiBold, Pitch::Proportional));
            desired.insert(kForegroundColorAttribute, Palette::brand());
        } else if (kind.footnote == FootnoteStyle::Reference) {
            desired.insert(kFontAttribute,
                m_styler.font(kScriptScale * size, m_appearance->weight, Pitch::Proportional));
            desired.insert(kBaselineOffsetAttribute, kSuperscriptRise * size);
            desired.insert(kForegroundColorAttribute, Palette::brand());
        }
        if (m_plan) {
            desired.insert(kDiagramAttribute, m_plan->mark);
            if (m_collapsed)
                desired.insert(kForegroundColorAttribute, clearColor());
        }
        if (m_kern && kind.wide)
            desired.insert(kKernAttribute, double(*m_kern));
        return m_styler.m_displayMaps.add(
            attrs, variant, { attrs.ownEntries(), bare, std::move(desired), {} });
    }

    // The run's own entries with the display attributes it should have.
    static Attributes ownUpdated(const DisplayMaps::Made& entry)
    {
        Attributes updated = entry.own;
        if (!entry.bare) {
            for (const QString& key : managedKeys())
                updated.remove(key);
        }
        updated.insert(entry.desired);
        return updated;
    }

    Attributes updatedFor(DisplayMaps::Made& entry, const Attributes& attrs, int variant)
    {
        if (attrs.hasLayer()) {
            if (!entry.look)
                entry.look = m_styler.m_runMaps.shared(ownUpdated(entry));
            return Attributes::layered(attrs.layer(), styledLook(*entry.look));
        }
        if (!m_lastUnlayered || m_lastUnlayered->variant != variant
            || !m_lastUnlayered->from.isSharedWith(attrs)) {
            Attributes updated = ownUpdated(entry);
            if (!m_keepsStyle)
                updated.insert(kParagraphStyleAttribute, m_style);
            m_lastUnlayered
                = Unlayered { attrs, variant, m_styler.m_runMaps.shared(updated, attrs) };
        }
        return m_lastUnlayered->updated;
    }

    // A piece that keeps the stored attributes is left out until a later piece changes: an
    // unchanged paragraph builds nothing, a changed one takes the stored runs before it in one go.
    void catchUp(int to)
    {
        if (m_builtTo < to)
            out().append(m_text, { m_builtTo, to - m_builtTo });
        m_builtTo = std::max(m_builtTo, to);
    }

    void put(TextRange part, const Attributes& attributes)
    {
        if (part.isEmpty())
            return;
        catchUp(part.location);
        out().append(part.length, attributes);
        m_builtTo = part.end();
    }

    // The run as the code block's tokens want it, cut where the token changes.
    void restyleByTokens(const Attributes& attrs, TextRange run)
    {
        auto token = std::upper_bound(m_rewrite->runs.begin(), m_rewrite->runs.end(), run.location,
            [](int location, const TokenRun& r) { return location < r.range.location; });
        if (token != m_rewrite->runs.begin())
            --token;
        for (; token != m_rewrite->runs.end() && token->range.location < run.end(); ++token) {
            const TextRange part = token->range.intersection(run);
            if (part.isEmpty())
                continue;
            const auto stored = attrs.constFind(kTokenAttribute);
            const int storedValue
                = stored != attrs.cend() && stored->isInteger() ? int(stored->toInteger()) : 0;
            if (storedValue == token->value) {
                restyleRun(attrs, part, Source::Stored);
                continue;
            }
            noteWrite();
            restyleRun(m_styler.tokenized(attrs, token->value), part, Source::Tokenized);
        }
    }

    void restyleRun(const Attributes& attrs, TextRange run, Source source)
    {
        m_kept.reset();
        // Most paragraphs have neither footnotes nor wide text: the run is one piece.
        if (m_footnotes.empty() && !m_kern) {
            restylePiece(attrs, run, source, {});
            return;
        }
        for (const auto& [piece, footnote] : footnotePieces(run, attrs, m_footnotes)) {
            for (const auto& [segment, wide] : wideSegments(piece, m_string, m_kern.has_value()))
                restylePiece(attrs, segment, source, { footnote, wide });
        }
    }

    // One piece of a run, of one footnote style and width.
    void restylePiece(const Attributes& attrs, TextRange piece, Source source, PieceKind kind)
    {
        DisplayMaps::Made& maps = madeFor(attrs, kind);
        const QStringView pieceText = m_string.sliced(piece.location, piece.length);
        if (!maps.bare && !m_styler.differs(maps.desired, attrs, pieceText)) {
            if (m_keepsStyle && source == Source::Stored)
                return;
            if (!m_kept)
                m_kept = withStyle(attrs);
            put(piece, *m_kept);
            return;
        }
        const Attributes updated = updatedFor(maps, attrs, kind.variant());
        // The composition keeps what it has.
        const TextRange composed
            = m_marked ? piece.intersection(*m_marked) : TextRange { piece.end(), 0 };
        if (composed.isEmpty()) {
            put(piece, updated);
        } else {
            put({ piece.location, composed.location - piece.location }, updated);
            put(composed, withStyle(attrs));
            put({ composed.end(), piece.end() - composed.end() }, updated);
        }
        noteWrite();
    }

    BlockStyler& m_styler;
    const AttributedString& m_text;
    const QStringView m_string;
    const TextRange m_paragraph;
    const std::optional<TextRange> m_marked;
    const StyledOutput& m_output;

    // The paragraph's look.
    std::optional<DiagramPlan> m_plan;
    bool m_collapsed = false;
    std::optional<Appearance> m_appearance; // made in place: a default QFont costs a lookup
    AttributeValue m_style;
    DisplayMaps::StyleUse m_styleUse = DisplayMaps::StyleUse::Shared;
    bool m_inlineStyled = false;
    bool m_keepsStyle = false;
    const TokenRewrite* m_rewrite = nullptr;
    TextRange m_restyledRange;
    std::vector<FootnoteToken> m_footnotes;
    std::optional<qreal> m_kern;

    // The output so far.
    AttributeRunsBuilder* m_builder = nullptr;
    int m_builtTo = 0;
    bool m_changed = false;
    std::optional<Unlayered> m_lastUnlayered;
    std::optional<Attributes> m_kept; // the current run's stored attributes with the style
};

bool BlockStyler::applyDisplay(const AttributedString& text, TextRange paragraph, TextRange scope,
    const BlockInfo& info, const BlockInfo* prev, const BlockInfo* next,
    std::optional<TextRange> marked, const EditorTheme& theme,
    const std::vector<TokenRewrite>& tokens, const StyledOutput& output)
{
    DisplayPass pass(*this, text, paragraph, marked, output);
    pass.chooseLook(info, prev, next, theme);
    pass.compareParagraphStyle();
    pass.findTokenRewrite(tokens);
    pass.chooseRestyledRange(scope);
    pass.findFootnotes();
    pass.measureWideText(info.leaf());
    pass.enterDisplayMaps();
    pass.restyleRuns();
    return pass.finishOutput();
}

// A run with a layer keeps it and takes the token among its own entries: the code blocks of a
// document differ in their layers only, so their runs of a token share one own map, and the maps
// made for it serve every block.
Attributes BlockStyler::tokenized(const Attributes& attrs, int token)
{
    const bool keepsLayer = attrs.hasLayer() && !attrs.layer().contains(kTokenAttribute);
    const Attributes from = keepsLayer ? attrs.ownEntries() : attrs;
    const auto withLayer = [&](const Attributes& made) {
        return keepsLayer ? Attributes::layered(attrs.layer(), made) : made;
    };
    for (const TokenizedMap& made : m_tokenizedMaps) {
        if (made.token == token && made.from.isSharedWith(from))
            return withLayer(made.tokenized);
    }
    constexpr std::size_t kRemembered = 16;
    if (m_tokenizedMaps.size() == kRemembered)
        m_tokenizedMaps.pop_back();
    Attributes tokenized = from;
    if (token == 0)
        tokenized.remove(kTokenAttribute);
    else
        tokenized.insert(kTokenAttribute, token);
    m_tokenizedMaps.push_front({ from, token, std::move(tokenized) });
    return withLayer(m_tokenizedMaps.front().tokenized);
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
            font(kCodeScale * pt * scale, bold ? QFont::DemiBold : QFont::Normal, Pitch::Fixed));
        desired.insert(kForegroundColorAttribute, Palette::codeInlineText());
        desired.insert(kBackgroundColorAttribute, Palette::codeInlineBackground());
    } else {
        if (flags.testFlag(InlineStyleFlag::Bold) && base.weight < QFont::DemiBold)
            desired.insert(kFontAttribute, font(pt * scale, QFont::Bold, Pitch::Proportional));
        else if (script)
            desired.insert(
                kFontAttribute, font(kScriptScale * pt, base.weight, Pitch::Proportional));
        if (flags.testFlag(InlineStyleFlag::Highlight))
            desired.insert(kBackgroundColorAttribute, Palette::highlightBackground());
    }
    if (flags.testFlag(InlineStyleFlag::Kbd)) {
        desired.insert(kFontAttribute, font(kKbdScale * pt * scale, QFont::Medium, Pitch::Fixed));
        desired.insert(kForegroundColorAttribute, base.color);
        desired.insert(kBackgroundColorAttribute, Palette::kbdBackground());
    }
    if (flags.testFlag(InlineStyleFlag::Superscript))
        desired.insert(kBaselineOffsetAttribute, kSuperscriptRise * pt);
    else if (flags.testFlag(InlineStyleFlag::Subscript))
        desired.insert(kBaselineOffsetAttribute, kSubscriptDrop * pt);
    if (raw) {
        desired.insert(kFontAttribute, font(kCodeScale * pt, QFont::Normal, Pitch::Fixed));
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
