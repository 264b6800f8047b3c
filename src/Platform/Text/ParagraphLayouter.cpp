#include "Platform/Text/ParagraphLayouter.h"

#include "Platform/Text/LayoutManager.h"
#include "Platform/Text/TextAttachment.h"
#include "Platform/Text/TextAttributes.h"
#include "Platform/Text/TextContainer.h"
#include "Platform/Text/TextTableBlock.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QHash>
#include <QTextOption>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace wendroft {

namespace {

// Pieces one layout keeps shaped at most.
constexpr int kShapedPieces = 4;
// A relayout mostly meets the old lines again a few lines after the edit: its first window is
// short, so that a keystroke in a long paragraph shapes a few lines, not a whole piece.
constexpr int kResyncWindow = 1024;
// QTextLine widths are fixed-point numbers that overflow far below an unlimited container.
constexpr qreal kMaxLineWidth = 1e6;
// Stands for U+FFFC in the layout string: a U+FFFC in a standalone QTextLayout takes no width
// and ignores letter spacing, while a word joiner takes exactly the spacing it is given.
constexpr QChar kLayoutAttachmentCharacter(0x2060);
// Tabs stop every 28 points, as the platform's default paragraph style has them.
constexpr qreal kTabInterval = 28;

struct FontMeasure
{
    QFont font;
    qreal averageAdvance = 0;
    qreal lineHeight = 0;
};

// The average advance of a font, measured once per font from a sample (the font-reported
// average is unreliable). Main thread only, like all layout.
const FontMeasure& measureOf(const QFont& font)
{
    static std::vector<FontMeasure> cache;
    for (const FontMeasure& measure : cache) {
        if (measure.font == font)
            return measure;
    }
    if (cache.size() >= 64)
        cache.clear();
    static const QString sample
        = QStringLiteral("The quick brown fox jumps over the lazy dog 0123456789");
    const QFontMetricsF metrics(font);
    cache.push_back({ font, metrics.horizontalAdvance(sample) / sample.size(),
        LayoutManager::defaultLineHeight(font) });
    return cache.back();
}

// A font's advances of single letters and its line's metrics, for layouts without shaping.
struct LetterAdvances
{
    explicit LetterAdvances(const QFont& f)
        : font(f)
        , metrics(f)
        , ascent(metrics.ascent())
        , descent(metrics.descent() + metrics.leading())
    { }
    QFont font;
    QFontMetricsF metrics;
    // Asked for each of a wide table's cells: the font's engine is found once.
    qreal ascent = 0;
    qreal descent = 0; // leading included
    // Negative: not in the font. Latin-1, which most text is, without hashing.
    std::array<std::optional<qreal>, 256> latin;
    QHash<char16_t, qreal> advances;

    qreal advance(QChar letter)
    {
        const char16_t u = letter.unicode();
        if (u < latin.size()) {
            std::optional<qreal>& known = latin[u];
            if (!known)
                known = measured(letter);
            return *known;
        }
        auto found = advances.constFind(u);
        if (found == advances.constEnd())
            found = advances.insert(u, measured(letter));
        return *found;
    }
    qreal measured(QChar letter) const
    {
        return metrics.inFont(letter) ? metrics.horizontalAdvance(letter) : -1;
    }
};

// Main thread only, like all layout.
LetterAdvances& lettersOf(const QFont& font)
{
    static std::vector<std::unique_ptr<LetterAdvances>> cache;
    for (const auto& letters : cache) {
        if (letters->font == font)
            return *letters;
    }
    if (cache.size() >= 32)
        cache.clear();
    cache.push_back(std::make_unique<LetterAdvances>(font));
    return *cache.back();
}

// Letters a font draws one by one, each as wide as alone but for kerning and ligatures: no
// marks, controls, breaks, right-to-left or joining scripts, emoji.
bool standsAlone(QChar letter)
{
    const char16_t u = letter.unicode();
    // Printable ASCII holds no mark: most text is decided here, without a look at its category.
    if (u >= 0x20 && u < 0x7f)
        return true;
    const bool plain = (u >= 0x20 && u < 0x7f) || (u >= 0xa0 && u < 0x300 && u != 0xad)
        || (u >= 0x370 && u < 0x530) || (u >= 0x2010 && u < 0x2028) || (u >= 0x2030 && u < 0x205f)
        || (u >= 0x20a0 && u < 0x20c0) || (u >= 0x2190 && u < 0x2300);
    return plain && !letter.isMark();
}

struct PlainWidths
{
    qreal line = 0;
    qreal widestWord = 0;
};

// Widths from the letters' own advances; nullopt when the font lacks a letter.
std::optional<PlainWidths> plainWidths(QStringView text, LetterAdvances& letters)
{
    PlainWidths widths;
    qreal word = 0;
    for (const QChar letter : text) {
        const qreal advance = letters.advance(letter);
        if (advance < 0)
            return std::nullopt;
        widths.line += advance;
        if (letter.isSpace()) {
            widths.widestWord = std::max(widths.widestWord, word);
            word = 0;
        } else {
            word += advance;
        }
    }
    widths.widestWord = std::max(widths.widestWord, word);
    return widths;
}

// Kerning may widen what the letters alone measure: an estimate errs wide, so that the text
// it makes room for never wraps once shaped.
qreal generous(qreal width)
{
    return width * 1.05 + 2;
}

Qt::Alignment alignmentOf(TextAlignment alignment, bool rightToLeft)
{
    switch (alignment) {
    case TextAlignment::Left:
        return Qt::AlignLeft;
    case TextAlignment::Right:
        return Qt::AlignRight;
    case TextAlignment::Center:
        return Qt::AlignHCenter;
    case TextAlignment::Justified:
        return Qt::AlignJustify;
    case TextAlignment::Natural:
        break;
    }
    // Qt detects a right-to-left paragraph but keeps it left-aligned.
    return rightToLeft ? Qt::AlignRight : Qt::AlignLeft;
}

} // namespace

