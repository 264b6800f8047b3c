// The document level of the import: the line pre-pass that cuts out front matter, display math
// and footnote definitions, the definitions shared by all segments, overlapping units, and the
// assembly of the units with their origins, gaps and trailer.
#include "Markdown/MarkdownImporterInternal.h"

#include "BlockModel/AttributeKeys.h"
#include "BlockModel/BlockInfo.h"
#include "BlockModel/BlockOrigin.h"
#include "Markdown/FenceScan.h"
#include "Markdown/Footnote.h"
#include "Markdown/FrontMatter.h"
#include "Markdown/LineText.h"
#include "Platform/Text/TextAttachment.h"

#include <algorithm>
#include <vector>

namespace wendroft {

namespace {

constexpr double kProjectionRoom = 1.1;

constexpr int kMathBlockSearchLines = 100;
constexpr int kMathFormulaSearchLines = 80;
// Stands for a footnote marker while its definition is parsed, so the parser cannot take the
// marker for a link reference definition.
constexpr QChar kFootnoteMarkerPlaceholder = QChar(0xE002);

bool isReferenceDefinition(QStringView line)
{
    if (line.isEmpty() || (line[0] != u'[' && line[0] != u' '))
        return false;
    qsizetype i = 0;
    while (i < line.size() && line[i] == u' ')
        ++i;
    if (i > 3 || i >= line.size() || line[i] != u'[')
        return false;
    if (i + 1 < line.size() && line[i + 1] == u'^')
        return false;
    const qsizetype close = line.indexOf(u']', i + 1);
    if (close < 0 || close == i + 1 || line.sliced(i + 1, close - i - 1).contains(u'['))
        return false;
    if (close + 1 >= line.size() || line[close + 1] != u':')
        return false;
    return !isBlank(line.sliced(close + 2));
}

// The label of a reference definition line, as the parser compares labels.
QString definitionLabel(QStringView line)
{
    const qsizetype open = line.indexOf(u'[');
    return line.sliced(open + 1, line.indexOf(u']', open) - open - 1)
        .toString()
        .simplified()
        .toCaseFolded();
}

// The text's lines as views of it, without a copy and an allocation each: they hold while the
// text lives, so whatever outlives the import copies their characters.
QStringList documentLines(const QString& text)
{
    // The line feeds are found first, in one pass: a long document's list would otherwise be
    // moved at each growth.
    std::vector<qsizetype> ends;
    for (qsizetype end = text.indexOf(u'\n'); end >= 0; end = text.indexOf(u'\n', end + 1))
        ends.push_back(end);
    ends.push_back(text.size());
    QStringList lines;
    lines.reserve(qsizetype(ends.size()));
    qsizetype start = 0;
    for (const qsizetype end : ends) {
        lines.append(QString::fromRawData(text.constData() + start, end - start));
        start = end + 1;
    }
    return lines;
}

// Most blocks stand one line feed or one empty line after the block before them: those gaps
// share one string each instead of taking an allocation per block.
QString sharedGap(QStringView gap)
{
    static const QString lineFeed = QStringLiteral("\n");
    static const QString emptyLine = QStringLiteral("\n\n");
    if (gap == emptyLine)
        return emptyLine;
    if (gap == lineFeed)
        return lineFeed;
    return gap.isEmpty() ? QString() : gap.toString();
}

} // namespace

MarkdownImporter::Result MarkdownImport::importDocument(const QString& text)
{
    m_hasReturns = text.contains(u'\r');
    m_hasPlaceholders = holdsPlaceholder(text);
    const QStringList lines = documentLines(text);
    const QStringList read = parsedLines(lines);
    const QList<Segment> segments = splitSegments(read);

    const auto parsed = std::count_if(segments.begin(), segments.end(),
        [](const Segment& s) { return s.kind != SegmentKind::Raw; });
    const bool pieces = std::any_of(
        segments.begin(), segments.end(), [&](const Segment& s) { return isLong(lines, s); });
    m_sharedDefinitions = parsed >= 2 || pieces ? referenceDefinitions(read) : SharedDefinitions();

    Assembly assembly(text, lines, m_content);
    for (const Segment& segment : segments) {
        switch (segment.kind) {
        case SegmentKind::Markdown: {
            const QStringList slice = lines.mid(segment.start, segment.end - segment.start + 1);
            if (isLong(lines, segment))
                parsePieces(slice, segment.start, assembly);
            else
                assembly.add(parseSlice(slice, segment.start, nullptr, Fences::Noted));
            break;
        }
        case SegmentKind::Footnote:
            assembly.add(parseFootnoteDefinition(lines, segment.start, segment.end));
            break;
        case SegmentKind::Raw:
            assembly.add({ { segment.start, segment.end,
                rawParagraphs(lines.mid(segment.start, segment.end - segment.start + 1),
                    segment.rawKind, {}) } });
            break;
        }
    }
    m_sharedDefinitions = {};
    m_lineFences = {};
    m_unbrokenFences = {};

    MarkdownImporter::Result result;
    result.content = assembly.finished(result.meta);
    if (result.meta.lastIndex < 0)
        result.meta.trailer = text;
    return result;
}

MarkdownImporter::MarkdownImporter(std::optional<QUrl> baseURL)
    : m_baseURL(std::move(baseURL))
{ }

MarkdownImporter::Result MarkdownImporter::importDocument(const QString& text)
{
    return MarkdownImport(m_baseURL).importDocument(text);
}

QList<AttributedString> MarkdownImporter::importFragment(const QString& text)
{
    QString normalized = text;
    normalized.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    normalized.replace(u'\r', u'\n');
    const AttributedString content = importDocument(normalized).content;

    QList<AttributedString> paragraphs;
    const QString& string = content.string();
    int start = 0;
    while (start < content.length()) {
        const qsizetype newline = string.indexOf(u'\n', start);
        const int end = newline < 0 ? content.length() : int(newline) + 1;
        AttributedString paragraph = content.attributedSubstring({ start, end - start });
        paragraph.removeAttribute(kOriginAttribute, { 0, paragraph.length() });
        paragraphs.append(paragraph);
        start = end;
    }
    return paragraphs;
}

QList<MarkdownImport::Segment> MarkdownImport::splitSegments(const QStringList& lines)
{
    m_lineFences.assign(std::size_t(lines.size()), {});
    m_unbrokenFences = {};
    QList<Segment> segments;
    int i = 0;
    if (const std::optional<qsizetype> end = frontMatterEnd(lines)) {
        segments.append({ SegmentKind::Raw, RawKind::FrontMatter, 0, int(*end) });
        i = int(*end) + 1;
    }
    bool unbroken = i == 0; // whether the lines so far were read in one scan from the first
    const auto breakScan = [&](const FenceScan& scan) {
        if (unbroken)
            m_unbrokenFences = { i + 1, scan };
        unbroken = false;
    };

    int pending = -1; // first line of the Markdown run not yet cut
    const auto closePending = [&](int before) {
        if (pending >= 0 && pending < before)
            segments.append({ SegmentKind::Markdown, RawKind::Other, pending, before - 1 });
        pending = -1;
    };
    FenceScan fences;
    const int count = int(lines.size());
    while (i < count) {
        const QString& line = lines[i];
        const bool code = fences.inCode(line);
        m_lineFences[std::size_t(i)] = { code, fences.isOpen() };
        if (!code) {
            if (const std::optional<int> end = Footnote::definitionEnd(lines, i)) {
                breakScan(fences);
                closePending(i);
                segments.append({ SegmentKind::Footnote, RawKind::Other, i, *end });
                i = *end + 1;
                fences = FenceScan(); // the next segment is parsed on its own
                continue;
            }
        }
        if (!code && line.startsWith(u"$$")) {
            if (const std::optional<int> end = mathBlockEnd(lines, i)) {
                breakScan(fences);
                closePending(i);
                segments.append({ SegmentKind::Raw, RawKind::Math, i, *end });
                i = *end + 1;
                fences = FenceScan();
                continue;
            }
        }
        if (pending < 0)
            pending = i;
        ++i;
    }
    closePending(count);
    if (unbroken)
        m_unbrokenFences = { count, fences };
    return segments;
}

std::optional<int> MarkdownImport::mathBlockEnd(const QStringList& lines, int from)
{
    const QStringView trimmed = trimmedLine(lines[from]);
    const QStringView rest = trimmed.sliced(std::min<qsizetype>(2, trimmed.size()));
    const int count = int(lines.size());
    if (rest.isEmpty()) {
        for (int i = from + 1; i <= from + kMathBlockSearchLines && i < count; ++i) {
            if (trimmedLine(lines[i]) == u"$$")
                return i;
        }
        return std::nullopt;
    }
    const qsizetype close = rest.indexOf(QStringLiteral("$$"));
    if (close < 0) {
        for (int i = from + 1; i <= from + kMathFormulaSearchLines && i < count; ++i) {
            if (isBlank(lines[i]))
                return std::nullopt;
            if (trimmedLine(lines[i]).endsWith(QStringLiteral("$$")))
                return i;
        }
        return std::nullopt;
    }
    if (!isBlank(rest.first(close)) && isBlank(rest.sliced(close + 2)))
        return from;
    return std::nullopt;
}

QList<MarkdownImport::Unit> MarkdownImport::parseFootnoteDefinition(
    const QStringList& lines, int start, int end)
{
    const QString& first = lines[start];
    // Found as the line pre-pass found it; the positions hold in the line as written too.
    const std::optional<Footnote::Definition> definition
        = Footnote::definition(m_hasReturns ? parsedLines({ first }).first() : first);
    if (first.contains(kFootnoteMarkerPlaceholder) || !definition)
        return parseSlice(lines.mid(start, end - start + 1), start);

    const QStringView markerText
        = QStringView(first).sliced(definition->marker.location, definition->marker.length);
    if (start == end) {
        if (std::optional<Paragraph> paragraph
            = plainParagraph(markerText, QStringView(first).sliced(definition->marker.end())))
            return { { start, end, { std::move(*paragraph) } } };
    }
    const QString marker = markerText.toString();
    QStringList segment = lines.mid(start, end - start + 1);
    segment[0] = kFootnoteMarkerPlaceholder + first.mid(definition->marker.end());
    QList<Unit> units = parseSlice(segment, start);
    sortByLine(units);
    // The blocks after the first are the footnote's indented content. The text has no
    // footnote container to hold them: as blocks of their own they would leave the footnote
    // when written, or join the blocks below it. They stay as written.
    const int rest = units.size() > 1 ? units.first().endLine + 1 : end + 1;
    units.resize(std::min<qsizetype>(units.size(), 1));
    if (!units.isEmpty() && !units.first().paragraphs.isEmpty()) {
        const Paragraph& paragraph = units.first().paragraphs.first();
        const qsizetype at = QStringView(m_content.string())
                                 .sliced(paragraph.start, paragraph.length)
                                 .indexOf(kFootnoteMarkerPlaceholder);
        if (at >= 0)
            putBackMarker(units.first().paragraphs, paragraph.start + int(at), marker);
    }
    if (rest <= end)
        units.append(
            { rest, end, rawParagraphs(lines.mid(rest, end - rest + 1), RawKind::Other, {}) });
    return units;
}

// A one-line definition of plain words: the parser would read its text, the marker standing in
// front, as one paragraph of unstyled text and nothing else, so none is started for it. Words,
// spaces and punctuation that means nothing inline qualify; no space at the end, which the
// parser would drop.
std::optional<MarkdownImport::Paragraph> MarkdownImport::plainParagraph(
    QStringView marker, QStringView text)
{
    const auto plain = [](QChar c) {
        const char16_t u = c.unicode();
        return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9')
            || QStringView(u" .,;?'\"()-/+%#@").contains(c);
    };
    if (!std::all_of(text.begin(), text.end(), plain) || text.endsWith(u' '))
        return std::nullopt;
    const int start = m_content.length();
    m_content.append(marker, {});
    m_content.append(text, {});
    const int length = m_content.length() - start;
    endParagraph(m_content);
    return Paragraph { start, length, blockFor(Leaf::Paragraph {}, {}) };
}

// The marker takes the placeholder's place and attributes in the part's text.
void MarkdownImport::putBackMarker(Paragraphs& paragraphs, int at, const QString& marker)
{
    m_content.replace(at, 1, marker);
    const int shift = int(marker.size()) - 1;
    for (Paragraph& paragraph : paragraphs) {
        if (paragraph.start > at)
            paragraph.start += shift;
        else if (paragraph.start + paragraph.length > at)
            paragraph.length += shift;
    }
}

// The parser keeps the first definition of a label, so only the first of each is shared.
MarkdownImport::SharedDefinitions MarkdownImport::referenceDefinitions(
    const QStringList& lines) const
{
    SharedDefinitions shared;
    // Most documents have none: the fences, which only rule some out, need no reading then.
    if (std::none_of(lines.begin(), lines.end(), isReferenceDefinition))
        return shared;
    // The lines the segments' scan read in one go are known; the scan goes on after them.
    FenceScan fences = m_unbrokenFences.after;
    for (int i = 0; i < lines.size(); ++i) {
        const QString& line = lines[i];
        const bool code
            = i < m_unbrokenFences.lines ? m_lineFences[std::size_t(i)].code : fences.inCode(line);
        if (code || !isReferenceDefinition(line))
            continue;
        const QString label = definitionLabel(line);
        if (!shared.firstLine.contains(label)) {
            shared.firstLine.insert(label, i);
            shared.lines.append(line);
        }
    }
    return shared;
}

void MarkdownImport::hideLaterDefinitions(
    QString& text, const QStringList& read, const std::vector<bool>& code, int start) const
{
    const auto repeats = [&](int i) {
        return isReferenceDefinition(read[i])
            && m_sharedDefinitions.firstLine.value(definitionLabel(read[i]), start + i)
            != start + i;
    };
    QList<int> later;
    for (int i = 0; i < read.size(); ++i) {
        if (!code[std::size_t(i)] && repeats(i))
            later.append(i);
    }
    if (later.isEmpty())
        return;
    // A private-use character and the line number: a label no text refers to.
    const auto hiddenLabel
        = [&](int target) { return QChar(0xE000) + QString::number(start + target); };
    // Where each label stands. Labels within their lines are put in one pass over the text, which
    // a long part with many of them would otherwise move once per label.
    struct Label
    {
        int line = 0;
        qsizetype open = 0;
        qsizetype close = 0;
    };
    std::vector<Label> labels;
    labels.reserve(std::size_t(later.size()));
    qsizetype lineStart = 0;
    int line = 0;
    for (const int target : later) {
        for (; line < target; ++line)
            lineStart = text.indexOf(u'\n', lineStart) + 1;
        const qsizetype open = text.indexOf(u'[', lineStart);
        const qsizetype close = open < 0 ? -1 : text.indexOf(u']', open);
        const qsizetype lineEnd = text.indexOf(u'\n', lineStart);
        if (close < 0 || (lineEnd >= 0 && close > lineEnd))
            break;
        labels.push_back({ target, open, close });
    }
    if (labels.size() < std::size_t(later.size())) {
        // A label that runs past its line: each is put in turn, as the lines then stand.
        lineStart = 0;
        line = 0;
        for (const int target : later) {
            for (; line < target; ++line)
                lineStart = text.indexOf(u'\n', lineStart) + 1;
            const qsizetype open = text.indexOf(u'[', lineStart);
            const qsizetype close = text.indexOf(u']', open);
            text.replace(open + 1, close - open - 1, hiddenLabel(target));
        }
        return;
    }
    QString hidden;
    hidden.reserve(text.size() + qsizetype(labels.size()) * 8);
    qsizetype copied = 0;
    for (const Label& label : labels) {
        hidden += QStringView(text).sliced(copied, label.open + 1 - copied);
        hidden += hiddenLabel(label.line);
        copied = label.close;
    }
    hidden += QStringView(text).sliced(copied);
    text = std::move(hidden);
}

// Units mostly come in line order already; a sort would take a buffer even then.
void MarkdownImport::sortByLine(QList<Unit>& units)
{
    const auto before = [](const Unit& a, const Unit& b) { return a.startLine < b.startLine; };
    if (!std::is_sorted(units.begin(), units.end(), before))
        std::stable_sort(units.begin(), units.end(), before);
}

MarkdownImport::Assembly::Assembly(
    const QString& document, const QStringList& lines, AttributedStringBuilder& content)
    : m_document(document)
    , m_lines(lines)
    , m_content(content)
    , m_maps({ kBlockAttribute, kOriginAttribute })
{
    // Both keys are in place from the start: each paragraph then writes its values into their
    // entries, with no look for a key.
    m_paragraphKeys.reserve(2);
    m_paragraphKeys.insert(kBlockAttribute, {});
    m_paragraphKeys.insert(kOriginAttribute, {});
    m_blockValue = &m_paragraphKeys.find(kBlockAttribute).value();
    m_originValue = &m_paragraphKeys.find(kOriginAttribute).value();
    // The paragraphs' text is about as long as the document: it mostly grows into this room.
    m_content.reserve(document.size(), 0);
}

void MarkdownImport::Assembly::add(QList<Unit> units)
{
    sortByLine(units);
    QList<Unit> ready;
    ready.reserve(units.size());
    int lastLine = 0;
    const auto settle
        = [&](Unit next) { ready.append(std::move(*std::exchange(m_pending, std::move(next)))); };
    for (Unit& unit : units) {
        lastLine = std::max(lastLine, unit.endLine);
        if (!m_pending || unit.startLine > m_pending->endLine) {
            if (m_pending)
                settle(std::move(unit));
            else
                m_pending = std::move(unit);
            continue;
        }
        Unit& last = *m_pending;
        if (last.startLine < unit.startLine) {
            last.endLine = unit.startLine - 1;
            settle(std::move(unit));
        } else {
            const int end = std::min(std::max(last.endLine, unit.endLine), int(m_lines.size()) - 1);
            last = Unit { last.startLine, end,
                rawParagraphs(m_lines.mid(last.startLine, end - last.startLine + 1), RawKind::Other,
                    {}, m_content) };
        }
    }
    putReady(ready);
    reserveFor(lastLine);
}

// The text is reserved for the whole document as projected from the parts so far, so that it
// grows in a few steps and ends close to its size.
void MarkdownImport::Assembly::reserveFor(int lastLine)
{
    const qsizetype length = m_content.length();
    const qsizetype runs = m_content.runCount();
    if (length <= m_reserved && runs <= m_reservedRuns)
        return;
    // With room to spare while the parts so far may not be typical of the rest: a projection
    // that falls short by a little would otherwise copy the text at every part.
    const double share = double(lastLine + 1) / double(m_lines.size());
    const double projection = share < 1 ? kProjectionRoom / share : 1;
    m_reserved = std::max(m_reserved, qsizetype(double(length) * projection));
    m_reservedRuns = std::max(m_reservedRuns, qsizetype(double(runs) * projection));
    m_content.reserve(m_reserved, m_reservedRuns);
}

void MarkdownImport::Assembly::putReady(std::span<const Unit> units)
{
    int end = m_putEnd;
    const qsizetype inPlace = unitsInPlace(units, end);
    if (inPlace > 0)
        putInPlace(units.first(std::size_t(inPlace)), end);
    if (inPlace < qsizetype(units.size()))
        putCopied(units.subspan(std::size_t(inPlace)));
}

qsizetype MarkdownImport::Assembly::unitsInPlace(std::span<const Unit> units, int& end) const
{
    qsizetype count = 0;
    for (const Unit& unit : units) {
        int at = end;
        for (const Paragraph& paragraph : unit.paragraphs) {
            if (paragraph.start != at)
                return count;
            at = paragraph.start + paragraph.length + 1;
        }
        end = at;
        ++count;
    }
    return count;
}

// One walk over the units' runs: each paragraph's runs take its layer, merged with their look,
// and its line feed the layer itself.
void MarkdownImport::Assembly::putInPlace(std::span<const Unit> units, int end)
{
    m_origins.clear();
    for (const Unit& unit : units)
        m_origins.push_back(nextOrigin(unit));
    std::size_t unit = 0;
    qsizetype paragraph = -1;
    int lineFeed = m_putEnd - 1; // where the paragraph's line feed stands
    const Attributes* added = nullptr;
    m_content.rewriteRuns(m_putEnd, end, [&](int at, const AttributeRun& run) -> const Attributes& {
        while (at > lineFeed) {
            if (++paragraph == units[unit].paragraphs.size()) {
                paragraph = -1;
                ++unit;
                m_layerBlock = nullptr;
                continue;
            }
            if (paragraph == 0)
                *m_originValue = m_origins[unit];
            const Paragraph& current = units[unit].paragraphs[paragraph];
            added = &layerFor(current);
            lineFeed = current.start + current.length;
        }
        Q_ASSERT(at + run.length <= lineFeed || (at == lineFeed && run.length == 1));
        return at == lineFeed ? *added : merged(run.attributes, *added);
    });
    m_layerBlock = nullptr;
    m_putEnd = end;
}

void MarkdownImport::Assembly::putCopied(std::span<const Unit> units)
{
    const int offset = m_putEnd;
    const AttributedString text = m_content.takeFrom(offset);
    m_runs = nullptr; // another text may have stood where this one does
    for (const Unit& unit : units)
        put(unit, text, offset);
    m_putEnd = m_content.length();
    // The pending unit's paragraphs were taken out too: they go back after those put.
    if (!m_pending)
        return;
    for (Paragraph& paragraph : m_pending->paragraphs) {
        const int start = m_content.length();
        m_content.append(text, { paragraph.start - offset, paragraph.length });
        endParagraph(m_content);
        paragraph.start = start;
    }
}

AttributeValue MarkdownImport::Assembly::nextOrigin(const Unit& unit)
{
    const qsizetype gapStart
        = m_previousEnd < 0 ? 0 : lineStart(m_previousEnd) + m_lines[m_previousEnd].size();
    const qsizetype sourceStart = lineStart(unit.startLine);
    const qsizetype sourceEnd = lineStart(unit.endLine) + m_lines[unit.endLine].size();
    // The origin shares the document's characters: refcounted, so it outlives the text.
    AttributeValue origin = std::make_shared<const BlockOrigin>(m_put, m_document, sourceStart,
        sourceEnd - sourceStart,
        sharedGap(QStringView(m_document).sliced(gapStart, sourceStart - gapStart)));
    ++m_put;
    m_previousEnd = unit.endLine;
    return origin;
}

// The lines of a code or raw block share one block: their runs share one map too. Each block's
// map is written into the same two entries and copied out as a layer, which takes one allocation.
const Attributes& MarkdownImport::Assembly::layerFor(const Paragraph& paragraph)
{
    if (paragraph.block.get() != m_layerBlock || m_layer.isEmpty()) {
        *m_blockValue = AttributeValue(paragraph.block);
        m_layer = m_paragraphKeys.asLayer();
        m_layerBlock = paragraph.block.get();
        m_merged.clear();
    }
    return m_layer;
}

void MarkdownImport::Assembly::put(const Unit& unit, const AttributedString& text, int offset)
{
    *m_originValue = nextOrigin(unit);
    m_layerBlock = nullptr;
    for (const Paragraph& paragraph : unit.paragraphs)
        putRuns(text, paragraph, offset, layerFor(paragraph));
    m_layerBlock = nullptr;
}

// The text's runs are walked in place, from where the paragraph before ended: paragraphs mostly
// come in the order of their text. The line feed takes added, as a run without attributes does:
// such a last run goes in with it in one piece.
void MarkdownImport::Assembly::putRuns(
    const AttributedString& text, const Paragraph& paragraph, int offset, const Attributes& added)
{
    const QList<AttributeRun>& runs = text.runs();
    const int start = paragraph.start - offset;
    if (m_runs != &runs || start < m_runStart) {
        m_runs = &runs;
        m_run = 0;
        m_runStart = 0;
    }
    const QStringView string = text.string();
    const int end = start + paragraph.length;
    while (m_run < runs.size() && m_runStart + runs[m_run].length <= start)
        m_runStart += runs[m_run++].length;
    for (qsizetype run = m_run, runStart = m_runStart; runStart < end && run < runs.size();
         runStart += runs[run++].length) {
        const int from = std::max(int(runStart), start);
        const int to = std::min(int(runStart) + runs[run].length, end);
        const QStringView piece = string.sliced(from, to - from);
        if (to == end && runs[run].attributes.isEmpty()) {
            m_line.resize(piece.size() + 1);
            std::copy(piece.begin(), piece.end(), m_line.begin());
            m_line.back() = u'\n';
            m_content.append(QStringView(m_line.data(), m_line.size()), added);
            return;
        }
        m_content.append(piece, merged(runs[run].attributes, added));
    }
    m_content.append(u"\n", added);
}

// A paragraph's runs mostly repeat a few maps (plain text between styled words): the last few
// merges with the same added map are remembered, so each of those is made once. A run without
// attributes takes added itself, shared.
const Attributes& MarkdownImport::Assembly::merged(
    const Attributes& attributes, const Attributes& added)
{
    if (attributes.isEmpty())
        return added;
    for (const auto& [own, merged] : m_merged) {
        if (own == attributes)
            return merged;
    }
    constexpr qsizetype kRemembered = 4;
    if (m_merged.size() == kRemembered)
        m_merged.removeFirst();
    Attributes merged;
    if (attributes.contains(kBlockAttribute) || attributes.contains(kOriginAttribute)) {
        merged = attributes;
        merged.insert(added);
    } else if (const Attributes* look = knownLook(attributes)) {
        merged = Attributes::layered(added, *look);
    } else if (attributes.contains(kAttachmentAttribute)) {
        // An attachment is an object of its own, which no other run's look holds: the map is
        // that run's look as it stands.
        merged = Attributes::layered(added, attributes);
    } else {
        merged = m_maps.joined(added, attributes);
        rememberLook(attributes, merged.ownEntries());
    }
    m_merged.append({ attributes, std::move(merged) });
    return m_merged.last().second;
}

// The runs of one style share one map (see MarkdownImport::attributes): the look made for it in
// an earlier block serves again under the next block's layer. Told by the map itself, which the
// entry keeps alive, so no entries need comparing.
const Attributes* MarkdownImport::Assembly::knownLook(const Attributes& attributes) const
{
    for (const auto& [own, look] : m_looks) {
        if (own.isSharedWith(attributes))
            return &look;
    }
    return nullptr;
}

void MarkdownImport::Assembly::rememberLook(const Attributes& attributes, const Attributes& look)
{
    // Only the maps of a style alone are shared: links and emoji have maps of their own, which
    // would only push the shared ones out.
    if (attributes.size() != 1 || !attributes.contains(kInlineAttribute))
        return;
    // Room for every mix of styles a document is likely to hold.
    constexpr std::size_t kLooks = 16;
    if (m_looks.size() < kLooks)
        m_looks.emplace_back(attributes, look);
    else
        m_looks[std::exchange(m_nextLook, (m_nextLook + 1) % kLooks)] = { attributes, look };
}

qsizetype MarkdownImport::Assembly::lineStart(int line)
{
    Q_ASSERT(line >= m_offsetLine);
    for (; m_offsetLine < line; ++m_offsetLine)
        m_offset += m_lines[m_offsetLine].size() + 1;
    return m_offset;
}

AttributedString MarkdownImport::Assembly::finished(SourceMeta& meta)
{
    if (m_pending) {
        const Unit last = *std::exchange(m_pending, std::nullopt);
        putReady({ &last, 1 });
    }
    meta.lastIndex = m_put - 1;
    if (m_previousEnd >= 0 && m_previousEnd + 1 < m_lines.size())
        meta.trailer = m_document.sliced(lineStart(m_previousEnd) + m_lines[m_previousEnd].size());
    // Whatever no unit took, such as the blocks of a footnote after its first.
    if (m_putEnd < m_content.length())
        m_content.takeFrom(m_putEnd);
    return m_content.finished();
}

} // namespace wendroft
