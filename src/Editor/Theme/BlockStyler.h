#pragma once

#include "BlockModel/AttributeKeys.h"
#include "BlockModel/BlockInfo.h"
#include "Editor/Theme/DiagramMark.h"
#include "Editor/Theme/DiagramRenderRequest.h"
#include "Editor/Theme/DisplayMaps.h"
#include "Platform/Text/AttributeLayers.h"
#include "Platform/Text/AttributeRun.h"
#include "Platform/Text/AttributedString.h"
#include "Platform/Text/ParagraphStyle.h"
#include "Platform/Text/TextAttributes.h"
#include "Platform/Text/TextRange.h"
#include "Platform/Text/TextTable.h"
#include "Platform/Text/TextTableBlock.h"

#include <QFont>
#include <QHash>
#include <QList>
#include <QMap>
#include <QRawFont>
#include <QString>
#include <QStringView>

#include <array>
#include <deque>
#include <functional>
#include <optional>
#include <unordered_set>
#include <vector>

namespace wendroft {

class AttributeRunsBuilder;
class TextStorage;
struct EditorTheme;

// Derives every display attribute of one editor's text from its block model: fonts, colours,
// underlines, baseline offsets, kerning, paragraph styles with text tables, code tokens
// ("md.token") and diagram marks ("md.diagram"). Display attributes are never read back as
// input, only compared so that nothing equal is written again. One per editor, main thread only.
//
// The editor controller sets the diagram state (dark, container width, expanded diagram) before
// every restyle, restyles the edited range inside the edit's storage batch, and calls reset()
// followed by a restyle of the whole text on loading and on a change of the theme.
class BlockStyler
{
public:
    // What the diagram renderer's cache holds for a request; the controller hands in
    // DiagramRenderer::cached. An empty function finds nothing.
    using DiagramCache
        = std::function<std::optional<DiagramRenderOutput>(const DiagramRenderRequest&)>;

    enum class Neighbors { Excluded, Included };
    // The system's general family, or its fixed-pitch one.
    enum class Pitch { Proportional, Fixed };

    // The styles the display attributes are made of: the attribute keys the styler owns.
    static const QList<QString>& managedKeys();

    explicit BlockStyler(DiagramCache cache = {});
    BlockStyler(const BlockStyler&) = delete;
    BlockStyler& operator=(const BlockStyler&) = delete;

    // Empties every cache (fonts, coverage, fallback fonts, kerning, tables and cells) and the
    // diagram bookkeeping; the diagram settings stay.
    void reset();

    // Recomputes the display attributes of the paragraphs that range touches, one more paragraph
    // on each side with Neighbors::Included, widened to whole diagram blocks; a code block it
    // touches is tokenised whole, and lines outside the range whose tokens changed are restyled
    // too. Writes only what differs, in one batch of the storage; characters inside marked (the
    // input method's composition) keep their display attributes.
    void restyle(TextStorage& storage, TextRange range, std::optional<TextRange> marked,
        Neighbors neighbors);

    // Every font the styler sets is made here, from the system's general or fixed-pitch family,
    // and cached. QFont carries whole pixels (one point is one pixel): sizes are rounded.
    QFont font(qreal size, QFont::Weight weight, Pitch pitch)
    {
        return madeFont(size, weight, pitch).font;
    }

    // Diagram settings, read by every restyle.
    void setExpandedDiagram(std::optional<int> group) { m_expandedDiagram = group; }
    std::optional<int> expandedDiagram() const { return m_expandedDiagram; }
    void setDark(bool dark) { m_isDark = dark; }
    bool isDark() const { return m_isDark; }
    void setContainerWidth(qreal width) { m_containerWidth = width; }
    qreal containerWidth() const { return m_containerWidth; }
    // At body size 16, scaled with it; the PDF export lowers it to fit its pages.
    void setMaxDiagramHeight(qreal height) { m_maxDiagramHeight = height; }
    qreal maxDiagramHeight() const { return m_maxDiagramHeight; }

    // The plan of the diagram block the paragraph belongs to, or none. Within one restyle pass
    // every paragraph of a block gets the same plan (and mark object).
    std::optional<DiagramPlan> diagramPlan(const AttributedString& text, TextRange paragraph,
        const BlockInfo& info, const EditorTheme& theme);
    // The requests still missing from the renderer's cache, by ascending diagram id; none are
    // left pending afterwards.
    QList<DiagramRenderRequest> takePendingRenders();
    bool hasPendingRenders() const { return !m_pendingRenders.isEmpty(); }
    // The whole code block, raw block or table around a paragraph (its paragraphs share the
    // leaf's kind, id and chain); the paragraph itself for any other leaf.
    static TextRange groupRange(
        const AttributedString& text, TextRange paragraph, const BlockInfo& info);