ParagraphLayouter::ParagraphLayouter(
    LayoutManager& manager, const AttributedString& text, const TextContainer& container)
    : m_manager(manager)
    , m_text(text)
    , m_container(container)
{ }

const QFont& ParagraphLayouter::defaultFont()
{
    static const QFont font = [] {
        QFont f = QGuiApplication::font();
        f.setPixelSize(12);
        return f;
    }();
    return font;
}

const ParagraphStyle& ParagraphLayouter::defaultStyle()
{
    static const ParagraphStyle style;
    return style;
}

ParagraphStylePtr ParagraphLayouter::styleAt(const AttributedString& text, int index)
{
    if (index < 0 || index >= text.length())
        return nullptr;
    const auto value = text.attribute(kParagraphStyleAttribute, index);
    return value ? value->as<ParagraphStyle>() : nullptr;
}

QFont ParagraphLayouter::fontOf(const Attributes& attributes)
{
    const AttributeValue* font = attributes.held(kFontAttribute);
    QFont result = font && font->isFont() ? font->toFont() : defaultFont();
    const qreal kern = attributes.value(kKernAttribute).toDouble();
    if (kern != 0)
        result.setLetterSpacing(QFont::AbsoluteSpacing, kern);
    return result;
}

int ParagraphLayouter::terminatorLength(const AttributedString& text, TextRange paragraph)
{
    if (paragraph.isEmpty())
        return 0;
    const QChar last = text.characterAt(paragraph.end() - 1);
    if (last == QLatin1Char('\n')) {
        return paragraph.length >= 2 && text.characterAt(paragraph.end() - 2) == QLatin1Char('\r')
            ? 2
            : 1;
    }
    return last == QLatin1Char('\r') || last == QChar(QChar::ParagraphSeparator) ? 1 : 0;
}

bool ParagraphLayouter::Paragraph::holdsPreedit() const
{
    return preedit.isActive() && preedit.at >= from
        && (preedit.at < to || (preedit.at == to && to >= contentLength));
}

ParagraphLayouter::Paragraph ParagraphLayouter::read(TextRange range) const
{
    Paragraph paragraph = readUnstyled(range);
    paragraph.style = styleAt(m_text, range.location);
    return paragraph;
}

ParagraphLayouter::Paragraph ParagraphLayouter::readUnstyled(TextRange range) const
{
    Paragraph paragraph;
    paragraph.range = range;
    paragraph.contentLength = range.length - terminatorLength(m_text, range);
    const CompositionLine& composition = m_manager.m_composition;
    const int preeditAt = composition.location() - range.location;
    if (composition.isActive() && preeditAt >= 0 && preeditAt <= paragraph.contentLength) {
        paragraph.preeditText = composition.preedit().text;
        paragraph.preedit = { preeditAt, int(paragraph.preeditText.size()) };
    }
    paragraph.rightToLeft = m_text.startsRightToLeft({ range.location, paragraph.contentLength });
    return paragraph;
}

void ParagraphLayouter::readWindow(Paragraph& paragraph, int from, int to) const
{
    const TextRange range = paragraph.range;
    paragraph.from = from;
    paragraph.to = to;
    paragraph.runs.clear();
    paragraph.attachments.clear();
    // The window's terminator belongs to the paragraph's last window.
    const int end = to >= paragraph.contentLength ? range.length : to;
    m_text.enumerateAttributes({ range.location + from, end - from },
        [&](const Attributes& attributes, TextRange run, bool&) {
            paragraph.runs.push_back({ { run.location - range.location, run.length }, attributes });
        });
    // The extra line after a final break looks like the text's last character.
    if (range.isEmpty() && range.location > 0)
        paragraph.runs.push_back({ { 0, 0 }, m_text.attributes(range.location - 1) });
    for (const Run& run : paragraph.runs) {
        const auto attachment = run.attributes.value(kAttachmentAttribute).as<TextAttachment>();
        if (!attachment)
            continue;
        const int last = std::min({ run.range.end(), paragraph.contentLength, to });
        for (int i = std::max(run.range.location, from); i < last; ++i) {
            if (m_text.characterAt(range.location + i) == kAttachmentCharacter)
                paragraph.attachments.push_back({ i, attachment->cell(), 0, {} });
        }
    }
}

// A window ends before a word, after a space, so that the lines it breaks are those the whole
// paragraph breaks, all but its last, which the next window lays out again.
int ParagraphLayouter::windowEnd(const Paragraph& paragraph, int from, int length) const
{
    if (paragraph.contentLength - from <= length)
        return paragraph.contentLength;
    const int start = paragraph.range.location;
    for (int end = from + length; end > from + length / 2; --end) {
        if (m_text.characterAt(start + end - 1).isSpace()
            && m_text.characterAt(start + end).isLetterOrNumber())
            return end;
    }
    int end = from + length;
    if (m_text.characterAt(start + end).isLowSurrogate())
        --end;
    return end;
}

