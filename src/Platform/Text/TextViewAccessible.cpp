/*
 * Lets assistive technology read, select and edit a text view, and tells it what changed. Qt asks
 * textViewFactory for an interface on a TextView; the TextViewAccessible it returns answers from
 * the view's current text, selection and layout, and lists labelled attachments as child images.
 * TextViewAccessibility works the other way: it notes each replacement before it happens, rebuilds
 * the old text when the batch is done, and sends one narrowed text event. Images are collected at
 * the first question about children and from then on are synced after edits that may touch an
 * attachment.
 */
#include "Platform/Text/TextViewAccessible.h"

#include "Platform/Text/LayoutManager.h"
#include "Platform/Text/TextAttachment.h"
#include "Platform/Text/TextStorage.h"
#include "Platform/Text/TextView.h"

#include <QAccessibleWidget>
#include <QPointer>
#include <QTextBoundaryFinder>
#include <QWindow>

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

namespace wendroft {

namespace {

// Whether bringing the images in line with the text tells assistive technology which came and went.
enum class Announcing { Silently, Aloud };

// An attachment with a label, shown to assistive technology as an image inside the text.
class TextAttachmentAccessible : public QAccessibleInterface, public QAccessibleImageInterface
{
public:
    // The index is the offset of the attachment's character in the text. Edits before it shift it,
    // so sync passes the new one to setIndex for an image it keeps.
    TextAttachmentAccessible(
        TextView* view, std::weak_ptr<const TextAttachment> attachment, QString label, int index)
        : m_view(view)
        , m_attachment(std::move(attachment))
        , m_label(std::move(label))
        , m_index(index)
    { }

    // The lock is released on return, so the pointer is good for comparing identity, as sync does,
    // and not for use. An expired attachment gives null, which matches no living one.
    const TextAttachment* attachment() const { return m_attachment.lock().get(); }
    void setIndex(int index) { m_index = index; }

    // The image keeps neither the view nor the attachment alive, so it can outlast both until the
    // next sync and has to report itself invalid then.
    bool isValid() const override { return m_view && !m_attachment.expired(); }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return m_view ? m_view->window()->windowHandle() : nullptr; }
    QAccessibleInterface* parent() const override
    {
        return QAccessible::queryAccessibleInterface(m_view.data());
    }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QString text(QAccessible::Text kind) const override
    {
        return kind == QAccessible::Name ? m_label : QString();
    }
    void setText(QAccessible::Text, const QString&) override { }
    QAccessible::Role role() const override { return QAccessible::Graphic; }
    QRect rect() const override
    {
        if (!m_view)
            return {};
        // The layout works in container coordinates and Qt's accessibility in screen coordinates,
        // so the frame goes from container to viewport and from there to the screen.
        const QRectF frame = m_view->textGeometry().viewportRectFromContainer(containerRect());
        return { m_view->viewport()->mapToGlobal(frame.topLeft().toPoint()),
            frame.size().toSize() };
    }
    // An image in a hidden view is invisible. In a visible view it is offscreen when its rectangle
    // lies outside the part of the container that is scrolled into sight.
    QAccessible::State state() const override
    {
        QAccessible::State state;
        if (!m_view || !m_view->isVisible())
            state.invisible = true;
        else if (!m_view->textGeometry().visibleContainerRect().intersects(containerRect()))
            state.offscreen = true;
        return state;
    }
    void* interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::ImageInterface)
            return static_cast<QAccessibleImageInterface*>(this);
        return nullptr;
    }

    QString imageDescription() const override { return m_label; }
    QSize imageSize() const override { return rect().size(); }
    QPoint imagePosition() const override { return rect().topLeft(); }

private:
    // Uses m_view without a check, so callers test it first. The one-character range is clamped
    // because the index may lie past the end of a text that was shortened since the last sync.
    QRectF containerRect() const
    {
        return m_view->layoutManager().boundingRect(
            TextRange { m_index, 1 }.clamped(m_view->textStorage().length()));
    }

    QPointer<TextView> m_view;
    std::weak_ptr<const TextAttachment> m_attachment;
    QString m_label;
    int m_index;
};

