/*
 * Recognises footnote tokens in the text, jumps between a reference and its definition, and
 * inserts new numbered pairs. Tokens are not stored anywhere: at() parses them from the paragraph
 * on demand, and the point lookup, the search for a destination and the typing rule build on it. A
 * jump sets the caret and a landing mark, which the single-shot timer or the next text change
 * clears and drawBackground paints. Because at() rejects tokens inside links, raw text or code,
 * insert() strips those attributes from the reference it writes.
 */
#include "EditorView/Footnotes.h"

#include "Appearance/Palette.h"
#include "BlockModel/AttributeKeys.h"
#include "EditorView/MarkdownTextView.h"
#include "EditorView/ViewText.h"
#include "Markdown/Footnote.h"
#include "Platform/Text/LayoutManager.h"
#include "Platform/Text/TextStorage.h"

#include <QApplication>
#include <QPainter>

#include <limits>

namespace wendroft {

namespace {

constexpr qreal kFootnoteSlop = 2;
constexpr int kLandingMarkMs = 1500;
constexpr qreal kLandingMarkMargin = 3;
const QString kTokenStart = QStringLiteral("[^");

// The label as a decimal integer, with an optional sign, when it is one.
std::optional<qint64> numericLabel(const QString& label)
{
    // A label such as "note" is no number and gives none, and so does a number outside the range
    // of int; insert() ignores both when it looks for the largest.
    bool ok = false;
    const qint64 value = label.toLongLong(&ok, 10);
    if (!ok || value > std::numeric_limits<int>::max() || value < std::numeric_limits<int>::min())
        return std::nullopt;
    return value;
}

} // namespace

Footnotes::Footnotes(MarkdownTextView& view)
    : m_view(view)
{
    m_landingTimer.setSingleShot(true);
    // The view is the context object, so the connection goes away with it and the timer cannot
    // call into a destroyed view.
    QObject::connect(&m_landingTimer, &QTimer::timeout, &view, [this] { clearLandingMark(); });
}

std::optional<Footnotes::Hit> Footnotes::at(int index) const
{
    const AttributedString& text = m_view.textStorage().text();
    if (index < 0 || index >= text.length())
        return std::nullopt;
    const ParagraphEntry para = m_view.doc().para(index);
    if (!ViewText::isFormattable(*para.info))
        return std::nullopt;
    const QString& string = text.string();
    // Looks one character past the index, so that an index on "[" still sees the whole "[^". In
    // "See [^1]" at location 0, index 4 searches "See [^" and finds 4; index 7, on "]", finds 4 as
    // well.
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
    // The nearest "[^" before the index may open a token that has already closed; the index must
    // lie inside it.
    if (!token || token->range.end() <= index)
        return std::nullopt;
    if (text.attribute(kLinkAttribute, at) || text.attribute(kRawAttribute, at)
        || ViewText::inlineStyle(text, at).testFlag(InlineStyleFlag::Code))
        return std::nullopt;
    // Being first in the paragraph is not enough: without the colon right after "]" the token is a
    // reference.
    const bool definition = at == para.range.location && token->range.end() < string.size()
        && string.at(token->range.end()) == u':';
    return Hit { token->range, token->label, definition };
}

std::optional<Footnotes::Hit> Footnotes::at(QPointF viewportPoint) const
{
    if (m_view.textStorage().length() == 0)
        return std::nullopt;
    LayoutManager& layout = m_view.layoutManager();
    const QPointF point = m_view.textGeometry().containerPointFromViewport(viewportPoint);
    const std::optional<Hit> hit = at(layout.glyphIndexForPoint(point));
    if (!hit)
        return std::nullopt;
    // The lookup by point yields an index even when the point is not on that glyph, so the point
    // is tested against the token's rectangle, widened by 2 on each side.
    const QRectF glyphs = layout.boundingRect(hit->range);
    if (!glyphs.adjusted(-kFootnoteSlop, -kFootnoteSlop, kFootnoteSlop, kFootnoteSlop)
             .contains(point))
        return std::nullopt;
    return hit;
}

std::optional<Footnotes::Hit> Footnotes::destination(const Hit& hit) const
{
    const QString& string = m_view.textStorage().string();
    const QString needle = kTokenStart + hit.label + u']';
    // Plain text search proposes candidates and at() confirms them, which drops matches inside
    // code, links or raw text. Only a token of the other role is accepted, so two references with
    // the same label never lead to each other.
    for (qsizetype at = string.indexOf(needle); at >= 0;
         at = string.indexOf(needle, at + needle.size())) {
        const std::optional<Hit> found = this->at(int(at));
        if (found && found->range == TextRange { int(at), int(needle.size()) }
            && found->isDefinition != hit.isDefinition)
            return found;
    }
    return std::nullopt;
}

bool Footnotes::jump(const Hit& hit)
{
    const std::optional<Hit> destination = this->destination(hit);
    EditorController* controller = m_view.controller();
    if (!destination || !controller) {
        QApplication::beep();
        return false;
    }
    controller->scroll(destination->range.location);
    // On a definition the caret goes to the end of its paragraph's content, ready for typing on;
    // on a reference it goes right after the "]".
    const int caret = destination->isDefinition
        ? m_view.doc().para(destination->range.location).content.end()
        : destination->range.end();
    m_view.setSelection(TextSelection::caret(caret));
    m_view.typingStyle().setOverride(std::nullopt);
    showLandingMark(destination->range);
    return true;
}

void Footnotes::textDidChange()
{
    clearLandingMark();
}

void Footnotes::showLandingMark(TextRange range)
{
    m_landingMark = range;
    // Starting a running timer restarts it, so a second jump within the 1500 ms gets the full time
    // for its own mark.
    m_landingTimer.start(kLandingMarkMs);
    m_view.viewport()->update();
}

void Footnotes::clearLandingMark()
{
    if (!m_landingMark)
        return;
    m_landingMark.reset();
    m_landingTimer.stop();
    m_view.viewport()->update();
}

// A rounded patch of the highlighter's colour behind the token, a little larger than its glyphs.
void Footnotes::drawBackground(QPainter& painter) const
{
    // A mark reaching past the end of the text is skipped, since its rectangles could not be
    // looked up.
    if (!m_landingMark || m_landingMark->end() > m_view.textStorage().length())
        return;
    const QColor fill = Palette::highlightBackground()->resolved(m_view.isDarkAppearance());
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(fill.darker(130), 1));
    painter.setBrush(fill);
    for (const QRectF& rect : m_view.layoutManager().enclosingRects(*m_landingMark)) {
        const QRectF mark = m_view.textGeometry().viewportRectFromContainer(rect).adjusted(
            -kLandingMarkMargin, -kLandingMarkMargin, kLandingMarkMargin, kLandingMarkMargin);
        painter.drawRoundedRect(mark, 4, 4);
    }
    painter.restore();
}