std::unique_ptr<QTextLayout> ParagraphLayouter::shape(const Paragraph& paragraph) const
{
    const int base = paragraph.base();
    const bool holdsPreedit = paragraph.holdsPreedit();
    const int contentEnd = std::min(paragraph.to, paragraph.contentLength);
    QString string = m_text.substring(
        { paragraph.range.location + paragraph.from, contentEnd - paragraph.from });
    string.replace(kAttachmentCharacter, kLayoutAttachmentCharacter);
    const int layoutLength
        = int(string.size()) + (holdsPreedit ? int(paragraph.preeditText.size()) : 0);
    // The window's index of a paragraph offset.
    const PreeditSpan& preedit = paragraph.preedit;
    const auto local = [&](int index) { return std::clamp(index - base, 0, layoutLength); };
    // An empty line takes the metrics of the paragraph's last character, its terminator.
    const QFont baseFont
        = paragraph.runs.empty() ? defaultFont() : fontOf(paragraph.runs.back().attributes);
    auto layout = std::make_unique<QTextLayout>(string, baseFont);
    layout->setCacheEnabled(true);
    const ParagraphStyle& style = paragraph.style ? *paragraph.style : defaultStyle();
    QTextOption option(alignmentOf(style.alignment, paragraph.rightToLeft));
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    option.setTabStopDistance(kTabInterval);
    // A piece reads its direction from the whole paragraph, as the whole would.
    if (!paragraph.isWhole())
        option.setTextDirection(paragraph.rightToLeft ? Qt::RightToLeft : Qt::LeftToRight);
    layout->setTextOption(option);
    if (holdsPreedit)
        layout->setPreeditArea(preedit.at - paragraph.from, paragraph.preeditText);

    // Formats index the layout's string, composition included, which takes the font of the run
    // before it (of the first run at the paragraph's start).
    QList<QTextLayout::FormatRange> formats;
    for (const Run& run : paragraph.runs) {
        const TextRange range
            = run.range.clamped(contentEnd).intersection({ paragraph.from, contentEnd });
        if (range.isEmpty())
            continue;
        const int start
            = range.location == paragraph.from ? 0 : local(preedit.layoutIndex(range.location));
        const int end = local(preedit.layoutIndex(range.end()));
        formats.push_back(
            { start, end - start, m_manager.m_fontFormats.of(fontOf(run.attributes)) });
    }
    for (const Attachment& attachment : paragraph.attachments) {
        const Run& run = *std::find_if(paragraph.runs.begin(), paragraph.runs.end(),
            [&](const Run& r) { return r.range.contains(attachment.index); });
        // The run's own font, so that fallback fonts do not change the line's metrics.
        QTextCharFormat format = m_manager.m_fontFormats.of(fontOf(run.attributes));
        format.setFontLetterSpacingType(QFont::AbsoluteSpacing);
        format.setFontLetterSpacing(attachment.width);
        formats.push_back({ local(preedit.layoutIndex(attachment.index)), 1, format });
    }
    layout->setFormats(formats);
    return layout;
}

void ParagraphLayouter::breakLines(QTextLayout& layout, const ParagraphStyle& style, qreal left,
    qreal width, bool atParagraphStart) const
{
    const qreal right = style.tailIndent > 0 ? style.tailIndent : width + style.tailIndent;
    layout.beginLayout();
    for (int n = 0;; ++n) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        const qreal indent
            = n == 0 && atParagraphStart ? style.firstLineHeadIndent : style.headIndent;
        line.setLineWidth(std::clamp(right - indent, qreal(1), kMaxLineWidth));
        line.setPosition(QPointF(left + indent, 0));
    }
    layout.endLayout();
}

// Asks every cell for its frame at its glyph's place; true when a width changed.
bool ParagraphLayouter::measureAttachments(
    Paragraph& paragraph, const QTextLayout& layout, qreal left, qreal width) const
{
    bool changed = false;
    const int base = paragraph.base();
    for (Attachment& attachment : paragraph.attachments) {
        if (!attachment.cell)
            continue;
        const int index = paragraph.preedit.layoutIndex(attachment.index) - base;
        const QTextLine line = layout.lineForTextPosition(index);
        const qreal x = LineText::xOf(line, index) - left;
        attachment.frame = attachment.cell->cellFrame(m_container, QRectF(left, 0, width, 0),
            QPointF(x, 0), paragraph.range.location + attachment.index);
        changed = changed || std::abs(attachment.frame.width() - attachment.width) > 0.01;
        attachment.width = attachment.frame.width();
    }
    return changed;
}

std::unique_ptr<QTextLayout> ParagraphLayouter::shapeWindow(
    Paragraph& paragraph, qreal left, qreal width) const
{
    const ParagraphStyle& style = paragraph.style ? *paragraph.style : defaultStyle();
    const bool atStart = paragraph.from == 0;
    for (Attachment& attachment : paragraph.attachments) {
        if (attachment.cell) {
            attachment.frame = attachment.cell->cellFrame(m_container, QRectF(left, 0, width, 0),
                QPointF(style.firstLineHeadIndent, 0), paragraph.range.location + attachment.index);
            attachment.width = attachment.frame.width();
        }
    }
    auto layout = shape(paragraph);
    breakLines(*layout, style, left, width, atStart);
    // A cell's width may depend on where the line puts it: lay out once more with the widths
    // found at the real places.
    if (measureAttachments(paragraph, *layout, left, width)) {
        layout = shape(paragraph);
        breakLines(*layout, style, left, width, atStart);
        measureAttachments(paragraph, *layout, left, width);
    }
    return layout;
}