// The lines around an offset, up to reach characters to each side of it, in which the character,
// word, sentence or paragraph before, at or after the offset is found: a unit never reaches
// further, so the rest of the text is not read. Units run between the edges of Qt's items
// (graphemes, words and the spaces between them, sentences); paragraphs end after a line feed.
class TextAround
{
public:
    enum class Which { Before, At, After };

    // Cuts the window and trims its ends. For offset 5000 and reach 2048 the window starts at
    // 2952; if its first line feed is at 3000, the partial line before it is dropped and m_start
    // becomes 3001.
    TextAround(const AttributedString& text, int offset, int reach)
    {
        const int length = text.length();
        const int from = std::max(0, offset - reach);
        const QStringView around = text.string({ from, std::min(length, offset + reach) - from });
        qsizetype start = 0;
        qsizetype end = around.size();
        // Whole lines where they are short enough, and never half a surrogate pair.
        if (from > 0) {
            // Only a line feed before the offset may move the start, or the offset itself would be
            // cut off. Without one the line is longer than the reach and is read in part.
            const qsizetype lineEnd = around.indexOf(u'\n');
            if (lineEnd >= 0 && from + lineEnd < offset)
                start = lineEnd + 1;
            else if (start < end && around[start].isLowSurrogate())
                ++start;
        }
        if (from + end < length) {
            // The mirror of the start: the last line feed at or after the offset is kept as the
            // final character, and the partial line behind it is dropped.
            const qsizetype lineEnd = around.lastIndexOf(u'\n');
            if (lineEnd >= 0 && from + lineEnd >= offset)
                end = lineEnd + 1;
            else if (end > start && around[end - 1].isHighSurrogate())
                --end;
        }
        // m_start is what turns an offset in the whole text into an index in m_text and back.
        m_start = from + int(start);
        m_text = around.mid(start, end - start).toString();
    }

    // The unit before, at or after offset (one inside the text), and where it lies in the whole
    // text; none is told by offsets of -1.
    QString read(Which which, int offset, QAccessible::TextBoundaryType boundary, int* startOffset,
        int* endOffset) const
    {
        // The unit at the offset is found first and its neighbours from its edges: the one before
        // holds the character in front of its start, the one after begins at its end. In "one
        // two", offset 5 lies in the word 4 to 7, so the unit before it is the space, 3 to 4.
        const int local = offset - m_start;
        const TextRange at = boundary == QAccessible::ParagraphBoundary ? paragraphAt(local)
                                                                        : unitAt(local, boundary);
        std::optional<TextRange> found;
        // At the end of the text there is no character, so an empty character unit counts as none.
        // An empty word or sentence there is still reported, as an empty range at that offset.
        if (which == Which::At && !(boundary == QAccessible::CharBoundary && at.isEmpty()))
            found = at;
        else if (which == Which::Before && at.location > 0)
            found = boundary == QAccessible::ParagraphBoundary ? paragraphAt(at.location - 1)
                                                               : unitAt(at.location - 1, boundary);
        else if (which == Which::After && at.end() < m_text.size())
            found = boundary == QAccessible::ParagraphBoundary ? paragraphAt(at.end())
                                                               : unitAt(at.end(), boundary);
        if (!found) {
            *startOffset = *endOffset = -1;
            return {};
        }
        *startOffset = m_start + found->location;
        *endOffset = m_start + found->end();
        return m_text.mid(found->location, found->length);
    }

private:
    // Paragraphs, lines and whole-text requests are dealt with before this point, so what falls
    // through to Grapheme is the character boundary.
    static QTextBoundaryFinder::BoundaryType finderType(QAccessible::TextBoundaryType boundary)
    {
        if (boundary == QAccessible::WordBoundary)
            return QTextBoundaryFinder::Word;
        if (boundary == QAccessible::SentenceBoundary)
            return QTextBoundaryFinder::Sentence;
        return QTextBoundaryFinder::Grapheme;
    }

