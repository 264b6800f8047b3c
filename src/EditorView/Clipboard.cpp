/*
 * Carries text, images, drawings and files between the view and other programs, in both
 * directions. Going out, the selection is written as Markdown and, when short enough, as RTF too.
 * Coming in, pastes and drops look for images first, and text ends in pasteText, which chooses
 * between literal text, a link, a drawing and Markdown. Insertion goes by the view's current
 * selection, so a drop sets the caret before it calls the shared code. A drag inside the view is a
 * move built from that same insertion and a block deletion, grouped for undo.
 */
#include "EditorView/Clipboard.h"

#include "BlockModel/AttributeKeys.h"
#include "BlockModel/MathAttachment.h"
#include "Editor/Theme/BlockGeometry.h"
#include "EditorView/BlockDeletion.h"
#include "EditorView/Drawings.h"
#include "EditorView/Images.h"
#include "EditorView/MarkdownFragments.h"
#include "EditorView/MarkdownTextView.h"
#include "EditorView/MarkdownTyping.h"
#include "EditorView/PastedHtml.h"
#include "EditorView/ViewText.h"
#include "Markdown/MarkdownExporter.h"
#include "Markdown/Renderer.h"
#include "Platform/Text/Pasteboard.h"
#include "Platform/Text/RtfWriter.h"
#include "Platform/Text/TextAttachment.h"
#include "Platform/Text/TextAttributes.h"
#include "Platform/Text/TextStorage.h"

#include <QApplication>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFontInfo>
#include <QMimeData>
#include <QUrl>

#include <algorithm>