ParagraphLayouter::LinesEnd ParagraphLayouter::layOutLines(Paragraph& paragraph,
    ParagraphLayout& result, int from, qreal y, qreal left, qreal width,
    const std::function<bool(int)>& resyncAt, const LayoutReach& reach)
{
    const int firstPiece = int(result.pieces.size());
    for (;;) {
        const bool first = int(result.pieces.size()) == firstPiece;
        const int to = windowEnd(paragraph, from, resyncAt && first ? kResyncWindow : kPieceLength);
        readWindow(paragraph, from, to);
        auto layout = shapeWindow(paragraph, left, width);
        const bool reachesEnd = to >= paragraph.contentLength;
        const int count = layout->lineCount();
        const int base = paragraph.base();
        const auto lineStart
            = [&](int i) { return paragraph.preedit.offset(base + layout->lineAt(i).textStart()); };
        // The window's last line may go on past it: the next window lays it out again.
        int keep = reachesEnd ? count : std::max(1, count - 1);
        bool resynced = false;
        for (int i = 1; i < keep && resyncAt; ++i) {
            if (resyncAt(lineStart(i))) {
                keep = i;
                resynced = true;
                break;
            }
        }
        const int next = keep < count ? lineStart(keep) : to;
        const int piece = int(result.pieces.size());
        result.pieces.push_back({ from, int(result.lines.size()), std::move(layout), 0, {} });
        y = placeLines(paragraph, result, piece, keep, reachesEnd && keep == count, y, left, width);
        // A long run of pieces keeps the shaping of its first ones only, so that the shaping of
        // a huge paragraph is never held whole: the ones drawn are shaped again.
        if (piece - firstPiece >= kShapedPieces)
            result.pieces.back().setShaping(nullptr);
        if (reachesEnd && keep == count)
            return { paragraph.contentLength, y, false };
        if (resynced || (resyncAt && resyncAt(next)))
            return { next, y, true };
        if (next > reach.offset && y >= reach.y)
            return { next, y, false };
        from = next;
    }
}

void ParagraphLayouter::finish(
    const Paragraph& paragraph, ParagraphLayout& result, const LinesEnd& end, qreal width)
{
    result.linesEnd = end.offset;
    result.height = end.y;
    if (end.offset >= paragraph.contentLength)
        return;
    // The lines not laid out yet: as many as their characters would fill, and the spacing after.
    // Unlike a whole paragraph's estimate this does not look for line separators: the rest of a
    // huge paragraph is estimated again at every step of its layout.
    const EstimateBasis& basis = estimateBasis(paragraph.range.location + end.offset);
    const ParagraphStyle& style = paragraph.style ? *paragraph.style : defaultStyle();
    const qreal lines = std::ceil(qreal(paragraph.contentLength - end.offset) * basis.averageAdvance
        / availableWidth(style, width));
    result.height += lines * (linePitch(basis, style) + style.lineSpacing) + style.paragraphSpacing;
}

std::unique_ptr<ParagraphLayout> ParagraphLayouter::layOut(
    TextRange range, qreal left, qreal width, const LayoutReach& reach)
{
    Paragraph paragraph = read(range);
    auto result = std::make_unique<ParagraphLayout>();
    result->contentLength = paragraph.contentLength;
    result->preedit = paragraph.preedit;
    finish(
        paragraph, *result, layOutLines(paragraph, *result, 0, 0, left, width, {}, reach), width);
    result->signature = signature(m_text, range);
    return result;
}

void ParagraphLayouter::extend(
    TextRange range, qreal left, qreal width, ParagraphLayout& layout, const LayoutReach& reach)
{
    if (layout.isComplete() || layout.lines.empty())
        return;
    Paragraph paragraph = read(range);
    const LinesEnd end = layOutLines(paragraph, layout, layout.linesEnd,
        layout.lines.back().rect.bottom(), left, width, {}, reach);
    finish(paragraph, layout, end, width);
}