    // The finder also stops at places that neither start nor end an item, such as between a comma
    // and the space behind it. Those do not divide a unit.
    static bool isItemEdge(const QTextBoundaryFinder& finder)
    {
        return finder.boundaryReasons().testAnyFlags(
            QTextBoundaryFinder::StartOfItem | QTextBoundaryFinder::EndOfItem);
    }

    // The unit holding index: from the last item edge at or before it to the next edge after.
    TextRange unitAt(int index, QAccessible::TextBoundaryType boundary) const
    {
        // In "one, two", index 4 is a boundary but no item edge, so the start steps back to 3,
        // where "one" ends. Going forward, 4 is passed over again and 5 starts "two", which makes
        // the unit ", " from 3 to 5.
        const int size = int(m_text.size());
        QTextBoundaryFinder finder(finderType(boundary), m_text);
        finder.setPosition(index);
        int start = int(finder.position());
        while (start > 0 && !(finder.isAtBoundary() && isItemEdge(finder)))
            start = std::max<int>(0, int(finder.toPreviousBoundary()));
        finder.setPosition(start);
        int end = size;
        // When the finder runs out of boundaries it returns -1, which fails next > start and ends
        // the loop. The unit then reaches to the end of m_text.
        for (qsizetype next = finder.toNextBoundary(); next > start && next < size;
             next = finder.toNextBoundary()) {
            if (isItemEdge(finder)) {
                end = int(next);
                break;
            }
        }
        return { start, end - start };
    }

    TextRange paragraphAt(int index) const
    {
        // Searching back from index - 1 lets a line feed belong to the paragraph it ends: in
        // "ab\ncd", index 2 gives 0 to 3 and index 3 gives 3 to 5. Index 0 is set apart because
        // lastIndexOf takes -1 to mean the last character.
        const int start = index > 0 ? int(m_text.lastIndexOf(u'\n', index - 1)) + 1 : 0;
        const qsizetype feed = index < m_text.size() ? m_text.indexOf(u'\n', index) : -1;
        const int end = feed < 0 ? int(m_text.size()) : int(feed) + 1;
        return { start, end - start };
    }

    int m_start = 0;
    QString m_text;
};

