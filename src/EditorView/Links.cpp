/*
 * Finds, follows and edits links, which exist only as an attribute on runs of the stored text; no
 * separate list is kept. Following resolves the target first and then acts on its kind. Editing
 * runs in two stages: edit() chooses a range and showPopover() hands it to the popover, whose
 * callbacks later enter commit() or remove(). Those change the attribute through the view's
 * edits(), and only on ranges the view calls formattable.
 */
#include "EditorView/Links.h"

#include "BlockModel/AttributeKeys.h"
#include "EditorView/MarkdownTextView.h"
#include "EditorView/ViewText.h"
#include "Markdown/HeadingAnchor.h"
#include "Platform/Text/LayoutManager.h"
#include "Platform/Text/TextStorage.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFileInfo>
#include <QPointer>

namespace wendroft {

namespace {

constexpr qreal kLinkSlop = 1;

} // namespace

Links::Links(MarkdownTextView& view)
    : m_view(view)
{
    opener.openExternal = [](const QUrl& url) { QDesktopServices::openUrl(url); };
    // Opening the folder shows the file without running anything in it.
    opener.revealFile = [](const QString& path) {
        QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(path).absolutePath()));
    };
}

// Gives nothing when no character lies under the point or when that character has no link stored
// as a string.
std::optional<Links::Hit> Links::hit(QPointF viewportPoint) const
{
    const std::optional<int> index = m_view.textGeometry().characterIndex(viewportPoint, kLinkSlop);
    if (!index)
        return std::nullopt;
    const AttributedString& text = m_view.textStorage().text();
    TextRange range;
    const auto link = text.attribute(kLinkAttribute, *index, &range, { 0, text.length() });
    if (!link || !link->isString())
        return std::nullopt;
    return Hit { range, link->toString(), *index };
}

std::optional<Links::Run> Links::at(int index) const
{
    const AttributedString& text = m_view.textStorage().text();
    // A caret at a link's end stands on the character after it. For a link on characters 5 to 8
    // and a caret at 9, 9 is tried first and then 8. Where two links touch, the one starting at
    // the caret wins. The bounds test covers index 0, whose neighbour is -1, and a caret at the
    // text's end.
    for (const int at : { index, index - 1 }) {
        if (at < 0 || at >= text.length())
            continue;
        TextRange range;
        const auto value
            = text.attribute(kLinkAttribute, at, &range, TextRange { 0, text.length() });
        if (value && value->isString())
            return Run { range, value->toString() };
    }
    return std::nullopt;
}

QString Links::normalizedURL(const QString& target)
{
    const QString trimmed = target.trimmed();
    if (trimmed.isEmpty())
        return {};
    static const QStringList kKept { QStringLiteral("#"), QStringLiteral("/"), QStringLiteral("./"),
        QStringLiteral("../"), QStringLiteral("~"), QStringLiteral("mailto:"),
        QStringLiteral("tel:") };
    if (trimmed.contains(QStringLiteral("://"))
        || std::ranges::any_of(kKept, [&](const QString& p) { return trimmed.startsWith(p); }))
        return trimmed;
    // Mail addresses usually contain a dot too, so this comes before the web rule. Refusing a
    // slash leaves "example.org/@name" to that rule.
    if (trimmed.contains(u'@') && !trimmed.contains(u' ') && !trimmed.contains(u'/'))
        return QStringLiteral("mailto:") + trimmed;
    if (trimmed.contains(u'.') && !trimmed.contains(u' '))
        return QStringLiteral("https://") + trimmed;
    return trimmed;
}

void Links::open(const QString& target)
{
    EditorController* controller = m_view.controller();
    // Without a controller there is no base, so relative links resolve to Nothing, while web
    // addresses still open.
    const std::optional<QUrl> base = controller ? controller->baseURL() : std::nullopt;
    const LinkTarget resolved = LinkTarget::resolve(target, base);
    switch (resolved.kind) {
    case LinkTarget::Kind::External:
        // The opener's functions can be replaced or left empty, and calling an empty std::function
        // throws.
        if (opener.openExternal)
            opener.openExternal(resolved.url);
        break;
    case LinkTarget::Kind::Heading:
        scrollToHeading(resolved.fragment);
        break;
    case LinkTarget::Kind::Document:
        emit m_view.openDocumentRequested(resolved.path, resolved.fragment);
        break;
    case LinkTarget::Kind::LocalFile:
        if (opener.revealFile)
            opener.revealFile(resolved.path);
        break;
    case LinkTarget::Kind::Nothing:
        break;
    }
}

void Links::scrollToHeading(const QString& anchor)
{
    EditorController* controller = m_view.controller();
    if (!controller)
        return;
    // The outline is built from the current text on each call. The index found among the titles is
    // used on the headings, so both lists must keep the same order and length.
    const QList<OutlineItem> headings = EditorController::outline(m_view.textStorage().text());
    if (const std::optional<qsizetype> found
        = HeadingAnchor::find(OutlineItem::titles(headings), anchor))
        controller->scroll(headings[*found].location);
}

