/*
 * Finds footnote tokens in the text, jumps between a reference and its definition, marks the
 * landing place briefly and inserts new numbered footnotes. Nothing is cached: each lookup reads
 * the text around an index again, and a viewport point is first turned into such an index. A jump
 * takes a hit, searches the text for its counterpart, scrolls and sets the caret there, then
 * stores the range that the landing mark's drawing and clearing share. Insertion goes through
 * replaceWithCaret twice, for the reference and then for the definition, inside one undo group.
 */
#include "EditorView/MarkdownTextView.h"

#include "BlockModel/AttributeKeys.h"
#include "Editor/Theme/Palette.h"
#include "Markdown/Footnote.h"
#include "Platform/Text/LayoutManager.h"
#include "Platform/Text/TextStorage.h"

#include <QApplication>
#include <QPainter>

#include <limits>

namespace wendroft {

namespace {

// How far outside a token's glyphs a point may fall and still hit it.
constexpr qreal kFootnoteSlop = 2;
constexpr int kLandingMarkMs = 1500;
constexpr qreal kLandingMarkMargin = 3;
const QString kTokenStart = QStringLiteral("[^");

// The label as a decimal integer, with an optional sign, when it is one.
std::optional<qint64> numericLabel(const QString& label)
{
    // Parsing as 64 bits and then checking the int range turns a label such as 99999999999 into no
    // number at all. Labels are compared by value, so "007" counts as 7.
    bool ok = false;
    const qint64 value = label.toLongLong(&ok, 10);
    if (!ok || value > std::numeric_limits<int>::max() || value < std::numeric_limits<int>::min())
        return std::nullopt;
    return value;
}

} // namespace

std::optional<MarkdownTextView::FootnoteHit> MarkdownTextView::footnote(int index) const
{
    const AttributedString& text = textStorage().text();
    if (index < 0 || index >= text.length())
        return std::nullopt;
    const ParagraphEntry para = doc().para(index);
    if (!isFormattable(*para.info))
        return std::nullopt;
    const QString& string = text.string();
    // The window ends two characters past the start of index, so an opening "[^" may begin at
    // index itself but not after it. With index 10 it ends at 12, which just takes in a "[^" at
    // 10. The search runs backwards, so the nearest opening at or before index is the one tried.
    const int windowEnd = std::min(para.range.end(), index + 2);
    if (windowEnd - para.range.location < 2)
        return std::nullopt;
    const qsizetype start = QStringView(string)
                                .mid(para.range.location, windowEnd - para.range.location)
                                .lastIndexOf(kTokenStart);
    if (start < 0)
        return std::nullopt;
    const int at = para.range.location + int(start);
    const std::optional<Footnote::Token> token = Footnote::token(string, at);
    // The token must reach past index. In "[^1] x" the token covers 0 to 4, so index 3 hits it and
    // index 4, the space, does not.
    if (!token || token->range.end() <= index)
        return std::nullopt;
    // Inside a link, raw text or code the characters are literal. Only the token's first character
    // is tested.
    if (text.attribute(kLinkAttribute, at) || text.attribute(kRawAttribute, at)
        || inlineStyle(at).testFlag(InlineStyleFlag::Code))
        return std::nullopt;
    // A definition opens its paragraph and has a colon right after the bracket; any other token is
    // a reference.
    const bool definition = at == para.range.location && token->range.end() < string.size()
        && string.at(token->range.end()) == u':';
    return FootnoteHit { token->range, token->label, definition };
}

std::optional<MarkdownTextView::FootnoteHit> MarkdownTextView::footnote(QPointF viewportPoint)
{
    if (textStorage().length() == 0)
        return std::nullopt;
    const QPointF point = containerPointFromViewport(viewportPoint);
    const std::optional<FootnoteHit> hit = footnote(layoutManager().glyphIndexForPoint(point));
    if (!hit)
        return std::nullopt;
    // The index found for a point can belong to a character some way off, as beside a line's end,
    // so the point is also checked against the token's own rectangle.
    const QRectF glyphs = layoutManager().boundingRect(hit->range);
    if (!glyphs.adjusted(-kFootnoteSlop, -kFootnoteSlop, kFootnoteSlop, kFootnoteSlop)
             .contains(point))
        return std::nullopt;
    return hit;
}

// A reference's first definition, or a definition's first reference.
std::optional<MarkdownTextView::FootnoteHit> MarkdownTextView::footnoteDestination(
    const FootnoteHit& hit) const
{
    const QString& string = textStorage().string();
    // Labels match by their exact text here, so "[^1]" and "[^01]" are different footnotes.
    const QString needle = kTokenStart + hit.label + u']';
    for (qsizetype at = string.indexOf(needle); at >= 0;
         at = string.indexOf(needle, at + needle.size())) {
        const std::optional<FootnoteHit> found = footnote(int(at));
        // The token found must cover exactly the needle and be of the other kind. The scan starts
        // at the top of the text, so the first match in document order wins.
        if (found && found->range == TextRange { int(at), int(needle.size()) }
            && found->isDefinition != hit.isDefinition)
            return found;
    }
    return std::nullopt;
}

bool MarkdownTextView::jumpToFootnote(const FootnoteHit& hit)
{
    const std::optional<FootnoteHit> destination = footnoteDestination(hit);
    if (!destination || !m_controller) {
        QApplication::beep();
        return false;
    }
    m_controller->scroll(destination->range.location);
    // At a definition the caret goes to the end of its paragraph's content, ready to continue the
    // note; at a reference it goes right behind the token.
    const int caret = destination->isDefinition
        ? doc().para(destination->range.location).content.end()
        : destination->range.end();
    setSelection(TextSelection::caret(caret));
    // The override was set for the caret's earlier place and must not style what is typed here.
    m_typingOverride.reset();
    showLandingMark(destination->range);
    return true;
}

void MarkdownTextView::showLandingMark(TextRange range)
{
    // A further jump replaces the mark and starts its time again.
    m_landingMark = range;
    m_landingTimer.start(kLandingMarkMs);
    viewport()->update();
}

void MarkdownTextView::clearLandingMark()
{
    // Without a mark there is nothing to erase, so no repaint is asked for.
    if (!m_landingMark)
        return;
    m_landingMark.reset();
    m_landingTimer.stop();
    viewport()->update();
}

// A rounded patch of the highlighter's colour behind the token, a little larger than its glyphs.
void MarkdownTextView::drawLandingMark(QPainter& painter)
{
    // The mark is a plain range that does not follow edits. When the text has become shorter than
    // its end, nothing is drawn.
    if (!m_landingMark || m_landingMark->end() > textStorage().length())
        return;
    const QColor fill = Palette::highlightBackground()->resolved(isDarkAppearance());
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(fill.darker(130), 1));
    painter.setBrush(fill);
    // A token broken across lines can have several rectangles, and each gets its own patch.
    for (const QRectF& rect : layoutManager().enclosingRects(*m_landingMark)) {
        const QRectF mark = viewportRectFromContainer(rect).adjusted(
            -kLandingMarkMargin, -kLandingMarkMargin, kLandingMarkMargin, kLandingMarkMargin);
        painter.drawRoundedRect(mark, 4, 4);
    }
    painter.restore();
}