// The accessible interface of the view itself. Text, caret and lines are read from the view at
// each call, so they need no upkeep; the list of images is the one thing it caches, and sync keeps
// that current.
class TextViewAccessible : public QAccessibleWidget,
                           public QAccessibleTextInterface,
                           public QAccessibleEditableTextInterface
{
public:
    explicit TextViewAccessible(TextView* view)
        : QAccessibleWidget(view, QAccessible::EditableText)
    { }

    ~TextViewAccessible() override
    {
        // The images belong to Qt's cache and not to this object, so they are removed there by id,
        // which also deletes them.
        for (const Exposed& exposed : m_exposed)
            QAccessible::deleteAccessibleInterface(exposed.id);
    }

    // Brings the images in line with the text after edits that may have added or removed some,
    // telling assistive technology which came and went when announcing. Until they are first
    // asked for, there is nothing to bring in line.
    void attachmentsMayHaveChanged(Announcing announcing)
    {
        if (m_synced)
            sync(announcing);
    }

    void* interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface*>(this);
        // Editing is offered only while the view is editable. The answer is worked out on each
        // request, so it follows a later change of that setting.
        if (type == QAccessible::EditableTextInterface && view()->isEditable())
            return static_cast<QAccessibleEditableTextInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        state.editable = view()->isEditable();
        state.readOnly = !view()->isEditable();
        state.multiLine = true;
        state.selectableText = true;
        return state;
    }

    QString text(QAccessible::Text kind) const override
    {
        if (kind == QAccessible::Value)
            return view()->textStorage().string();
        return QAccessibleWidget::text(kind);
    }

    // The view's own widgets first, then the images in text order.
    int childCount() const override
    {
        ensureSynced();
        return QAccessibleWidget::childCount() + int(m_exposed.size());
    }
    QAccessibleInterface* child(int index) const override
    {
        const int widgets = QAccessibleWidget::childCount();
        if (index < widgets)
            return QAccessibleWidget::child(index);
        ensureSynced();
        // Indexes below the widget count have returned already, so the difference is not negative
        // and the cast cannot wrap. An index past the last image gives null.
        const size_t image = size_t(index - widgets);
        return image < m_exposed.size() ? QAccessible::accessibleInterface(m_exposed[image].id)
                                        : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override
    {
        const int widget = QAccessibleWidget::indexOfChild(child);
        if (widget >= 0)
            return widget;
        ensureSynced();
        for (size_t i = 0; i < m_exposed.size(); ++i) {
            if (m_exposed[i].image == child)
                return QAccessibleWidget::childCount() + int(i);
        }
        return -1;
    }
    // The point is in screen coordinates, as are the rectangles of the images. Images are tried
    // before the view's own widgets, and the first in text order that holds the point wins.
    QAccessibleInterface* childAt(int x, int y) const override
    {
        ensureSynced();
        for (const Exposed& exposed : m_exposed) {
            if (exposed.image->rect().contains(x, y))
                return exposed.image;
        }
        return QAccessibleWidget::childAt(x, y);
    }

    // Text.
    void selection(int index, int* startOffset, int* endOffset) const override
    {
        // A view has one selection at most, with index 0. Another index, or a bare caret, is
        // answered with 0 and 0.
        const TextRange range = view()->selectedRange();
        const bool has = index == 0 && !range.isEmpty();
        *startOffset = has ? range.location : 0;
        *endOffset = has ? range.end() : 0;
    }
    int selectionCount() const override { return view()->selectedRange().isEmpty() ? 0 : 1; }
    // As there is a single selection, adding one replaces the present one.
    void addSelection(int startOffset, int endOffset) override
    {
        setSelection(0, startOffset, endOffset);
    }
    void removeSelection(int) override
    {
        // The selection collapses to its head, the end that moves, so the caret stays where the
        // reader last put it.
        view()->setSelection(TextSelection::caret(view()->selection().head));
    }
    void setSelection(int, int startOffset, int endOffset) override
    {
        view()->setSelection({ startOffset, endOffset });
    }
    int cursorPosition() const override { return view()->selection().head; }
    void setCursorPosition(int position) override
    {
        view()->setSelection(TextSelection::caret(position));
    }
    QString text(int startOffset, int endOffset) const override
    {
        const AttributedString& text = view()->textStorage().text();
        const int length = text.length();
        // An end that is negative or past the text means up to the end, so (0, -1) reads
        // everything.
        if (endOffset < 0 || endOffset > length)
            endOffset = length;
        return text.substring(TextRange { startOffset, endOffset - startOffset }.clamped(length));
    }
    int characterCount() const override { return view()->textStorage().length(); }
    QRect characterRect(int offset) const override
    {
        TextView* v = view();
        // Clamping turns an offset at the end of the text into an empty range, so the layout is
        // never asked about a character that does not exist.
        const TextRange range = TextRange { offset, 1 }.clamped(v->textStorage().length());
        const QRectF rect
            = v->textGeometry().viewportRectFromContainer(v->layoutManager().boundingRect(range));
        return QRect(v->viewport()->mapToGlobal(rect.topLeft().toPoint()), rect.size().toSize());
    }
    int offsetAtPoint(const QPoint& point) const override
    {
        // The way of characterRect in reverse: from the screen to the viewport, then to the
        // nearest place in the text where a caret can stand.
        TextView* v = view();
        return v->textGeometry().insertionIndexForViewportPoint(
            v->viewport()->mapFromGlobal(point));
    }
    void scrollToSubstring(int startIndex, int endIndex) override
    {
        view()->scrollRangeToVisible({ startIndex, endIndex - startIndex });
    }
    QString attributes(int offset, int* startOffset, int* endOffset) const override
    {
        *startOffset = *endOffset = offset;
        return {};
    }

    // Lines are the laid-out lines, as the reader's arrow keys meet them; other units are found
    // as Qt finds them, in the text around the offset.
    QString textAtOffset(int offset, QAccessible::TextBoundaryType boundary, int* startOffset,
        int* endOffset) const override
    {
        if (boundary == QAccessible::LineBoundary)
            return lineText(lineAt(offset), startOffset, endOffset);
        return around(TextAround::Which::At, offset, boundary, startOffset, endOffset);
    }
    QString textBeforeOffset(int offset, QAccessible::TextBoundaryType boundary, int* startOffset,
        int* endOffset) const override
    {
        if (boundary != QAccessible::LineBoundary)
            return around(TextAround::Which::Before, offset, boundary, startOffset, endOffset);
        const TextRange line = lineAt(offset);
        // This also covers the empty text, for which lineAt gives an empty range at 0.
        if (line.location == 0) {
            *startOffset = *endOffset = -1;
            return {};
        }
        return lineText(lineAt(line.location - 1), startOffset, endOffset);
    }
    QString textAfterOffset(int offset, QAccessible::TextBoundaryType boundary, int* startOffset,
        int* endOffset) const override
    {
        if (boundary != QAccessible::LineBoundary)
            return around(TextAround::Which::After, offset, boundary, startOffset, endOffset);
        const TextRange line = lineAt(offset);
        // The end of a line is the start of the next, so a line that ends at the character count
        // is the last one. An empty text stops here too, as 0 >= 0.
        if (line.end() >= characterCount()) {
            *startOffset = *endOffset = -1;
            return {};
        }
        return lineText(lineAt(line.end()), startOffset, endOffset);
    }

    // Editing, through the view's own commands so that its rules and undo apply.
    void deleteText(int startOffset, int endOffset) override
    {
        replaceText(startOffset, endOffset, QString());
    }
    void insertText(int offset, const QString& text) override { replaceText(offset, offset, text); }
    void replaceText(int startOffset, int endOffset, const QString& text) override
    {
        TextView* v = view();
        if (!v->isEditable())
            return;
        // Offsets from outside may exceed the text, so they are clamped before they become the
        // selection that the commands below act on.
        const TextRange range
            = TextRange { startOffset, endOffset - startOffset }.clamped(v->textStorage().length());
        v->setSelectedRange(range);
        // Both commands act on the selection just set: insertText replaces it and deleteBackward
        // removes it. The test for an empty range matters, as deleteBackward with a bare caret
        // would remove the character in front of it.
        if (!text.isEmpty())
            v->insertText(text);
        else if (!range.isEmpty())
            v->deleteBackward();
    }

private:
    // An image that is kept through a sync keeps its id as well, so what assistive technology
    // holds on to stays valid while the text around it changes.
    struct Exposed
    {
        QAccessible::Id id;
        TextAttachmentAccessible* image; // owned by Qt's accessibility cache through id
    };

    // How far to each side of an offset a unit may reach: a paragraph, or a character, word or
    // sentence, which stay within a few lines. Units longer than that are read in part.
    static constexpr int kParagraphReach = 64 * 1024;
    static constexpr int kUnitReach = 2 * 1024;

    TextView* view() const { return static_cast<TextView*>(widget()); }

    QString around(TextAround::Which which, int offset, QAccessible::TextBoundaryType boundary,
        int* startOffset, int* endOffset) const
    {
        // An offset equal to the character count is allowed, since the caret can stand there.
        // Anything outside is answered with no unit.
        if (offset < 0 || offset > characterCount()) {
            *startOffset = *endOffset = -1;
            return {};
        }
        // The base class's version is called by its qualified name. A plain virtual call would
        // arrive at the override above, which calls this method again without end.
        const QAccessibleTextInterface* whole = this;
        if (boundary == QAccessible::NoBoundary) {
            // The whole text, as asked.
            if (which == TextAround::Which::At)
                return whole->QAccessibleTextInterface::textAtOffset(
                    offset, boundary, startOffset, endOffset);
            *startOffset = *endOffset = -1;
            return {};
        }
        const int reach = boundary == QAccessible::ParagraphBoundary ? kParagraphReach : kUnitReach;
        return TextAround(view()->textStorage().text(), offset, reach)
            .read(which, offset, boundary, startOffset, endOffset);
    }

    // The line that holds offset. An offset at the end of the text counts as its last character,
    // so it gives the last line that has characters.
    TextRange lineAt(int offset) const
    {
        TextView* v = view();
        const int length = v->textStorage().length();
        // Has to come before the clamp, whose upper bound would be -1 here, below its lower bound,
        // and std::clamp is undefined for that.
        if (length == 0)
            return {};
        TextRange line;
        v->layoutManager().lineFragmentRect(std::clamp(offset, 0, length - 1), &line);
        return line;
    }
    QString lineText(TextRange line, int* startOffset, int* endOffset) const
    {
        *startOffset = line.location;
        *endOffset = line.end();
        return text(line.location, line.end());
    }

    // Qt's questions about children are const, yet the first of them has to build the list. That
    // is done silently, as images listed for the first time are no news.
    void ensureSynced() const
    {
        if (!m_synced)
            const_cast<TextViewAccessible*>(this)->sync(Announcing::Silently);
    }

    // Walks the attachment characters in text order, moves each image still in use from m_exposed
    // to next, and makes the ones that are new. What remains in m_exposed has left the text. With
    // A and B exposed and B and C in the text, B is kept with a new index, C is made and A is
    // removed.
    void sync(Announcing announcing)
    {
        // Set before anything is registered or announced, so that a question about children asked
        // in the meantime does not start a second sync.
        m_synced = true;
        const AttributedString& text = view()->textStorage().text();
        const QString& string = text.string();
        std::vector<Exposed> next;
        std::vector<Exposed> made;
        for (qsizetype at = string.indexOf(kAttachmentCharacter); at >= 0;
             at = string.indexOf(kAttachmentCharacter, at + 1)) {
            // A character with no attachment behind it, or one whose attachment has no label, is
            // passed over and gets no image.
            const std::optional<AttributeValue> value
                = text.attribute(kAttachmentAttribute, int(at));
            const auto attachment = value ? value->as<TextAttachment>() : nullptr;
            const std::optional<QString> label
                = attachment ? attachment->accessibilityLabel() : std::nullopt;
            if (!label)
                continue;
            // Images are matched by the identity of the attachment, not by position, so text typed
            // in front of one changes its index and nothing else.
            const auto kept = std::ranges::find_if(m_exposed,
                [&](const Exposed& e) { return e.image->attachment() == attachment.get(); });
            if (kept != m_exposed.end()) {
                kept->image->setIndex(int(at));
                next.push_back(*kept);
                // Taking it out lets each old image be matched once. An attachment that stands in
                // the text twice thus has two images, one for each place.
                m_exposed.erase(kept);
                continue;
            }
            auto* image = new TextAttachmentAccessible(view(), attachment, *label, int(at));
            // Registering hands the image over to Qt's cache, so from here on it is deleted
            // through its id and never directly.
            const Exposed exposed { QAccessible::registerAccessibleInterface(image), image };
            next.push_back(exposed);
            made.push_back(exposed);
        }
        for (const Exposed& gone : m_exposed) {
            // The event points to the image, so it has to go out before the image is deleted. An
            // image that is no longer valid goes without an event.
            if (announcing == Announcing::Aloud && gone.image->isValid()) {
                QAccessibleEvent event(gone.image, QAccessible::ObjectDestroyed);
                QAccessible::updateAccessibility(&event);
            }
            QAccessible::deleteAccessibleInterface(gone.id);
        }
        // The new list is in place before the creation events are sent, so a listener that asks
        // for the index of a new image finds it.
        m_exposed = std::move(next);
        if (announcing == Announcing::Silently)
            return;
        for (const Exposed& exposed : made) {
            QAccessibleEvent event(exposed.image, QAccessible::ObjectCreated);
            QAccessible::updateAccessibility(&event);
        }
    }

    bool m_synced = false;
    std::vector<Exposed> m_exposed;
};