// The link command: the link under the caret, or the selection, in a paragraph that takes inline
// styles; code, raw text and dividers beep.
void Links::edit()
{
    const TextRange selection = m_view.selectedRange();
    const int length = m_view.textStorage().length();
    // An empty text has no last character, and the clamp below would get an upper bound of -1.
    if (length == 0) {
        QApplication::beep();
        return;
    }
    const ParagraphEntry para = m_view.doc().para(std::clamp(selection.location, 0, length - 1));
    if (!ViewText::isFormattable(*para.info)) {
        QApplication::beep();
        return;
    }
    // Only the selection's start is looked up, so a link beginning further inside the selection is
    // not offered.
    const std::optional<Run> run = at(selection.location);
    if (!run) {
        showPopover(selection, std::nullopt);
    } else if (selection.isEmpty()) {
        // A bare caret targets the whole link, so a commit changes the address of the entire run.
        showPopover(run->range, run->url);
    } else {
        // A selection reaching past the link's end makes a new link, so nothing is offered to keep.
        const bool covered = run->range.end() >= selection.end();
        // For a link over 10 to 20, a selection of 12 to 18 is offered its address and one of 12
        // to 25 is not.
        showPopover(selection, covered ? std::optional(run->url) : std::nullopt);
    }
}

// The popover's callbacks hold the view weakly; the target stays the range the popover opened for.
void Links::showPopover(TextRange target, const std::optional<QString>& existingURL)
{
    if (!m_view.services.presentLinkPopover)
        return;
    LinkPopoverRequest request;
    request.anchor = m_view.textGeometry().viewRect(target);
    request.existingURL = existingURL;
    request.onCommit = [view = QPointer(&m_view), target](const QString& text) {
        if (view)
            view->links().commit(text, target);
    };
    request.onRemove = [view = QPointer(&m_view), target] {
        if (!view)
            return;
        view->links().remove(target);
        // commit() takes the focus back itself, but remove() also runs without a popover, so the
        // focus is returned here.
        view->setFocus(Qt::OtherFocusReason);
    };
    request.onClose = [view = QPointer(&m_view)] {
        if (view)
            view->setFocus(Qt::OtherFocusReason);
    };
    m_view.services.presentLinkPopover(request);
}

void Links::commit(const QString& text, TextRange target)
{
    m_view.setFocus(Qt::OtherFocusReason);
    const QString url = normalizedURL(text);
    // The range dates from the popover's opening and the text may have become shorter since, so it
    // is cut to the present length before use.
    target = target.clamped(m_view.textStorage().length());
    if (url.isEmpty()) {
        if (!target.isEmpty())
            remove(target);
        return;
    }
    if (target.isEmpty()) {
        insertLinkedURL(url, target.location);
        return;
    }
    // A selection across code and plain paragraphs links only the plain parts. If no part
    // qualifies, the text stays unchanged and the caret still moves to the target's end.
    const std::vector<TextRange> ranges = m_view.formattableRanges(target);
    if (!ranges.empty()) {
        // The address is captured by reference, so changeInline must run this function before it
        // returns.
        m_view.edits().changeInline(ranges, [&url](TextStorage& storage, TextRange range) {
            storage.addAttribute(kLinkAttribute, AttributeValue(url), range);
        });
    }
    m_view.setSelection(TextSelection::caret(target.end()), SelectionReason::Edit);
}

// At a caret the address becomes the link's text; what is typed next is neither linked nor styled.
void Links::insertLinkedURL(const QString& url, int caret)
{
    const int length = m_view.textStorage().length();
    if (length == 0)
        return;
    const ParagraphEntry para = m_view.doc().para(std::clamp(caret, 0, length - 1));
    Attributes attributes;
    // The new characters carry the block attribute of the paragraph they enter, so they belong to
    // the same block as the text around them.
    attributes.insert(kBlockAttribute, AttributeValue(para.info));
    attributes.insert(kLinkAttribute, AttributeValue(url));
    m_view.edits().replaceWithCaret(
        { caret, 0 }, AttributedString(url, attributes), caret + int(url.size()));
}

void Links::remove(TextRange target)
{
    const std::vector<TextRange> ranges = m_view.formattableRanges(target);
    if (ranges.empty())
        return;
    m_view.edits().changeInline(ranges, [](TextStorage& storage, TextRange range) {
        storage.removeAttribute(kLinkAttribute, range);
        storage.removeAttribute(kLinkTitleAttribute, range);
    });
}

void Links::removeAtSelection()
{
    // Because at() also looks one character back, a caret just after a link removes it too.
    const TextRange selection = m_view.selectedRange();
    if (!selection.isEmpty())
        remove(selection);
    else if (const auto run = at(selection.location))
        remove(run->range);
}

} // namespace wendroft
