#pragma once

#include "BlockModel/Container.h"
#include "BlockModel/InlineStyle.h"
#include "BlockModel/Leaf.h"
#include "Markdown/FenceScan.h"
#include "Markdown/InlineMath.h"
#include "Markdown/MarkdownImporter.h"
#include "Platform/Markdown/MarkdownArena.h"
#include "Platform/Markdown/MarkdownNode.h"
#include "Platform/Text/AttributeLayers.h"
#include "Platform/Text/AttributedStringBuilder.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace wendroft {

class BlockInfo;

// One import of one text: the steps of MarkdownImporter and the state they share (the lines of
// the segment being parsed, its formulas, the definitions shared by all segments).
class MarkdownImport
{
public:
    explicit MarkdownImport(std::optional<QUrl> baseURL);

    MarkdownImporter::Result importDocument(const QString& text);

private:
    // A paragraph's text without its line feed, which follows it, as a stretch of the content,
    // and its block. The paragraphs are built one after another into one text, so that none takes
    // allocations of its own; the assembly adds the block and the origin to each run.
    struct Paragraph
    {
        int start = 0;
        int length = 0;
        std::shared_ptr<const BlockInfo> block;
    };
    using Paragraphs = QList<Paragraph>;

    // One top-level block: inclusive 0-based document lines and its paragraphs.
    struct Unit
    {
        int startLine = 0;
        int endLine = 0;
        Paragraphs paragraphs;
    };

    // In line order, units of one first line as they came.
    static void sortByLine(QList<Unit>& units);

    enum class SegmentKind { Raw, Markdown, Footnote };
    // Inclusive 0-based document lines; rawKind only for raw segments.
    struct Segment
    {
        SegmentKind kind = SegmentKind::Markdown;
        RawKind rawKind = RawKind::Other;
        int start = 0;
        int end = 0;
    };

    // The style and enclosing link in force while inline nodes are converted.
    struct InlineContext
    {
        InlineStyle style;
        std::optional<QString> link;
        std::optional<QString> linkTitle;
    };

    struct Placeholder
    {
        qsizetype index = 0; // into m_formulas
        qsizetype next = 0; // the position after it
    };

    // Document level.
    // Also notes each line's fences as read from its segment's first line, for parseSlice.
    QList<Segment> splitSegments(const QStringList& lines);
    static std::optional<int> mathBlockEnd(const QStringList& lines, int from);
    QList<Unit> parseFootnoteDefinition(const QStringList& lines, int start, int end);
    // The paragraph of a definition's marker and text, when the text is plain words.
    std::optional<Paragraph> plainParagraph(QStringView marker, QStringView text);
    // Puts the definition's marker in place of the placeholder at `at` in the part's text, which
    // takes the placeholder's attributes; the paragraphs after it move along.
    void putBackMarker(Paragraphs& paragraphs, int at, const QString& marker);
    // The first definition of each label, shared by every part parsed on its own.
    struct SharedDefinitions
    {
        QStringList lines;
        QHash<QString, int> firstLine; // by label, the 0-based document line
    };
    // Reads the fences as one scan from the first line would: as splitSegments noted them, as far
    // as its scan went without a break.
    SharedDefinitions referenceDefinitions(const QStringList& lines) const;
    // The parser keeps the first definition of a label: a later one among the part's own lines
    // would win over the shared first one, so its label is made one nothing refers to. `code`
    // tells which of the lines are fenced code.
    void hideLaterDefinitions(
        QString& text, const QStringList& read, const std::vector<bool>& code, int start) const;

    // Sets each paragraph's block and origin as each part of the document is parsed. The parts
    // are built one after another into the content, each paragraph followed by its line feed:
    // where the units' paragraphs follow one another there, their runs take the block and origin
    // in place and no character is copied. Otherwise (a footnote's later blocks left out, lines no
    // block took, a paragraph edited) what follows the paragraphs put so far is taken out and put
    // back paragraph by paragraph. Units come in line order, part by part; a unit that overlaps
    // the one before merges with it into raw lines.
    class Assembly
    {
    public:
        Assembly(
            const QString& document, const QStringList& lines, AttributedStringBuilder& content);

        // The units of the part built last into the content.
        void add(QList<Unit> units);
        AttributedString finished(SourceMeta& meta);