// Qt offers the factory objects of other kinds too. Null tells it to look elsewhere.
QAccessibleInterface* textViewFactory(const QString&, QObject* object)
{
    if (auto* view = qobject_cast<TextView*>(object))
        return new TextViewAccessible(view);
    return nullptr;
}

// What changed in one batch, narrowed to what a reader should speak: a batch spans all its
// edits (a typed character and the restyle of its paragraph), so the characters both sides
// share at its ends are left out, never splitting a surrogate pair. removed and inserted are the
// batch's span before and after it, starting at location.
struct TextChange
{
    int position = 0;
    QString removed;
    QString inserted;
};

TextChange narrowed(int location, QStringView removed, QStringView inserted)
{
    // Replacing "abcd" at 10 with "abXcd" shares a prefix of 2 and a suffix of 2, which leaves "X"
    // inserted at 12 and nothing removed.
    const qsizetype shorter = std::min(removed.size(), inserted.size());
    qsizetype prefix = 0;
    while (prefix < shorter && removed[prefix] == inserted[prefix])
        ++prefix;
    // Two emoji can share their high surrogate and differ in the low one. The prefix then steps
    // back by one, so that both are told as whole characters.
    if (prefix > 0 && prefix < shorter && removed[prefix - 1].isHighSurrogate())
        --prefix;
    // The suffix may use only what the prefix left over, or shared characters would count twice:
    // from "aa" to "aaa" the prefix takes 2, the suffix 0, and one "a" is inserted at the end.
    qsizetype suffix = 0;
    while (suffix < shorter - prefix
        && removed[removed.size() - 1 - suffix] == inserted[inserted.size() - 1 - suffix])
        ++suffix;
    // A suffix that begins with a low surrogate has left its high half in the changed part, so the
    // low half is given back to it.
    if (suffix > 0 && removed[removed.size() - suffix].isLowSurrogate())
        --suffix;
    return TextChange { location + int(prefix),
        removed.mid(prefix, removed.size() - prefix - suffix).toString(),
        inserted.mid(prefix, inserted.size() - prefix - suffix).toString() };
}