std::unique_ptr<ParagraphLayout> ParagraphLayouter::relayOut(
    TextRange range, qreal left, qreal width, std::unique_ptr<ParagraphLayout> old)
{
    Paragraph paragraph = read(range);
    // The style at the paragraph's start rules all its lines.
    const bool sameStyle = !old->signature.empty() && !range.isEmpty()
        && old->signature.front().second.value(kParagraphStyleAttribute)
            == m_text.attributes(range.location).value(kParagraphStyleAttribute);
    if (!old->damage || old->lines.empty() || !sameStyle || old->preedit.at != paragraph.preedit.at
        || old->preedit.length != paragraph.preedit.length) {
        const int delta = old->damage ? old->damage->delta : 0;
        return layOut(range, left, width,
            old->isComplete() ? LayoutReach {} : LayoutReach { old->linesEnd + delta - 1, 0 });
    }
    const LayoutDamage damage = *old->damage;
    // A word taken out may let the start of the damaged line move up a line or two.
    const int first = std::max(0, old->lineIndexAt(damage.from) - 2);
    const LineBox& firstLine = old->lines[std::size_t(first)];
    auto result = std::make_unique<ParagraphLayout>();
    result->contentLength = paragraph.contentLength;
    result->preedit = paragraph.preedit;
    const int keptPieces = firstLine.piece + (firstLine.textLine == 0 ? 0 : 1);
    std::move(
        old->pieces.begin(), old->pieces.begin() + keptPieces, std::back_inserter(result->pieces));
    // The lines before the damage stay: the new layout shares them rather than copying them.
    result->lines.assignPrefix(old->lines, std::size_t(first));
    for (const AttachmentBox& box : old->attachments) {
        if (box.index < firstLine.start)
            result->attachments.push_back(box);
    }

    // Old lines take over where a new line starts after the damage at an old line's start.
    const auto oldLineAt = [&](int offset) -> int {
        if (offset < damage.to)
            return -1;
        const int index = old->lineIndexAt(offset - damage.delta);
        return index > first && old->lines[std::size_t(index)].start == offset - damage.delta
            ? index
            : -1;
    };
    // Lines an old layout stopped short of are not laid out now either.
    const LayoutReach reach { old->isComplete() ? std::numeric_limits<int>::max()
                                                : std::max(0, old->linesEnd + damage.delta - 1),
        0 };
    const LinesEnd end = layOutLines(
        paragraph, *result, firstLine.start, firstLine.rect.top(), left, width,
        [&](int offset) { return oldLineAt(offset) >= 0; }, reach);
    if (end.resynced) {
        const int from = oldLineAt(end.offset);
        const LineBox& resumed = old->lines[std::size_t(from)];
        const qreal dy = end.y - resumed.rect.top();
        // The old piece holding the first line kept goes on as a piece starting there.
        const int splitPiece = resumed.piece;
        const int pieceShift = int(result->pieces.size()) - splitPiece;
        for (int p = splitPiece; p < int(old->pieces.size()); ++p) {
            LayoutPiece& piece = old->pieces[std::size_t(p)];
            if (p == splitPiece && resumed.textLine != 0) {
                piece.start = end.offset - damage.delta;
                piece.setShaping(nullptr);
            }
            if (piece.textLayout && dy != 0) {
                for (int i = 0; i < piece.textLayout->lineCount(); ++i) {
                    QTextLine text = piece.textLayout->lineAt(i);
                    text.setPosition(text.position() + QPointF(0, dy));
                }
            }
            piece.start += damage.delta;
            piece.firstLine = p == splitPiece ? int(result->lines.size())
                                              : piece.firstLine - from + int(result->lines.size());
            result->pieces.push_back(std::move(piece));
        }
        const int lineShift = resumed.textLine;
        for (std::size_t i = std::size_t(from); i < old->lines.size(); ++i) {
            LineBox line = old->lines[i];
            if (line.piece == splitPiece)
                line.textLine -= lineShift;
            line.piece += pieceShift;
            line.start += damage.delta;
            line.rect.translate(0, dy);
            line.usedRect.translate(0, dy);
            result->lines.push_back(line);
        }
        for (AttachmentBox box : old->attachments) {
            if (box.index >= resumed.start) {
                box.index += damage.delta;
                box.frame.translate(0, dy);
                result->attachments.push_back(box);
            }
        }
    }
    const int linesEnd
        = end.resynced ? std::max(end.offset, old->linesEnd + damage.delta) : end.offset;
    finish(paragraph, *result, { linesEnd, result->lines.back().rect.bottom(), false }, width);
    result->signature = signature(m_text, range);
    return result;
}

void ParagraphLayouter::reshape(
    TextRange range, qreal left, qreal width, ParagraphLayout& layout, int piece)
{
    Paragraph paragraph = read(range);
    LayoutPiece& target = layout.pieces[std::size_t(piece)];
    readWindow(paragraph, target.start, layout.pieceEnd(piece));
    target.setShaping(shapeWindow(paragraph, left, width));
    const int count = std::min(target.textLayout->lineCount(),
        (std::size_t(piece) + 1 < layout.pieces.size()
                ? layout.pieces[std::size_t(piece) + 1].firstLine
                : int(layout.lines.size()))
            - target.firstLine);
    for (int i = 0; i < count; ++i) {
        QTextLine line = target.textLayout->lineAt(i);
        const LineBox& box = layout.lines[std::size_t(target.firstLine + i)];
        line.setPosition(
            QPointF(line.position().x(), box.rect.top() + box.baseline - line.ascent()));
    }
}

qreal ParagraphLayouter::placeLines(const Paragraph& paragraph, ParagraphLayout& result, int piece,
    int count, bool endsParagraph, qreal y, qreal left, qreal width)
{
    const ParagraphStyle& style = paragraph.style ? *paragraph.style : defaultStyle();
    QTextLayout& layout = *result.pieces[std::size_t(piece)].textLayout;
    const int terminator = paragraph.range.length - paragraph.contentLength;
    const int base = paragraph.base();
    const int firstLine = int(result.lines.size());
    int end = paragraph.to;
    for (int i = 0; i < count; ++i) {
        QTextLine line = layout.lineAt(i);
        // The paragraph's characters on the line; a line of composition only has none.
        const int from = paragraph.preedit.offset(base + line.textStart());
        const int to = paragraph.preedit.offset(base + line.textStart() + line.textLength());
        end = to;
        qreal ascent = line.ascent();
        qreal descent = line.descent() + line.leading();
        for (const Run& run : paragraph.runs) {
            const qreal shift = run.attributes.value(kBaselineOffsetAttribute).toDouble();
            if (shift == 0 || run.range.location >= to || run.range.end() <= from)
                continue;
            const QFontMetricsF metrics(fontOf(run.attributes));
            ascent = std::max(ascent, metrics.ascent() + shift);
            descent = std::max(descent, metrics.descent() + metrics.leading() - shift);
        }
        for (const Attachment& attachment : paragraph.attachments) {
            if (attachment.index >= from && attachment.index < to) {
                ascent = std::max(ascent, attachment.frame.y() + attachment.frame.height());
                descent = std::max(descent, -attachment.frame.y());
            }
        }
        qreal height = std::max(ascent + descent, style.minimumLineHeight);
        if (style.maximumLineHeight > 0)
            height = std::min(height, style.maximumLineHeight);
        const bool isFirst = i == 0 && paragraph.from == 0;
        const bool isLast = endsParagraph && i == count - 1;
        const qreal before = isFirst ? style.paragraphSpacingBefore : 0;
        const qreal after = isLast ? style.paragraphSpacing : 0;
        QRectF rect(left, y, width, before + height + style.lineSpacing + after);
        QRectF used(line.naturalTextRect().x(), y + before, line.naturalTextWidth(),
            height + style.lineSpacing);
        qreal baseline = before + height - descent;
        const int length = to - from + (isLast ? terminator : 0);
        m_manager.shouldSetLineFragmentRect(
            rect, used, baseline, { paragraph.range.location + from, length });
        line.setPosition(QPointF(line.position().x(), rect.top() + baseline - line.ascent()));
        result.lines.push_back({ from, length, rect, used, baseline, piece, i });
        y = rect.bottom();
    }
    for (const Attachment& attachment : paragraph.attachments) {
        if (attachment.index >= end && !endsParagraph)
            continue;
        const int index = paragraph.preedit.layoutIndex(attachment.index) - base;
        const QTextLine line = layout.lineForTextPosition(index);
        if (line.lineNumber() >= count)
            continue;
        const LineBox& box = result.lines[std::size_t(firstLine + line.lineNumber())];
        const qreal x = std::min(line.cursorToX(index), line.cursorToX(index + 1));
        const qreal top
            = box.rect.top() + box.baseline - (attachment.frame.y() + attachment.frame.height());
        result.attachments.push_back({ attachment.index,
            QRectF(x + attachment.frame.x(), top, attachment.frame.width(),
                attachment.frame.height()) });
    }
    return y;
}