    private:
        void reserveFor(int lastLine);
        void putReady(std::span<const Unit> units);
        // How many of the units stand one after another from the end of those put, each
        // paragraph followed by its line feed; end gets where the last of them ends.
        qsizetype unitsInPlace(std::span<const Unit> units, int& end) const;
        void putInPlace(std::span<const Unit> units, int end);
        void putCopied(std::span<const Unit> units);
        // The origin of the next unit put, which it makes the last one put.
        AttributeValue nextOrigin(const Unit& unit);
        // The layer of a paragraph's block and the unit's origin, made anew when the block changes.
        const Attributes& layerFor(const Paragraph& paragraph);
        // text holds the paragraphs of the content from offset on.
        void put(const Unit& unit, const AttributedString& text, int offset);
        void putRuns(const AttributedString& text, const Paragraph& paragraph, int offset,
            const Attributes& added);
        const Attributes& merged(const Attributes& attributes, const Attributes& added);
        // The look made for the very same map of a run, or null.
        const Attributes* knownLook(const Attributes& attributes) const;
        void rememberLook(const Attributes& attributes, const Attributes& look);
        // The offset of the line's first character; asked for lines in ascending order.
        qsizetype lineStart(int line);

        const QString& m_document;
        const QStringList& m_lines;
        AttributedStringBuilder& m_content;
        int m_putEnd = 0; // where the paragraphs put so far end in the content
        std::optional<Unit> m_pending; // the last unit, which the next one may still overlap
        int m_put = 0;
        int m_previousEnd = -1;
        qsizetype m_reserved = 0;
        qsizetype m_reservedRuns = 0;
        int m_offsetLine = 0;
        qsizetype m_offset = 0;
        std::vector<AttributeValue> m_origins; // of the units put in place at once
        // Where the last paragraph copied from a text's runs began: the run and its offset.
        const QList<AttributeRun>* m_runs = nullptr;
        qsizetype m_run = 0;
        qsizetype m_runStart = 0;
        QList<std::pair<Attributes, Attributes>> m_merged; // run's own map, merged with added
        std::vector<std::pair<Attributes, Attributes>> m_looks; // run's own map, its look alone
        std::size_t m_nextLook = 0; // the one to replace when all are taken
        Attributes m_paragraphKeys; // the block and origin of the paragraph being put
        // Their values, written in place: the map's own entries, which no other map shares.
        AttributeValue* m_blockValue = nullptr;
        AttributeValue* m_originValue = nullptr;
        Attributes m_layer; // their layer, shared by the runs of the paragraphs of one block
        const BlockInfo* m_layerBlock = nullptr;
        // A paragraph's block and origin sit in one layer its runs share; runs of a look share it.
        AttributeLayers m_maps;
        std::vector<QChar> m_line; // a paragraph's last run and its line feed
    };

    // A long segment, parsed a piece of whole top-level blocks at a time, so that the parser's
    // tree holds one piece and not the whole segment.
    bool isLong(const QStringList& lines, const Segment& segment) const;
    // Whether the text holds a character of the placeholders that stand for formulas.
    static bool holdsPlaceholder(QStringView text);
    void parsePieces(const QStringList& lines, int start, Assembly& into);
    // One segment. With resume, the lines may cut their last top-level block short: it is left
    // out and resume gets its first line, or 0 when no block can be kept (the lines hold one
    // block only, or their end may still change how the blocks before it read).
    // Fences::Noted: the lines are a whole segment whose fences splitSegments noted.
    enum class Fences { Scan, Noted };
    // parseSlice's steps and what they share.
    class SliceParse;
    QList<Unit> parseSlice(
        const QStringList& lines, int start, int* resume = nullptr, Fences fences = Fences::Scan);
    // The lines joined for the parser, formulas cut out; `read` are their parsedLines() and
    // `code` tells which of them are fenced code.
    QString extractInlineMath(
        const QStringList& lines, const QStringList& read, const std::vector<bool>& code);
    int paragraphContentStart(const QStringList& lines, int first, int last) const;
    int headingEnd(const QStringList& lines, int first, int reported) const;
    static QStringView containerBody(QStringView line);
    static QStringView afterListMarker(QStringView text);
    static bool hasNestedDefinition(const QStringList& lines, int first, int last);
    static const QRegularExpression& definitionLine();
    int cutTrailingDefinitions(const QStringList& lines, int first, int last) const;

    // Blocks.
    void emitBlock(MarkdownNode node, const QList<Container>& chain, Paragraphs& into);
    void emitQuote(MarkdownNode quote, const QList<Container>& chain, Paragraphs& into);
    void emitList(const QList<MarkdownNode>& items, bool ordered, int start,
        const QList<Container>& chain, Paragraphs& into);
    void emitTable(MarkdownNode table, const QList<Container>& chain, Paragraphs& into);
    void emitCode(MarkdownNode code, const QList<Container>& chain, Paragraphs& into);
    Paragraph textParagraph(
        MarkdownNode firstInline, const Leaf& leaf, const QList<Container>& chain);
    Paragraph dividerParagraph(const QList<Container>& chain);
    Paragraph emptyParagraph(const Leaf& leaf, const QList<Container>& chain);
    // The block of a paragraph, shared with the one before when equal: top-level paragraphs,
    // headings and the paragraphs of one item repeat through a document.
    std::shared_ptr<const BlockInfo> blockFor(const Leaf& leaf, const QList<Container>& chain);
    static std::optional<CalloutKind> calloutKind(const QString& text);
    std::optional<QChar> markerCharacter(MarkdownNode item, bool ordered) const;
    bool isChecked(MarkdownNode item, bool reported) const;
    std::optional<bool> boxOnItemLine(MarkdownNode item) const;
    std::optional<QStringList> containedMath(
        MarkdownNode paragraph, const QList<Container>& chain) const;
    void removeBox(Paragraphs& paragraphs, qsizetype at);
    bool isLoose(const QList<MarkdownNode>& items) const;
    // The last document line of the node's content, 1-based as its range.
    int lastLine(MarkdownNode node, const SourceRange& range) const;