// Sends one event, of the kind that fits what is left after narrowing. If both sides are empty, as
// when only the style changed, there is nothing to speak.
void announce(TextView& view, const TextChange& change)
{
    if (change.removed.isEmpty() && change.inserted.isEmpty())
        return;
    if (change.removed.isEmpty()) {
        QAccessibleTextInsertEvent event(&view, change.position, change.inserted);
        QAccessible::updateAccessibility(&event);
    } else if (change.inserted.isEmpty()) {
        QAccessibleTextRemoveEvent event(&view, change.position, change.removed);
        QAccessible::updateAccessibility(&event);
    } else {
        QAccessibleTextUpdateEvent event(&view, change.position, change.removed, change.inserted);
        QAccessible::updateAccessibility(&event);
    }
}

bool holdsAttachment(QStringView text)
{
    return text.contains(kAttachmentCharacter);
}

} // namespace

// The view is the parent and so deletes this object. The selection at the start is taken as
// already told, so the first event reports a real change.
TextViewAccessibility::TextViewAccessibility(TextView& view)
    : QObject(&view)
    , m_view(view)
    , m_announced(view.selection())
{
    // Factories are installed for the whole process, so a static local does it once however many
    // views are made.
    static const bool installed = [] {
        QAccessible::installFactory(textViewFactory);
        return true;
    }();
    Q_UNUSED(installed);
    // The first signal comes before characters are replaced, while the old ones can still be read.
    // The second comes when the batch is done and tells its whole span.
    connect(&view.textStorage(), &TextStorage::charactersWillChange, this,
        &TextViewAccessibility::charactersWillChange);
    connect(&view.textStorage(), &TextStorage::didProcessEditing, this,
        &TextViewAccessibility::textDidChange);
    connect(&view, &TextView::selectionChanged, this, &TextViewAccessibility::selectionDidChange);
    QAccessible::installActivationObserver(this);
}