void Footnotes::insert()
{
    const AttributedString& text = m_view.textStorage().text();
    const EditorOps::Doc doc = m_view.doc();
    if (text.isEmpty()
        || !ViewText::isFormattable(*doc.para(m_view.selectedRange().location).info)) {
        QApplication::beep();
        return;
    }
    const QString& string = text.string();
    qint64 largest = 0;
    // The shortest token, such as "[^1]", has four characters, so the scan stops when fewer are
    // left. With the labels 2, 7 and "note", the largest is 7 and the new label is 8; gaps are not
    // filled.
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
    const ParagraphEntry para = doc.para(m_view.selectedRange().location);
    // The reference goes after the selection, which is kept, but not beyond the paragraph where
    // the selection starts.
    const int at = std::min(m_view.selectedRange().end(), para.content.end());
    m_view.setFocus(Qt::OtherFocusReason);
    UndoManager* undo = m_view.undoRecording().manager();
    // Each replaceWithCaret is an undo step of its own; the group joins reference and definition
    // into one. It must be closed on every path below, also when the reference is refused.
    if (undo)
        undo->beginGroup();
    // The typing attributes have to be prepared for the insertion point before they are read
    // below.
    m_view.typingStyle().prepare({ at, 0 });
    // A reference never takes on a link or code around it: it must stay a footnote.
    Attributes attributes = m_view.typing().attributes();
    for (const QString& key : { kLinkAttribute, kLinkTitleAttribute, kRawAttribute })
        attributes.remove(key);
    const InlineStyle style
        = InlineStyle::fromInt(int(attributes.value(kInlineAttribute).toDouble()))
        & ~InlineStyle(InlineStyleFlag::Code);
    if (style)
        attributes.insert(kInlineAttribute, AttributeValue(style.toInt()));
    else
        attributes.remove(kInlineAttribute);
    const AttributedString reference(kTokenStart + label + u']', attributes);
    // The definition is written only once the reference is in, so a refused edit leaves no orphan
    // at the end.
    if (m_view.edits().replaceWithCaret({ at, 0 }, reference, at + reference.length())) {
        const QString definition = kTokenStart + label + QStringLiteral("]: ");
        const ParagraphEntry last = m_view.doc().para(m_view.textStorage().length() - 1);
        // An empty last paragraph outside any container is filled in place; otherwise a new plain
        // paragraph is appended, leaving the existing last block as it is.
        if (last.content.isEmpty() && last.info->leaf().is<Leaf::Paragraph>()
            && last.info->chain().isEmpty()) {
            m_view.edits().replaceWithCaret({ last.content.location, 0 },
                AttributedString(definition), last.content.location + int(definition.size()));
        } else {
            const int end = m_view.textStorage().length();
            AttributedString paragraph(definition);
            paragraph.append(EditorOps::newlineString(BlockInfo::plain(), std::nullopt));
            // The caret lands behind the colon and space: "[^8]: " has 6 characters, so with an
            // end of 40 it goes to 46.
            m_view.edits().replaceWithCaret({ end, 0 }, paragraph, end + int(definition.size()));
        }
    }
    if (undo)
        undo->endGroup();
}

int Footnotes::typingSourceIndex(int index, TextRange paragraph) const
{
    const QString& string = m_view.textStorage().string();
    if (paragraph.location >= index || index < 0 || index >= string.size()
        || string.at(index) != u']')
        return index;
    int position = index;
    // Steps back over references that touch one another. In "ab[^1][^2]" from location 0, index 9
    // goes to 5, then to 1, the "b", where no token ends. If tokens fill the paragraph from its
    // start, there is no character before them and the index itself is returned.
    while (position >= paragraph.location) {
        const std::optional<Hit> hit = at(position);
        if (!hit || hit->range.end() != position + 1)
            return std::min(position, index);
        position = hit->range.location - 1;
    }
    return index;
}

} // namespace wendroft