    // Inline content.
    // Converts first and its following siblings.
    void buildInline(MarkdownNode first, InlineContext context, AttributedStringBuilder& into);
    Attributes attributes(const InlineContext& context);
    void appendText(
        const QString& text, const Attributes& attributes, AttributedStringBuilder& into) const;
    // A text node's literal. Most are ASCII: those go through one reused string instead of a
    // decoded copy of their own.
    void appendLiteral(
        MarkdownNode text, const Attributes& attributes, AttributedStringBuilder& into);
    // The style tags among first and its siblings that become styles: bare opening and closing
    // tags that pair up around something. Every other tag stays raw HTML, so that nothing the
    // author wrote is lost or rebalanced when the block is written again.
    QSet<cmark_node*> styleTagPairs(MarkdownNode first) const;
    void handleInlineHtml(const QString& html, bool pairedStyle, InlineContext& context,
        AttributedStringBuilder& into);
    // The first character of first and its following siblings, as a soft break sees it.
    static std::optional<char32_t> firstCharacter(MarkdownNode first);
    // The passes over the paragraph that stands in built from start on.
    static void applyHighlightMarkers(AttributedStringBuilder& built, int start);
    static void applyEmojiShortcodes(AttributedStringBuilder& built, int start);

    // Shared by every step.
    // The lines as the parser reads them, for the line scans: the carriage return of a CRLF
    // ending is the line's ending and one inside a line reads as a space. The rest stay shared,
    // and all of them when the document has no carriage return.
    QStringList parsedLines(const QStringList& lines) const;
    // The line as a paragraph's text: whatever would end the paragraph inside it is a space.
    static void appendVerbatim(QStringView line, AttributedStringBuilder& into);
    // The line feed after a paragraph's text, in a run of its own that the assembly gives the
    // paragraph's block and origin: neighbouring line feeds take different maps, so that no run
    // spans two paragraphs.
    static void endParagraph(AttributedStringBuilder& into);
    static Paragraphs rawParagraphs(const QStringList& lines, RawKind kind,
        const QList<Container>& chain, AttributedStringBuilder& into);
    Paragraphs rawParagraphs(const QStringList& lines, RawKind kind, const QList<Container>& chain)
    {
        return rawParagraphs(lines, kind, chain, m_content);
    }
    // Edits the paragraph at `at` in the part's text: the text from it on is taken out, and it
    // is put back edited, with the paragraphs after it in the list as they were. Whatever else
    // stood after it in the part's text is left out.
    void editParagraph(
        Paragraphs& paragraphs, qsizetype at, const std::function<void(AttributedString&)>& edit);
    // The placeholder standing at (UTF-16; placeholders hold only BMP characters).
    std::optional<Placeholder> placeholder(QStringView text, qsizetype at) const;
    QString restore(const QString& text) const;

    std::optional<QUrl> m_baseURL;
    bool m_hasReturns = true; // whether the document holds a carriage return
    bool m_hasPlaceholders = true; // whether it holds a placeholder character
    // The text of the paragraphs: those put, then those of the part being parsed.
    AttributedStringBuilder m_content;
    int m_paragraphStart = 0; // in m_content, of the paragraph whose inlines are being built
    QStringList m_segmentLines;
    QList<InlineMath::Formula> m_formulas;
    SharedDefinitions m_sharedDefinitions;
    std::shared_ptr<const BlockInfo> m_lastBlock;
    Paragraphs m_emitted; // the paragraphs of the block being converted
    // By document line: whether it is fenced code, and whether a fence is open after it.
    struct LineFence
    {
        bool code = false;
        bool openAfter = false;
    };
    std::vector<LineFence> m_lineFences;
    // The first lines, whose notes are those of one scan from the first line, and that scan after
    // them.
    struct UnbrokenFences
    {
        int lines = 0;
        FenceScan after;
    };
    UnbrokenFences m_unbrokenFences;
    QString m_decoded;
    std::vector<std::pair<int, Attributes>> m_styles; // a style's map outside links
    QByteArray m_lineBytes;
    // Each part's tree, given back at once before the next part is parsed.
    MarkdownArena m_arena;
};

} // namespace wendroft