TextViewAccessibility::~TextViewAccessibility()
{
    // Qt keeps a plain pointer to the observer, which must not outlive this object.
    QAccessible::removeActivationObserver(this);
}

// From the moment a reader listens, the next edit is told in full.
void TextViewAccessibility::accessibilityActiveChanged(bool active)
{
    // Starts afresh on both switching on and off: the present selection counts as told, and what
    // was noted of an unfinished batch is dropped.
    m_announced = m_view.selection();
    m_replacements.clear();
    m_missedEdits = false;
    if (!active)
        return;
    // Edits made meanwhile were not followed.
    if (auto* accessible
        = dynamic_cast<TextViewAccessible*>(QAccessible::queryAccessibleInterface(&m_view)))
        accessible->attachmentsMayHaveChanged(Announcing::Silently);
}

// Each edit keeps the few characters it replaces, so that the batch is told from its edits
// alone; nothing is kept while no reader listens.
void TextViewAccessibility::charactersWillChange(TextRange range, int newLength)
{
    // A batch of which even one edit went unseen cannot be rebuilt, so the notes made so far go as
    // well and the batch is marked as missed.
    if (!QAccessible::isActive()) {
        m_replacements.clear();
        m_missedEdits = true;
        return;
    }
    m_replacements.push_back(
        { range.location, m_view.textStorage().text().string(range).toString(), newLength });
}

