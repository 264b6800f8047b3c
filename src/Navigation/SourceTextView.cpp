#include "Navigation/SourceTextView.h"

#include "Appearance/Palette.h"
#include "Editor/Theme/EditorTheme.h"
#include "Navigation/SourceStyler.h"
#include "Platform/Text/LayoutManager.h"
#include "Platform/Text/TextContainer.h"
#include "Platform/Text/TextStorage.h"

#include <QEvent>

#include <cmath>
#include <vector>

namespace wendroft {

namespace {

constexpr qreal kTopInset = 44;
const QString kIndent = QStringLiteral("    ");

QStringView leadingSpacesAndTabs(QStringView line)
{
    qsizetype end = 0;
    while (end < line.size() && (line[end] == u' ' || line[end] == u'\t'))
        ++end;
    return line.first(end);
}

// What shifting one line changed at its start: units added (positive) or removed (negative).
struct ShiftedLine
{
    int start = 0; // in the text before the shift
    int change = 0;
};

// Up to four leading spaces, or one tab that leads the line.
int outdentLength(QStringView line)
{
    int spaces = 0;
    while (spaces < 4 && spaces < line.size() && line[spaces] == u' ')
        ++spaces;
    return spaces == 0 && line.startsWith(u'\t') ? 1 : spaces;
}

// Where offset p of the text before a shift lies after it: moved by the lines before its own,
// and by what its own line gained, or lost in front of it.
int shiftedOffset(int p, const std::vector<ShiftedLine>& lines, int linesEnd)
{
    int before = 0;
    for (size_t i = 0; i < lines.size() && p >= lines[i].start; ++i) {
        const int lineEnd = i + 1 < lines.size() ? lines[i + 1].start : linesEnd;
        const int change = lines[i].change;
        if (p < lineEnd)
            return p + before + (change >= 0 ? change : -std::min(-change, p - lines[i].start));
        before += change;
    }
    return p + before;
}

} // namespace

SourceTextView::SourceTextView(
    TextStorage& storage, LayoutManager& layoutManager, TextContainer& container, QWidget* parent)
    : TextView(storage, layoutManager, container, parent)
{
    resize(800, 600);
    setTextContainerInset({ 56, kTopInset });
    typing().set(SourceStyler::baseAttributes(fontSize()));
    typingDamage().setEnabled(true);
    applyColours();
}

qreal SourceTextView::fontSize()
{
    return std::max<qreal>(11, EditorTheme::current().bodySize - 1.5);
}

// The column is as wide as the preferred content width allows, wider in a wide window, never
// narrower than 280 points, with at least 24 points on each side.
void SourceTextView::updateInsets()
{
    const qreal w = viewport()->width();
    const qreal preferred = EditorTheme::current().contentWidth;
    const qreal column = std::max<qreal>(
        280, std::min(w - 112, std::min(preferred + 160, std::max(preferred, 0.78 * w))));
    const qreal side = std::max<qreal>(24, std::floor((w - column) / 2));
    if (std::abs(textGeometry().textContainerInset().width() - side) > 0.5)
        setTextContainerInset({ side, kTopInset });
    const qreal width = std::max<qreal>(0, w - 2 * textGeometry().textContainerInset().width());
    if (textContainer().width() != width)
        textContainer().setSize({ width, TextContainer::kUnlimited });
}

void SourceTextView::resizeEvent(QResizeEvent* event)
{
    TextView::resizeEvent(event);
    updateInsets();
}

void SourceTextView::changeEvent(QEvent* event)
{
    TextView::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        applyColours();
}

// Everything the source view draws moves with the text: the pixels on screen move with it, and
// only the strip scrolled into view is drawn.
void SourceTextView::redrawScrolled(int dx, int dy)
{
    viewport()->scroll(dx, dy, viewport()->rect());
}

void SourceTextView::applyColours()
{
    const bool dark = isDarkAppearance();
    colors().setBackground(Palette::canvas()->resolved(dark));
    colors().setCaret(Palette::brand()->resolved(dark));
    colors().setSelection(Palette::selection()->resolved(dark));
}

// Return keeps the indentation of the line it breaks, unless it was pressed inside it. The
// indentation is typed after the line feed, so one undo takes back both.
void SourceTextView::insertNewline()
{
    const int start = std::clamp(selectedRange().location, 0, textStorage().length());
    const TextRange line = textStorage().text().paragraphRange({ start, 0 });
    // Only the line is read: a read of the whole text would move all of it after the caret.
    const QString indentation = leadingSpacesAndTabs(textStorage().text().string(line)).toString();
    TextView::insertNewline();
    if (!indentation.isEmpty() && start >= line.location + indentation.size())
        insertText(indentation);
}

void SourceTextView::insertTab()
{
    const TextRange selected = selectedRange();
    if (!selected.isEmpty() && textStorage().text().string(selected).contains(u'\n'))
        shiftLines(selected, Shift::Right);
    else
        insertText(kIndent);
}

void SourceTextView::insertBacktab()
{
    shiftLines(selectedRange(), Shift::Left);
}

// Shifts every line the range touches by four spaces, as one undo step. Right leaves lines that
// are only a line feed alone; left removes up to four leading spaces, or one leading tab. Each
// end of the selection moves by what its own line and the lines before it gained or lost, so
// the selection keeps its text and never leaves the text.
void SourceTextView::shiftLines(TextRange range, Shift shift)
{
    const AttributedString& storage = textStorage().text();
    const TextRange lines = storage.paragraphRange(range.clamped(storage.length()));
    const QStringView text = storage.string(lines);
    QString shifted;
    std::vector<ShiftedLine> changes;
    for (int at = lines.location; at < lines.end();) {
        const TextRange line = storage.paragraphRange({ at, 0 });
        const QStringView content = text.mid(line.location - lines.location, line.length);
        int change = 0;
        if (shift == Shift::Right && content != u"\n") {
            shifted += kIndent;
            change = int(kIndent.size());
        } else if (shift == Shift::Left) {
            change = -outdentLength(content);
        }
        shifted += content.mid(std::max(0, -change));
        changes.push_back({ line.location, change });
        at = line.end();
    }
    if (shifted == text)
        return;
    TextSelection after = selection();
    after.anchor = shiftedOffset(after.anchor, changes, lines.end());
    after.head = shiftedOffset(after.head, changes, lines.end());
    replaceCharacters(
        lines, AttributedString(shifted, SourceStyler::baseAttributes(fontSize())), after);
}

std::optional<qreal> lineTop(TextView& view, int index)
{
    const int length = view.textStorage().length();
    if (length == 0)
        return std::nullopt;
    const QRectF line = view.layoutManager().lineFragmentRect(std::clamp(index, 0, length - 1));
    return line.top() + view.textContainerOrigin().y();
}

} // namespace wendroft