void MarkdownTextView::insertFootnote()
{
    const AttributedString& text = textStorage().text();
    // The empty test comes first, so that no paragraph is looked up in an empty text.
    if (text.isEmpty() || !isFormattable(*doc().para(selectedRange().location).info)) {
        QApplication::beep();
        return;
    }
    const QString& string = text.string();
    // Starting from 0 makes the first label 1 and lets negative labels go unheeded. With labels 1,
    // 7 and "note" present the new one is 8.
    qint64 largest = 0;
    // The shortest token, such as "[^1]", takes four characters, hence the bound. Only the text is
    // read, so tokens inside code or links also count towards the largest number.
    for (qsizetype at = string.indexOf(kTokenStart); at >= 0 && at + 4 <= string.size();
         at = string.indexOf(kTokenStart, at + 1)) {
        if (const auto token = Footnote::token(string, int(at))) {
            if (const auto number = numericLabel(token->label))
                largest = std::max(largest, *number);
        }
    }
    // No label follows the largest integer: refuse rather than wrap around.
    if (largest >= std::numeric_limits<int>::max()) {
        QApplication::beep();
        return;
    }
    const QString label = QString::number(largest + 1);
    const ParagraphEntry para = doc().para(selectedRange().location);
    // The reference goes behind the selection, which is kept, but never past the content of the
    // paragraph it starts in. With content ending at 10, a selection from 5 to 20 puts it at 10.
    const int at = std::min(selectedRange().end(), para.content.end());
    setFocus(Qt::OtherFocusReason);
    UndoManager* undo = undoManager();
    // The group makes the reference and its definition a single undo step. No return may come
    // between here and endGroup.
    if (undo)
        undo->beginGroup();
    prepareTypingAttributes({ at, 0 });
    // A reference never takes on a link or code around it: it must stay a footnote.
    Attributes attributes = typingAttributes();
    for (const QString& key : { kLinkAttribute, kLinkTitleAttribute, kRawAttribute })
        attributes.remove(key);
    // Only the code flag is dropped; other inline styles carry over to the reference. If none
    // remain, the attribute is removed rather than stored as zero.
    const InlineStyle style
        = InlineStyle::fromInt(int(attributes.value(kInlineAttribute).toDouble()))
        & ~InlineStyle(InlineStyleFlag::Code);
    if (style)
        attributes.insert(kInlineAttribute, AttributeValue(style.toInt()));
    else
        attributes.remove(kInlineAttribute);
    const AttributedString reference(kTokenStart + label + u']', attributes);
    // The definition is written only when the reference was accepted, and the last paragraph is
    // looked up afterwards, so its position already allows for the reference.
    if (replaceWithCaret({ at, 0 }, reference, at + reference.length())) {
        const QString definition = kTokenStart + label + QStringLiteral("]: ");
        const ParagraphEntry last = doc().para(textStorage().length() - 1);
        // An empty plain paragraph at the end takes the definition itself; otherwise a new
        // paragraph is appended.
        if (last.content.isEmpty() && last.info->leaf().is<Leaf::Paragraph>()
            && last.info->chain().isEmpty()) {
            replaceWithCaret({ last.content.location, 0 }, AttributedString(definition),
                last.content.location + int(definition.size()));
        } else {
            const int end = textStorage().length();
            AttributedString paragraph(definition);
            paragraph.append(EditorOps::newlineString(BlockInfo::plain(), std::nullopt));
            // The caret lands behind "]: " and before the closing newline. For label 3 the
            // definition "[^3]: " has six characters, so the caret is at end + 6.
            replaceWithCaret({ end, 0 }, paragraph, end + int(definition.size()));
        }
    }
    if (undo)
        undo->endGroup();
}

// Steps from a footnote's closing bracket back over all footnotes that adjoin it, to the character
// before them. In "ab[^1][^2]" index 9 leads to 5, then to 1, the "b". An index that is not on a
// "]" is returned unchanged.
int MarkdownTextView::typingSourceIndex(int index, TextRange paragraph) const
{
    const QString& string = textStorage().string();
    if (paragraph.location >= index || index < 0 || index >= string.size()
        || string.at(index) != u']')
        return index;
    int position = index;
    while (position >= paragraph.location) {
        const std::optional<FootnoteHit> hit = footnote(position);
        if (!hit || hit->range.end() != position + 1)
            return std::min(position, index);
        position = hit->range.location - 1;
    }
    // Footnotes fill the paragraph from its start up to index, so no earlier character can stand
    // in and index itself is kept.
    return index;
}

} // namespace wendroft