ParagraphLayouter::Widths ParagraphLayouter::measure(
    TextRange range, std::unique_ptr<QTextLayout>* shaping)
{
    Paragraph paragraph = read(range);
    readWindow(paragraph, 0, paragraph.contentLength);
    const ParagraphStyle& style = paragraph.style ? *paragraph.style : defaultStyle();
    for (Attachment& attachment : paragraph.attachments) {
        if (attachment.cell) {
            attachment.width
                = attachment.cell
                      ->cellFrame(m_container, QRectF(0, 0, kMaxLineWidth, 0),
                          QPointF(style.firstLineHeadIndent, 0), range.location + attachment.index)
                      .width();
        }
    }
    auto layout = shape(paragraph);
    // Words break anywhere only when nothing else fits: the minimum is the widest word, which a
    // layout that may break anywhere would report as its widest letter.
    QTextOption option = layout->textOption();
    option.setWrapMode(QTextOption::WordWrap);
    layout->setTextOption(option);
    ParagraphStyle unbounded = style;
    unbounded.tailIndent = 0;
    // The widest piece no line can break: every line as narrow as can be. QTextLayout's own
    // minimum width can disagree with the lines it makes (a glyph from a fallback font). Text
    // without a place to break is one piece: as wide as its line.
    const QStringView text = m_text.string({ range.location, paragraph.contentLength });
    const bool oneWord = std::all_of(text.begin(), text.end(),
        [](QChar letter) { return letter.isLetterOrNumber() && letter.unicode() < 0x590; });
    Widths widths;
    if (!oneWord) {
        breakLines(*layout, unbounded, 0, 1, true);
        for (int i = 0; i < layout->lineCount(); ++i) {
            const QTextLine line = layout->lineAt(i);
            widths.minimum = std::max(widths.minimum, line.x() + line.naturalTextWidth());
        }
    }
    breakLines(*layout, unbounded, 0, kMaxLineWidth, true);
    for (int i = 0; i < layout->lineCount(); ++i) {
        const QTextLine line = layout->lineAt(i);
        widths.natural = std::max(widths.natural, line.x() + line.naturalTextWidth());
    }
    if (oneWord)
        widths.minimum = widths.natural;
    widths.natural += std::max<qreal>(0, -style.tailIndent);
    widths.minimum = std::min(widths.natural,
        std::max(widths.minimum, std::max(style.firstLineHeadIndent, style.headIndent))
            + std::max<qreal>(0, -style.tailIndent));
    if (shaping && layout->lineCount() == 1 && paragraph.attachments.empty()
        && !paragraph.preedit.isActive() && paragraph.contentLength <= kPieceLength) {
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout->setTextOption(option);
        *shaping = std::move(layout);
    }
    return widths;
}

std::unique_ptr<ParagraphLayout> ParagraphLayouter::layOutMeasured(
    TextRange range, qreal left, qreal width, std::unique_ptr<QTextLayout> shaping)
{
    if (!shaping)
        return layOut(range, left, width);
    Paragraph paragraph = read(range);
    const ParagraphStyle& style = paragraph.style ? *paragraph.style : defaultStyle();
    const qreal right = style.tailIndent > 0 ? style.tailIndent : width + style.tailIndent;
    const qreal indent = style.firstLineHeadIndent;
    const qreal lineWidth = std::clamp(right - indent, qreal(1), kMaxLineWidth);
    // Given its width, the line is broken again from the glyphs it has: it is not shaped again.
    // A line that no longer holds all the text is laid out anew.
    if (paragraph.preedit.isActive())
        return layOut(range, left, width);
    QTextLine line = shaping->lineAt(0);
    line.setLineWidth(lineWidth);
    if (line.textLength() != shaping->text().size())
        return layOut(range, left, width);
    line.setPosition(QPointF(left + indent, 0));
    readWindow(paragraph, 0, paragraph.contentLength);
    auto result = std::make_unique<ParagraphLayout>();
    result->contentLength = paragraph.contentLength;
    result->pieces.push_back({ 0, 0, std::move(shaping), 0, {} });
    const qreal y = placeLines(paragraph, *result, 0, 1, true, 0, left, width);
    finish(paragraph, *result, { paragraph.contentLength, y, false }, width);
    result->signature = signature(m_text, range);
    return result;
}