    // How many attribute edits restyles made so far: for tests and benchmarks.
    quint64 attributeWrites() const { return m_attributeWrites; }

private:
    struct FontKey
    {
        qreal size = 0;
        int weight = 0;
        Pitch pitch = Pitch::Proportional;
        friend bool operator==(const FontKey&, const FontKey&) = default;
    };
    struct FallbackFontKey
    {
        QString font; // QFont::key()
        char32_t scalar = 0;
        friend bool operator==(const FallbackFontKey&, const FallbackFontKey&) = default;
        friend size_t qHash(const FallbackFontKey& key, size_t seed = 0) noexcept
        {
            return qHashMulti(seed, key.font, key.scalar);
        }
    };
    // A cell's block and its paragraph style, which is its own as the block is: kept with the
    // cell rather than among the shared styles, and found by row and column.
    struct CellEntry
    {
        TextTableBlockPtr block;
        ParagraphStylePtr style;
    };
    struct TableEntry
    {
        TextTablePtr table;
        std::vector<std::vector<CellEntry>> rows;
    };
    // The base look of a paragraph.
    struct Appearance
    {
        QFont font;
        QFont::Weight weight = QFont::Normal;
        AttributeValue color;
        bool strikethrough = false;
        qreal lineHeight = 0; // the font's default
    };
    struct MadeFont
    {
        QFont font;
        qreal lineHeight = 0;
    };
    enum class FootnoteStyle { Reference, Label };
    struct FootnoteToken
    {
        TextRange range;
        FootnoteStyle style = FootnoteStyle::Reference;
    };
    struct Listed
    {
        TextRange range;
        BlockInfoPtr info;
    };
    // A code block's tokens as they should be stored: runs covering whole, 0 for no token.
    struct TokenRun
    {
        TextRange range;
        int value = 0;
    };
    struct TokenRewrite
    {
        TextRange whole;
        std::vector<TokenRun> runs;
    };

    // The restyle cycle and the display pass (BlockStylerRestyle.cpp).
    BlockInfoPtr normalize(TextStorage& storage, TextRange paragraph);
    // The part of a paragraph an edit of asked may change the display of: in a long paragraph
    // the words it touches (a footnote reference is one word), elsewhere the whole paragraph.
    static TextRange displayScope(
        const AttributedString& text, TextRange paragraph, TextRange asked);
    // Where a restyled stretch goes: the builder that takes the runs from location on.
    using StyledOutput = std::function<AttributeRunsBuilder&(int location)>;
    // applyDisplay's steps over one paragraph and what they share.
    class DisplayPass;
    // Writes the scope of the paragraph as it should be stored to output, when that differs from
    // what is stored, and tells whether it did; the whole paragraph instead when its paragraph
    // style changes, it is part of a diagram or its code is tokenised.
    bool applyDisplay(const AttributedString& text, TextRange paragraph, TextRange scope,
        const BlockInfo& info, const BlockInfo* prev, const BlockInfo* next,
        std::optional<TextRange> marked, const EditorTheme& theme,
        const std::vector<TokenRewrite>& tokens, const StyledOutput& output);
    // The display attributes attrs should have, added to start.
    Attributes desiredAttributes(
        Attributes start, const Attributes& attrs, bool inlineStyled, const Appearance& base);
    bool differs(const Attributes& desired, const Attributes& stored, QStringView run);
    bool fontMatches(const QFont& stored, const QFont& wanted, QStringView run);
    const QRawFont& coverage(const QFont& font);
    QString fallbackFamily(const QFont& font, char32_t scalar);

    // Paragraph styles and tables (BlockStylerParagraphs.cpp).
    Appearance baseAppearance(const BlockInfo& info, const EditorTheme& theme);
    Appearance madeAppearance(const BlockInfo& info, const EditorTheme& theme);
    const MadeFont& madeFont(qreal size, QFont::Weight weight, Pitch pitch);
    Appearance fontAppearance(
        qreal size, QFont::Weight weight, Pitch pitch, const AttributeValue& color);
    ParagraphStylePtr paragraphStyle(const BlockInfo& info, const Appearance& base,
        const BlockInfo* prev, const BlockInfo* next, const EditorTheme& theme,
        const DiagramPlan* diagram, bool isLastDiagramLine);
    CellEntry& cellEntry(const Leaf::Cell& cell, const EditorTheme& theme);
    TextTableCellLookPtr cellLook(bool firstRow, bool firstColumn, const EditorTheme& theme);
    TextTableCellLookPtr madeCellLook(bool firstRow, bool firstColumn, const EditorTheme& theme);