void TextViewAccessibility::textDidChange(const TextStorageEdit& edit)
{
    // Both are taken and reset before the first return, so the next batch starts empty even when
    // nobody is listening.
    const std::vector<Replacement> replacements = std::exchange(m_replacements, {});
    const bool missed = std::exchange(m_missedEdits, false);
    if (!QAccessible::isActive())
        return;
    const QStringView after = m_view.textStorage().text().string(edit.range);
    bool attachments = holdsAttachment(after);
    // A change of attributes alone has no text to speak, but it can give an attachment character
    // its attachment or take it away, so the images are still looked at.
    if (edit.mask.testFlag(TextEditFlag::Characters)) {
        const std::optional<QString> before
            = missed ? std::nullopt : spanBefore(edit, replacements);
        if (before)
            announce(m_view, narrowed(edit.range.location, *before, after));
        // If the old text is not known, a removed attachment cannot be ruled out, so the images
        // are synced to be sure.
        attachments = attachments || !before || holdsAttachment(*before);
    }
    if (attachments) {
        if (auto* accessible
            = dynamic_cast<TextViewAccessible*>(QAccessible::queryAccessibleInterface(&m_view)))
            accessible->attachmentsMayHaveChanged(Announcing::Aloud);
    }
}

// The batch's span as it was before the batch: its characters now with the batch's edits undone
// from the last to the first. None when an edit lies outside the span, which never happens for
// edits that were all followed.
std::optional<QString> TextViewAccessibility::spanBefore(
    const TextStorageEdit& edit, const std::vector<Replacement>& replacements) const
{
    // Say "abc" becomes "aXbc" and then "aXb" in one batch. From "aXb", undoing the last edit puts
    // "c" back at 3, and undoing the first takes "X" out at 1, which gives "abc". The order
    // matters, as each location counts in the text as it was at that edit.
    QString span = m_view.textStorage().text().string(edit.range).toString();
    for (auto replacement = replacements.rbegin(); replacement != replacements.rend();
         ++replacement) {
        const qsizetype at = replacement->location - edit.range.location;
        if (at < 0 || at + replacement->insertedLength > span.size())
            return std::nullopt;
        span.replace(at, replacement->insertedLength, replacement->removed);
    }
    // The old length is the new one less the change in length. A different result means that some
    // edit was not noted, and no text is better than a wrong one.
    if (span.size() != edit.range.length - edit.changeInLength)
        return std::nullopt;
    return span;
}

void TextViewAccessibility::selectionDidChange()
{
    const TextSelection now = m_view.selection();
    // The selection is remembered even while nobody listens, so that later events compare with the
    // latest one.
    const TextSelection before = std::exchange(m_announced, now);
    if (!QAccessible::isActive())
        return;
    if (now.head != before.head) {
        QAccessibleTextCursorEvent moved(&m_view, now.head);
        QAccessible::updateAccessibility(&moved);
    }
    // Between two bare carets just the caret has moved, which the cursor event has told. A
    // selection that collapses is still sent, with equal start and end, so the reader learns that
    // it is gone.
    if (now.range() != before.range() && !(now.isEmpty() && before.isEmpty())) {
        const TextRange range = now.range();
        QAccessibleTextSelectionEvent selected(&m_view, range.location, range.end());
        QAccessible::updateAccessibility(&selected);
    }
}

} // namespace wendroft