std::optional<QFont> ParagraphLayouter::plainFont(Paragraph& paragraph) const
{
    if (paragraph.preedit.isActive() || paragraph.rightToLeft)
        return std::nullopt;
    if (!paragraph.range.isEmpty())
        return plainFontOfRuns(paragraph);
    readWindow(paragraph, 0, paragraph.contentLength);
    if (!paragraph.attachments.empty() || paragraph.runs.empty())
        return std::nullopt;
    std::optional<QFont> font;
    for (const Run& run : paragraph.runs) {
        if (run.attributes.value(kBaselineOffsetAttribute).toDouble() != 0
            || run.attributes.value(kKernAttribute).toDouble() != 0)
            return std::nullopt;
        QFont runFont = fontOf(run.attributes);
        if (font && !(runFont == *font))
            return std::nullopt;
        font = std::move(runFont);
    }
    const QStringView text = m_text.string({ paragraph.range.location, paragraph.contentLength });
    if (!std::all_of(text.begin(), text.end(), standsAlone))
        return std::nullopt;
    return font;
}

// Read from the runs in place: a table of thousands of cells estimates each without copying its
// runs. A picture's attachment character draws no letter alone, so text holding one is refused
// by its letters.
std::optional<QFont> ParagraphLayouter::plainFontOfRuns(Paragraph& paragraph) const
{
    const QStringView text = m_text.string({ paragraph.range.location, paragraph.contentLength });
    if (!std::all_of(text.begin(), text.end(), standsAlone))
        return std::nullopt;
    std::optional<QFont> font;
    bool plain = true;
    m_text.enumerateAttributes(
        paragraph.range, [&](const Attributes& attributes, TextRange, bool& stop) {
            QFont runFont = fontOf(attributes);
            const AttributeValue* offset = attributes.held(kBaselineOffsetAttribute);
            const AttributeValue* kern = attributes.held(kKernAttribute);
            if ((offset && offset->toDouble() != 0) || (kern && kern->toDouble() != 0)
                || (font && !(runFont == *font))) {
                plain = false;
                stop = true;
                return;
            }
            if (!font)
                paragraph.style = attributes.value(kParagraphStyleAttribute).as<ParagraphStyle>();
            font = std::move(runFont);
        });
    return plain ? font : std::nullopt;
}

std::optional<ParagraphLayouter::Estimate> ParagraphLayouter::estimate(TextRange range)
{
    Paragraph paragraph = readUnstyled(range);
    const auto font = plainFont(paragraph);
    if (!font)
        return std::nullopt;
    LetterAdvances& letters = lettersOf(*font);
    const auto plain
        = plainWidths(m_text.string({ range.location, paragraph.contentLength }), letters);
    if (!plain)
        return std::nullopt;
    // As a measure counts them: the first line's indent, the tail's, and any line's indent
    // beside the widest word.
    const ParagraphStyle& style = paragraph.style ? *paragraph.style : defaultStyle();
    const qreal tail = std::max<qreal>(0, -style.tailIndent);
    Estimate result;
    result.widths.natural = generous(plain->line) + style.firstLineHeadIndent + tail;
    result.widths.minimum = std::min(result.widths.natural,
        generous(plain->widestWord) + std::max(style.firstLineHeadIndent, style.headIndent) + tail);
    result.style = paragraph.style;
    result.line = plain->line;
    result.ascent = letters.ascent;
    result.descent = letters.descent;
    result.contentLength = paragraph.contentLength;
    return result;
}

std::optional<ParagraphLayouter::UnshapedLine> ParagraphLayouter::unshapedLine(
    const Estimate& estimate, qreal left, qreal width)
{
    const ParagraphStyle& style = estimate.style ? *estimate.style : defaultStyle();
    const qreal right = style.tailIndent > 0 ? style.tailIndent : width + style.tailIndent;
    const qreal indent = style.firstLineHeadIndent;
    const qreal lineWidth = std::clamp(right - indent, qreal(1), kMaxLineWidth);
    // A column sized by this estimate gives it exactly its width, give or take a rounding.
    constexpr qreal kRounding = 0.01;
    if (generous(estimate.line) > lineWidth + kRounding)
        return std::nullopt;

    // The one line placeLines would place, from the font's metrics instead of a shaped line.
    const qreal ascent = estimate.ascent;
    const qreal descent = estimate.descent;
    qreal height = std::max(ascent + descent, style.minimumLineHeight);
    if (style.maximumLineHeight > 0)
        height = std::min(height, style.maximumLineHeight);
    const qreal before = style.paragraphSpacingBefore;
    const QRectF rect(left, 0, width, before + height + style.lineSpacing + style.paragraphSpacing);
    const qreal room = lineWidth - estimate.line;
    const Qt::Alignment alignment = alignmentOf(style.alignment, false);
    const qreal shift = alignment == Qt::AlignRight ? room
        : alignment == Qt::AlignHCenter             ? room / 2
                                                    : 0;
    const QRectF used(left + indent + shift, before, estimate.line, height + style.lineSpacing);
    return UnshapedLine { rect, used, before + height - descent };
}

std::optional<qreal> ParagraphLayouter::unshapedHeight(const Estimate& estimate, qreal width)
{
    const auto line = unshapedLine(estimate, 0, width);
    return line ? std::optional(line->rect.bottom()) : std::nullopt;
}