    // Code tokens, footnotes and wide text (BlockStylerCode.cpp).
    std::vector<TokenRewrite> highlightCodeBlocks(
        const AttributedString& text, const std::vector<Listed>& paragraphs);
    static TextRange wholeCodeBlock(const AttributedString& text, TextRange around, int id);
    static TokenRewrite tokenRuns(const AttributedString& text, TextRange whole, QStringView info);
    static std::vector<TextRange> changedTokenRanges(
        const AttributedString& text, const TokenRewrite& rewrite);
    // The footnote tokens inside scope, a part of paragraph that splits none.
    static std::vector<FootnoteToken> footnoteTokens(
        TextRange scope, TextRange paragraph, QStringView text);
    static std::vector<std::pair<TextRange, std::optional<FootnoteStyle>>> footnotePieces(
        TextRange run, const Attributes& attrs, const std::vector<FootnoteToken>& tokens);
    static std::vector<std::pair<TextRange, bool>> wideSegments(
        TextRange range, QStringView text, bool enabled);
    static bool holdsWide(QStringView text);
    std::optional<qreal> wideKern(const QFont& font);

    // Caches, emptied by reset().
    QHash<int, TableEntry> m_tables; // by the table's id
    // The base look of a table's header cells and of its other cells: a wide table's thousands of
    // cells take one of the two, found once for the containers they stand in.
    struct CellAppearance
    {
        QList<Container> chain;
        qreal bodySize = 0;
        Appearance appearance;
    };
    std::array<std::optional<CellAppearance>, 2> m_cellAppearances;
    std::vector<TextTableCellLookPtr> m_cellLooks; // a handful, told apart by value
    // The look of each kind of corner (first row, first column), once found.
    std::array<TextTableCellLookPtr, 4> m_cornerLooks;
    // A dozen or so, found by a walk; a deque, so that each stays where it was made.
    std::deque<std::pair<FontKey, MadeFont>> m_fontCache;
    QHash<QString, QRawFont> m_coverageCache; // by QFont::key()
    QHash<FallbackFontKey, QString> m_fallbackFontCache; // family names
    QHash<int, qreal> m_wideKernCache; // by pixel size
    // One object per distinct paragraph style: paragraphs of a kind share theirs.
    struct StyleHash
    {
        std::size_t operator()(const ParagraphStylePtr& style) const { return style->hash(); }
    };
    struct StyleEqual
    {
        bool operator()(const ParagraphStylePtr& a, const ParagraphStylePtr& b) const
        {
            return *a == *b;
        }
    };
    std::unordered_set<ParagraphStylePtr, StyleHash, StyleEqual> m_paragraphStyles;
    std::shared_ptr<ParagraphStyle> m_styleDraft; // the next style, until it is one not yet held
    // The styled maps of a paragraph's runs share the paragraph's keys, and runs of a look share
    // the rest.
    AttributeLayers m_runMaps { { kBlockAttribute, kOriginAttribute } };
    DisplayMaps m_displayMaps;
    // A code run's own entries (its whole map when it has no layer) with a token of the
    // highlighter's: the code blocks' lines share a few maps and a few tokens, so the last pairs
    // made serve most runs.
    struct TokenizedMap
    {
        Attributes from;
        int token = 0;
        Attributes tokenized;
    };
    std::deque<TokenizedMap> m_tokenizedMaps;
    Attributes tokenized(const Attributes& attrs, int token);

    // Diagram state (DiagramPlanning.cpp).
    std::optional<int> m_expandedDiagram;
    bool m_isDark = false;
    qreal m_containerWidth = 760;
    qreal m_maxDiagramHeight = 1200;
    QMap<int, DiagramRenderRequest> m_pendingRenders; // ordered by group id
    QHash<int, DiagramRenderRequest> m_lastShown;
    QHash<int, DiagramPlan> m_diagramPlans;
    DiagramCache m_diagramCache;

    quint64 m_attributeWrites = 0;
};

// Ranges of range outside other, in order: none when other covers it.
std::vector<TextRange> subtract(TextRange range, std::optional<TextRange> other);

} // namespace wendroft
