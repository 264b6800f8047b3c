#include "Platform/Text/TypingDamage.h"

#include "Platform/Text/LayoutManager.h"
#include "Platform/Text/TextContainer.h"
#include "Platform/Text/TextDamage.h"
#include "Platform/Text/TextStorage.h"
#include "Platform/Text/TextView.h"

#include <algorithm>

namespace wendroft {

namespace {

// Longer paragraphs, or ones of more lines, are redrawn as asked: reading them at each key would
// cost more than the redraw it spares.
constexpr int kLongestParagraph = 4096;
constexpr int kMostLines = 64;
constexpr int kLongestWord = 64;
constexpr int kLigatureReach = 8;
constexpr char16_t kFirstNonLatin = 0x0300; // combining marks, then other scripts

constexpr auto kAvoided = LayoutManager::AdditionalLayout::Avoided;

// Whether the characters stand left to right, each drawn by its own glyphs: no right-to-left
// letter or embedding, nothing drawn in place of a character, no line break inside a paragraph.
// A surrogate without its pair (one split between two pieces of the text) counts as neither.
bool isPlainLeftToRight(QStringView text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        char32_t c = text[i].unicode();
        if (QChar::isSurrogate(c)) {
            if (!QChar::isHighSurrogate(c) || i + 1 >= text.size() || !text[i + 1].isLowSurrogate())
                return false;
            c = QChar::surrogateToUcs4(text[i], text[i + 1]);
            ++i;
        }
        if (c == QChar::ObjectReplacementCharacter || c == QChar::LineSeparator)
            return false;
        switch (QChar::direction(c)) {
        case QChar::DirR:
        case QChar::DirAL:
        case QChar::DirAN:
        case QChar::DirRLE:
        case QChar::DirRLO:
        case QChar::DirRLI:
        case QChar::DirFSI:
            return false;
        default:
            break;
        }
    }
    return true;
}

} // namespace

TypingDamage::TypingDamage(TextView& view, TextDamage& damage)
    : m_view(view)
    , m_damage(damage)
{
    QObject::connect(&view.textStorage(), &TextStorage::didProcessEditing, &view,
        [this](const TextStorageEdit& edit) { noteProcessed(edit); });
}

void TypingDamage::willReplace(TextRange range, QStringView inserted)
{
    m_edit.reset();
    if (!m_enabled || m_view.composition().isActive())
        return;
    m_edit = edited(range, inserted);
    if (!m_edit)
        return;
    m_processed = 0;
    m_processedAsTyped = false;
    m_damage.hold();
}

void TypingDamage::didReplace()
{
    if (!m_edit)
        return;
    const Edit edit = *std::exchange(m_edit, std::nullopt);
    // Laid out now, as the caret's place would be next, while what that redraws is held.
    std::vector<Line> now;
    if (m_processed == 1 && m_processedAsTyped)
        now = linesOf({ edit.paragraph.location,
            edit.paragraph.length + edit.newLength - edit.range.length });
    const std::vector<QRectF> held = m_damage.release();
    if (!keepsItsLines(edit, now)) {
        for (const QRectF& rect : held)
            m_damage.containerRect(rect);
        return;
    }
    const QRectF paragraph = edit.lines.front().rect.united(edit.lines.back().rect);
    for (const QRectF& rect : held) {
        if (!paragraph.adjusted(-0.5, -0.5, 0.5, 0.5).contains(rect))
            m_damage.containerRect(rect);
    }
    // From a little before the redraw's start: a glyph may reach left of where its character
    // starts.
    const QRectF line = now[std::size_t(edit.line)].rect;
    const qreal left = std::max(line.left(), edit.fromX - line.height());
    m_damage.containerRect(QRectF(left, line.top(), line.right() - left, line.height()));
}