std::unique_ptr<ParagraphLayout> ParagraphLayouter::layOutUnshaped(
    TextRange range, qreal left, qreal width, Estimate estimate)
{
    auto line = unshapedLine(estimate, left, width);
    if (!line)
        return nullptr;
    m_manager.shouldSetLineFragmentRect(line->rect, line->used, line->baseline, range);

    auto result = std::make_unique<ParagraphLayout>();
    result->contentLength = estimate.contentLength;
    result->linesEnd = estimate.contentLength;
    result->pieces.push_back({ 0, 0, nullptr, 0, {} });
    result->lines.push_back({ 0, range.length, line->rect, line->used, line->baseline, 0, 0 });
    result->height = line->rect.bottom();
    result->signature = signature(m_text, range);
    return result;
}

namespace {

// Adds a run of length to a signature: only the attributes that change a layout count.
void addToSignature(LayoutSignature& signature, const Attributes& attributes, int length)
{
    // In the order the attributes keep their keys: each one found is appended without a search.
    static const std::array<QString, 5> keys = [] {
        std::array<QString, 5> sorted { kFontAttribute, kKernAttribute, kBaselineOffsetAttribute,
            kAttachmentAttribute, kParagraphStyleAttribute };
        std::sort(sorted.begin(), sorted.end());
        return sorted;
    }();
    Attributes layoutAttributes;
    for (const QString& key : keys) {
        const auto value = attributes.constFind(key);
        if (value != attributes.constEnd())
            layoutAttributes.appendInOrder(value.slot());
    }
    if (!signature.empty() && signature.back().second == layoutAttributes)
        signature.back().first += length;
    else
        signature.emplace_back(length, layoutAttributes);
}

} // namespace

LayoutSignature ParagraphLayouter::signature(const AttributedString& text, TextRange paragraph)
{
    LayoutSignature result;
    text.enumerateAttributes(paragraph, [&](const Attributes& attributes, TextRange run, bool&) {
        addToSignature(result, attributes, run.length);
    });
    return result;
}

bool ParagraphLayouter::signatureMatches(
    const LayoutSignature& signature, int offset, const AttributedString& text, TextRange range)
{
    const LayoutSignature now = ParagraphLayouter::signature(text, range);
    // The old runs clipped to [offset, offset + range.length), in order.
    auto run = signature.begin();
    int runStart = 0;
    while (run != signature.end() && runStart + run->first <= offset) {
        runStart += run->first;
        ++run;
    }
    int position = offset;
    const int end = offset + range.length;
    for (const auto& [length, attributes] : now) {
        if (run == signature.end() || !(run->second == attributes))
            return false;
        const int oldEnd = std::min(runStart + run->first, end);
        if (oldEnd - position != length)
            return false;
        position = oldEnd;
        runStart += run->first;
        ++run;
    }
    return position == end;
}

const ParagraphLayouter::EstimateBasis& ParagraphLayouter::estimateBasis(int index)
{
    Attributes attributes = m_text.attributes(index);
    if (m_estimateBasis && m_estimateBasis->attributes.isSharedWith(attributes))
        return *m_estimateBasis;
    const FontMeasure& measure = measureOf(fontOf(attributes));
    ParagraphStylePtr style = attributes.value(kParagraphStyleAttribute).as<ParagraphStyle>();
    m_estimateBasis = EstimateBasis { std::move(attributes), std::move(style),
        measure.averageAdvance, measure.lineHeight };
    return *m_estimateBasis;
}

qreal ParagraphLayouter::availableWidth(const ParagraphStyle& style, qreal width)
{
    const qreal right = style.tailIndent > 0 ? style.tailIndent : width + style.tailIndent;
    return std::max<qreal>(1, right - style.headIndent);
}

qreal ParagraphLayouter::linePitch(const EstimateBasis& basis, const ParagraphStyle& style)
{
    const qreal pitch = std::max(basis.lineHeight, style.minimumLineHeight);
    return style.maximumLineHeight > 0 ? std::min(pitch, style.maximumLineHeight) : pitch;
}

qreal ParagraphLayouter::estimateHeight(TextRange range, qreal width)
{
    const EstimateBasis& basis = estimateBasis(range.location);
    const ParagraphStyle& style = basis.style ? *basis.style : defaultStyle();
    const qreal available = availableWidth(style, width);
    // Each line separator starts a line of its own; the stretches between them wrap separately.
    // Read in the pieces the characters lie in: a very long paragraph is neither joined nor
    // widened for it.
    qreal lines = 0;
    qsizetype stretch = 0;
    const auto endStretch = [&] {
        lines += std::max<qreal>(1, std::ceil(qreal(stretch) * basis.averageAdvance / available));
        stretch = 0;
    };
    m_text.read(
        { range.location, range.length - terminatorLength(m_text, range) }, [&](QStringView piece) {
            for (qsizetype from = 0;;) {
                const qsizetype separator = piece.indexOf(QChar(QChar::LineSeparator), from);
                if (separator < 0) {
                    stretch += piece.size() - from;
                    return true;
                }
                stretch += separator - from;
                endStretch();
                from = separator + 1;
            }
        });
    endStretch();
    const qreal height = style.paragraphSpacingBefore + style.paragraphSpacing
        + lines * (linePitch(basis, style) + style.lineSpacing);
    if (!style.textBlock)
        return height;
    // A row's height is kept by one of its cells: share it out.
    const TextTableBlock& block = *style.textBlock;
    const TextTableCellLook& look = block.look();
    const qreal row
        = height + look.padding.top + look.padding.bottom + look.border.top + look.border.bottom;
    return row / std::max(1, block.table()->numberOfColumns());
}

} // namespace wendroft