namespace wendroft {

namespace {

constexpr double kSmallestRtfSize = 6; // below it a run is written at kFallbackRtfSize
constexpr double kFallbackRtfSize = 13;
// For a run that carries no font attribute.
constexpr double kUnstyledRtfSize = 14;

// The flags are stored as a number; a value that is neither integer nor double gives no style at
// all.
InlineStyle styleOf(const Attributes& attributes)
{
    const AttributeValue value = attributes.value(kInlineAttribute);
    return value.isInteger() || value.isDouble() ? InlineStyle::fromInt(int(value.toDouble()))
                                                 : InlineStyle();
}

// The look of one run for other programs: no colours, no paragraph styles, none of our own keys.
RtfRun rtfRun(const QString& text, const Attributes& attributes)
{
    const InlineStyle style = styleOf(attributes);
    const AttributeValue fontValue = attributes.value(kFontAttribute);
    RtfRun run;
    run.text = text;
    bool fixedPitch = false;
    bool boldFont = false;
    if (fontValue.isFont()) {
        const QFont font = fontValue.toFont();
        // QFont reports -1 for the pixel size when the font was set in points, and the other way
        // round, so one of the two is usable. A pixel size is taken over as points unchanged: 16
        // pixels become 16 points, while a size of 5 becomes 13 by the fallback.
        const double size = font.pixelSize() > 0 ? font.pixelSize() : font.pointSizeF();
        run.pointSize = size < kSmallestRtfSize ? kFallbackRtfSize : size;
        // QFontInfo describes the font really matched on this system, which may differ from the
        // one asked for.
        fixedPitch = QFontInfo(font).fixedPitch();
        boldFont = font.bold();
    } else {
        run.pointSize = kUnstyledRtfSize;
    }
    const bool monospace = fixedPitch || style.testFlag(InlineStyleFlag::Kbd);
    // The run's own family is not passed on; it is reduced to the system's general or fixed-pitch
    // family.
    run.fontFamily = QFontDatabase::systemFont(
        monospace ? QFontDatabase::FixedFont : QFontDatabase::GeneralFont)
                         .family();
    run.bold = style.testFlag(InlineStyleFlag::Bold) || boldFont;
    run.italic = style.testFlag(InlineStyleFlag::Italic);
    // An offset on a run that is neither subscript nor superscript is dropped.
    if (style.testFlag(InlineStyleFlag::Subscript) || style.testFlag(InlineStyleFlag::Superscript))
        run.baselineOffset = attributes.value(kBaselineOffsetAttribute).toDouble();
    run.underline = style.testFlag(InlineStyleFlag::Underline);
    run.strikethrough = style.testFlag(InlineStyleFlag::Strikethrough);
    const AttributeValue link = attributes.value(kLinkAttribute);
    if (link.isString()) {
        // Only a link with a scheme is written. A relative target such as "notes.md" has none, so
        // its run goes out as text without a link.
        const QUrl url(link.toString(), QUrl::StrictMode);
        if (url.isValid() && !url.scheme().isEmpty())
            run.link = link.toString();
    }
    return run;
}

// Formulas as "$" + TeX + "$"; every other character as it stands.
QString rtfText(const AttributedString& text, TextRange run)
{
    QString out;
    for (int i = run.location; i < run.end(); ++i) {
        const QChar c = text.string().at(i);
        // The attribute is looked up only at attachment characters. A formula replaces its one
        // character, so "a" followed by the formula x^2 becomes "a$x^2$", and the result can be
        // longer than the run.
        const auto value
            = c == kAttachmentCharacter ? text.attribute(kAttachmentAttribute, i) : std::nullopt;
        const auto math = value ? value->as<MathAttachment>() : nullptr;
        out += math ? u'$' + math->latex() + u'$' : QString(c);
    }
    return out;
}

} // namespace

Clipboard::Clipboard(MarkdownTextView& view)
    : m_view(view)
{ }

// Markdown of a selection ---------------------------------------------------------------------

QString Clipboard::markdown(TextRange range) const
{
    const AttributedString& text = m_view.textStorage().text();
    range = range.clamped(text.length());
    if (text.isEmpty())
        return {};
    const ParagraphEntry first = m_view.doc().para(range.location);
    // Compared with the end of the content, not of the paragraph: for "abc" at 0, the range 0 to 3
    // stays inline, while 0 to 4 takes in the newline and is handled as blocks below.
    if (range.end() <= first.content.end()) {
        if (ViewText::isCodeOrRaw(first.info->leaf()))
            return text.string().mid(range.location, range.length);
        if (range.isEmpty())
            return {};
        // The substring is counted from 0 again, so the renderer gets a range from 0 and not the
        // document's.
        return Renderer(text.attributedSubstring(range))
            .inlineMarkdown({ 0, range.length }, Renderer::InlineContext::Paragraph);
    }
    const std::vector<ParagraphEntry> touched = m_view.doc().paragraphs(range);
    // One paragraph from another block is enough to fail this, and the whole selection then goes
    // through the exporter.
    const bool oneCodeBlock = ViewText::isCodeOrRaw(first.info->leaf())
        && std::ranges::all_of(touched, [&](const ParagraphEntry& para) {
               return BlockGeometry::sameLeafGroup(*para.info, *first.info);
           });
    if (oneCodeBlock) {
        QStringList lines;
        for (const ParagraphEntry& para : touched) {
            // The intersection trims the first and last line to the selection. An empty line still
            // adds an empty string, so the lines "a", "" and "b" come out as "a", a blank line and
            // "b".
            const TextRange part = para.content.intersection(range);
            lines.append(
                part.isEmpty() ? QString() : text.string().mid(part.location, part.length));
        }
        return lines.join(u'\n');
    }
    // A selection that stops inside a paragraph lacks the newline that carries the block's info.
    // One is added with the info of the last paragraph touched, so the exporter sees which kind of
    // block the cut-off line belongs to.
    AttributedString selected = text.attributedSubstring(range);
    if (!selected.string().endsWith(u'\n') && !touched.empty())
        selected.append(EditorOps::newlineString(touched.back().info, std::nullopt));
    return MarkdownExporter().exportFragment(selected);
}

QByteArray Clipboard::richText(TextRange range) const
{
    const AttributedString& text = m_view.textStorage().text();
    range = range.clamped(text.length());
    std::vector<RtfRun> runs;
    // Each stretch of equal attributes becomes one RTF run, in text order.
    text.enumerateAttributes(range, [&](const Attributes& attributes, TextRange run, bool&) {
        runs.push_back(rtfRun(rtfText(text, run), attributes));
    });
    return writeRtf(runs);
}

// Copy and cut -------------------------------------------------------------------------------

QMimeData* Clipboard::mimeDataFromSelection() const
{
    const TextRange range = m_view.selectedRange();
    if (range.isEmpty() || m_view.textStorage().length() == 0)
        return nullptr;
    // The limit itself is excluded: 199,999 units still get RTF, 200,000 go as Markdown alone.
    const QByteArray rtf = range.length < kRichTextLimit ? richText(range) : QByteArray();
    return Pasteboard::makeTextMimeData(markdown(range), rtf);
}

void Clipboard::copy()
{
    if (QMimeData* data = mimeDataFromSelection())
        m_view.services.setClipboard(data);
}

// In a view that cannot be edited this is a plain copy. Otherwise the data must be made before the
// deletion, because it is read from the selection that the deletion removes. If the deletion is
// refused, the text stays and the clipboard holds it, as after a copy.
void Clipboard::cut()
{
    if (!m_view.isEditable()) {
        copy();
        return;
    }
    QMimeData* data = mimeDataFromSelection();
    if (!data)
        return;
    m_view.services.setClipboard(data);
    BlockDeletion(m_view).deleteSelection();
}

// Paste --------------------------------------------------------------------------------------

void Clipboard::paste()
{
    if (const QMimeData* data = m_view.services.clipboard())
        pasteFromMimeData(*data, PasteForm::Markdown);
    else
        QApplication::beep();
}

// This form passes over images and HTML in pasteFromMimeData, and over links, drawings and
// Markdown in pasteText.
void Clipboard::pasteAsPlainText()
{
    if (const QMimeData* data = m_view.services.clipboard())
        pasteFromMimeData(*data, PasteForm::PlainText);
    else
        QApplication::beep();
}

bool Clipboard::isLiteralPasteTarget() const
{
    const int length = m_view.textStorage().length();
    if (length == 0)
        return false;
    // A caret at the very end has no character of its own, so the last one is asked: with length
    // 10, a caret at 10 looks at 9. For a selection, only its start decides.
    const Leaf& leaf
        = m_view.doc().para(std::min(m_view.selectedRange().location, length - 1)).info->leaf();
    return ViewText::isCodeOrRaw(leaf) || leaf.is<Leaf::Cell>();
}

// Images first, then the plain text. Rich text from other programs is read as Markdown only when
// it comes without a plain text, and never where text goes in literally.
void Clipboard::pasteFromMimeData(const QMimeData& data, PasteForm form)
{
    if (!m_view.isEditable()) {
        QApplication::beep();
        return;
    }
    if (form == PasteForm::Markdown) {
        // Tested before the literal target, so an image is handed to the image code even when the
        // caret is in code or a table cell.
        const std::vector<Images::Source> sources = Images::sources(data);
        if (!sources.empty()) {
            m_view.images().insert(sources);
            return;
        }
    }
    QString text = data.text();
    if (text.isEmpty() && form == PasteForm::Markdown && data.hasHtml() && !isLiteralPasteTarget())
        text = PastedHtml::markdown(data.html());
    // Reached with nothing in hand either because the data has no text or because its HTML gave no
    // Markdown.
    if (text.isEmpty()) {
        QApplication::beep();
        return;
    }
    pasteText(text, form);
}

// Code, raw blocks and table cells take the text as it is, a drawing's XML too; a web address
// over a selection links it; a drawing becomes its block; anything else is Markdown.
void Clipboard::pasteText(const QString& input, PasteForm form)
{
    // Done first, so that every route below works on the same converted text.
    const QString text = ViewText::withLineFeeds(input);
    if (form == PasteForm::PlainText || isLiteralPasteTarget()) {
        MarkdownTyping(m_view).insertPlainText(text);
        return;
    }
    const TextRange selection = m_view.selectedRange();
    if (!selection.isEmpty()) {
        // When linkSelection finds nothing to format it returns false, and the address goes on
        // below like any other text.
        if (const std::optional<QString> url = ViewText::singleLineURL(text);
            url && linkSelection(*url))
            return;
    }
    // Has to come before the Markdown step, which would otherwise read the drawing's XML as
    // Markdown.
    if (const std::optional<QString> xml = Drawings::source(text)) {
        m_view.drawings().insertSource(*xml);
        return;
    }
    MarkdownFragments(m_view).insertMarkdown(text);
}

// A web address pasted over formattable text links that text and inserts nothing.
bool Clipboard::linkSelection(const QString& url)
{
    const std::vector<TextRange> ranges = m_view.formattableRanges(m_view.selectedRange());
    if (ranges.empty())
        return false;
    m_view.edits().changeInline(ranges, [&url](TextStorage& storage, TextRange range) {
        storage.addAttribute(kLinkAttribute, AttributeValue(url), range);
    });
    return true;
}

// Drops --------------------------------------------------------------------------------------

bool Clipboard::canRead(const QMimeData& data)
{
    // HTML counts too, since a paste can turn it into Markdown.
    return Pasteboard::canRead(data) || data.hasHtml();
}

bool Clipboard::drop(const QMimeData& data, int index, Qt::DropAction action)
{
    const std::vector<Images::Source> sources = Images::sources(data);
    if (!sources.empty()) {
        m_view.setSelection(TextSelection::caret(index));
        m_view.images().insert(sources);
        return true;
    }
    // Files are settled before the text is asked for, because QMimeData::text can turn a list of
    // URLs into text, which would then land in the document. Once a local file is found, dropFiles
    // has the last word, even when it returns false.
    bool hasFiles = false;
    for (const QUrl& url : data.urls())
        hasFiles = hasFiles || url.isLocalFile();
    if (hasFiles)
        return dropFiles(data, index);
    const QString text = data.text();
    if (!text.isEmpty())
        return dropText(text, index, action);
    return false;
}

// The first file the data names as a drawing by its extension.
std::optional<QString> Clipboard::drawingFile(const QMimeData& data)
{
    for (const QUrl& url : data.urls()) {
        // Lower case makes "Plan.DRAWIO" match as well.
        const QString suffix = QFileInfo(url.toLocalFile()).suffix().toLower();
        if (url.isLocalFile() && (suffix == u"drawio" || suffix == u"dio"))
            return url.toLocalFile();
    }
    return std::nullopt;
}

std::optional<int> Clipboard::blockDropLocation(const QMimeData& data, int index) const
{
    const int length = m_view.textStorage().length();
    // Follows the order in drop: data that also yields images is inserted as images, so it has no
    // block location.
    if (!drawingFile(data) || !Images::sources(data).empty())
        return std::nullopt;
    // The inner max covers an empty document: std::clamp needs an upper bound no lower than the
    // lower one, and length - 1 would be -1.
    return m_view.drawings().landing(std::clamp(index, 0, std::max(0, length - 1)));
}

// A dropped drawing file becomes a drawing block at the drop; otherwise dropped Markdown files and
// folders open in the workspace, and other files are ignored.
bool Clipboard::dropFiles(const QMimeData& data, int index)
{
    if (const std::optional<QString> drawing = drawingFile(data)) {
        // A drawing file that yields no source falls through and is offered to the workspace like
        // the others. When one is inserted, the rest of the dropped files are left alone.
        if (const std::optional<QString> xml = Drawings::fileSource(*drawing)) {
            const int last = std::max(0, m_view.textStorage().length() - 1);
            m_view.setSelection(TextSelection::caret(std::clamp(index, 0, last)));
            m_view.setFocus(Qt::OtherFocusReason);
            m_view.drawings().insertSource(*xml);
            return true;
        }
    }
    bool opened = false;
    for (const QUrl& url : data.urls()) {
        if (url.isLocalFile() && m_view.services.openDropped)
            opened = m_view.services.openDropped(url.toLocalFile()) || opened;
    }
    return opened;
}

bool Clipboard::dropText(const QString& text, int index, Qt::DropAction action)
{
    const int length = m_view.textStorage().length();
    if (length == 0)
        return false;
    // The caret stays in front of the last character: with length 10, a drop at 10 goes to 9.
    const int location = std::clamp(index, 0, length - 1);
    m_view.setFocus(Qt::OtherFocusReason);
    const std::optional<TextRange> source = m_view.textDrag().source();
    // A copy, a drag from elsewhere, or a source reaching past the present end of the text is
    // simply inserted and removes nothing.
    if (action != Qt::MoveAction || !source || source->end() > length) {
        m_view.setSelection(TextSelection::caret(location));
        pasteText(text, PasteForm::Markdown);
        return true;
    }
    // Both edges count as inside: a source from 5 to 9 refuses a drop at 5 and at 9. moveText
    // therefore gets a location strictly before or after the source.
    if (location >= source->location && location <= source->end())
        return false;
    return moveText(text, location, *source);
}

// A move is one undo step. A source that cannot be removed whole (it cuts a table) refuses the
// move before anything changes, so the text is never left twice.
bool Clipboard::moveText(const QString& text, int location, TextRange source)
{
    // The result is only asked for its kind here and is not applied.
    if (EditorOps::deleteRange(m_view.doc(), source).kind() == OpResult::Kind::Noop) {
        QApplication::beep();
        return false;
    }
    // Without an undo manager the move still runs, but ungrouped, and it cannot be taken back
    // below.
    UndoManager* undo = m_view.undoRecording().manager();
    if (undo)
        undo->beginGroup();
    m_view.undoRecording().breakCoalescing();
    int start = location;
    int movedLength = 0;
    bool moved = true;
    // Behind the source the insertion goes first, as deleting first would shift the drop location.
    // Example: in 20 characters, 2 to 5 is dropped at 10. The paste makes the length 23 and puts
    // the caret at 13, and the deletion brings the length back to 20. So start is 10 - 3 = 7,
    // movedLength is 13 - 10 = 3, and 7 to 10 ends up selected.
    if (location > source.end()) {
        m_view.setSelection(TextSelection::caret(location));
        pasteText(text, PasteForm::Markdown);
        const int caret = m_view.selectedRange().location;
        const int before = m_view.textStorage().length();
        m_view.setSelection(TextSelection::of(source));
        moved = BlockDeletion(m_view).deleteSelection();
        // The shift is measured from the lengths, since a deletion by block rules need not remove
        // exactly the source's length.
        start = location - (before - m_view.textStorage().length());
        movedLength = caret - location;
    } else {
        // In front of the source, the deletion leaves the drop location where it is. The paste
        // waits for its success, so a refusal here has inserted nothing.
        m_view.setSelection(TextSelection::of(source));
        moved = BlockDeletion(m_view).deleteSelection();
        if (moved) {
            m_view.setSelection(TextSelection::caret(location));
            pasteText(text, PasteForm::Markdown);
            // Measured from the caret because text read as Markdown can have another length in the
            // document. This relies on the paste leaving the caret after what it inserted.
            movedLength = m_view.selectedRange().location - location;
        }
    }
    m_view.undoRecording().breakCoalescing();
    if (undo)
        undo->endGroup();
    // Must follow endGroup, so that undo takes back the closed group as a whole.
    if (!moved) {
        // The copy may already stand at the drop: take the whole step back.
        if (undo && location > source.end())
            m_view.undo();
        return false;
    }
    // If nothing was measured, or the range would pass the end of the text, the selection stays
    // where the edits left it.
    if (movedLength > 0 && start + movedLength <= m_view.textStorage().length())
        m_view.setSelection(TextSelection::of({ start, movedLength }));
    return true;
}

} // namespace wendroft