std::optional<TypingDamage::Edit> TypingDamage::edited(TextRange range, QStringView inserted) const
{
    if (!isPlainLeftToRight(inserted)
        || std::any_of(inserted.begin(), inserted.end(), isParagraphTerminator))
        return std::nullopt;
    LayoutManager& layout = m_view.layoutManager();
    TextRange line;
    if (layout.lineFragmentRect(range.location, &line, kAvoided).isNull()
        || range.end() > line.end())
        return std::nullopt;
    const std::optional<TextRange> paragraph = paragraphOf(line);
    if (!paragraph)
        return std::nullopt;
    // The edit takes no terminator out, and the paragraph is plain.
    const AttributedString& text = m_view.textStorage().text();
    bool plain = true;
    text.read(range, [&plain](QStringView piece) {
        plain = std::none_of(piece.begin(), piece.end(), isParagraphTerminator);
        return plain;
    });
    if (plain) {
        text.read(*paragraph, [&plain](QStringView piece) {
            plain = isPlainLeftToRight(piece);
            return plain;
        });
    }
    const std::optional<int> from = redrawStart(line, range.location);
    if (!plain || !from)
        return std::nullopt;
    Edit edit { range, int(inserted.size()), *paragraph, linesOf(*paragraph), 0, *from,
        layout.insertionRect(*from).left() };
    const auto held = std::find_if(edit.lines.begin(), edit.lines.end(),
        [&](const Line& candidate) { return candidate.glyphs == line; });
    // Outside a table: each line spans the container's width.
    const qreal width = m_view.textContainer().width();
    const bool wide = std::all_of(edit.lines.begin(), edit.lines.end(),
        [&](const Line& each) { return each.rect.left() == 0 && each.rect.width() == width; });
    if (held == edit.lines.end() || !wide)
        return std::nullopt;
    edit.line = int(held - edit.lines.begin());
    return edit;
}

// The paragraph of a line, found line by line from it, when it is laid out and not too long.
std::optional<TextRange> TypingDamage::paragraphOf(TextRange line) const
{
    const AttributedString& text = m_view.textStorage().text();
    LayoutManager& layout = m_view.layoutManager();
    TextRange first = line;
    TextRange last = line;
    int lines = 1;
    while (first.location > 0 && !isParagraphTerminator(text.characterAt(first.location - 1))) {
        if (++lines > kMostLines
            || layout.lineFragmentRect(first.location - 1, &first, kAvoided).isNull())
            return std::nullopt;
    }
    while (last.end() < text.length() && !isParagraphTerminator(text.characterAt(last.end() - 1))) {
        if (++lines > kMostLines || layout.lineFragmentRect(last.end(), &last, kAvoided).isNull())
            return std::nullopt;
    }
    if (last.end() - first.location > kLongestParagraph)
        return std::nullopt;
    return TextRange { first.location, last.end() - first.location };
}

std::vector<TypingDamage::Line> TypingDamage::linesOf(TextRange paragraph) const
{
    std::vector<Line> lines;
    m_view.layoutManager().enumerateLineFragments(
        paragraph, [&lines](const LayoutManager::LineFragment& fragment, bool&) {
            lines.push_back({ fragment.glyphRange, fragment.rect, fragment.usedRect.left() });
        });
    return lines;
}

// Where the line is redrawn from: no glyph before it changes with the edit. Ligatures and
// kerning never reach across a space, nor in Latin text further than kLigatureReach characters;
// elsewhere (a syllable of an Indic script reorders its glyphs) the whole word is redrawn.
std::optional<int> TypingDamage::redrawStart(TextRange line, int location) const
{
    const int floor = std::max(line.location, location - kLongestWord);
    std::optional<int> afterSpace;
    int afterComplex = floor; // after the last character past the Latin blocks
    int at = floor;
    m_view.textStorage().text().read({ floor, location - floor }, [&](QStringView piece) {
        for (const QChar c : piece) {
            ++at;
            if (c.isSpace())
                afterSpace = at;
            if (c.unicode() >= kFirstNonLatin)
                afterComplex = at;
        }
        return true;
    });
    const int near = std::max(line.location, location - kLigatureReach);
    if (afterComplex <= near)
        return std::max(near, afterSpace.value_or(near));
    if (!afterSpace && floor == line.location)
        return line.location;
    return afterSpace;
}

// The paragraph has as many lines as before, each where it was and as tall, and they break where
// they did, moved by the edit after it; nothing before the redraw's start moved along the line.
bool TypingDamage::keepsItsLines(const Edit& edit, const std::vector<Line>& now) const
{
    if (now.size() != edit.lines.size())
        return false;
    const int delta = edit.newLength - edit.range.length;
    for (std::size_t i = 0; i < now.size(); ++i) {
        Line expected = edit.lines[i];
        if (int(i) == edit.line)
            expected.glyphs.length += delta;
        else if (int(i) > edit.line)
            expected.glyphs.location += delta;
        if (!(now[i] == expected))
            return false;
    }
    return m_view.layoutManager().insertionRect(edit.from).left() == edit.fromX;
}

void TypingDamage::noteProcessed(const TextStorageEdit& edit)
{
    if (!m_edit)
        return;
    ++m_processed;
    m_processedAsTyped = edit.mask.testFlag(TextEditFlag::Characters)
        && edit.range == TextRange { m_edit->range.location, m_edit->newLength }
        && edit.changeInLength == m_edit->newLength - m_edit->range.length;
}

} // namespace wendroft
