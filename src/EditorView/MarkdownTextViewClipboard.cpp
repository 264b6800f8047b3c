/*
 * Turns a selection into Markdown and RTF for the clipboard, and routes pasted or dropped data to
 * the edit that fits it. Cut and copy share createMimeDataFromSelection; both paste commands go
 * through pasteFromMimeData, and its text, like dropped text, ends in pasteText, which picks
 * literal insertion, a link, a drawing or Markdown. Most of these steps act on the current
 * selection, so the drop code sets the caret before it inserts. A drag within the view goes
 * through moveText, which combines that paste with a deletion in one undo group.
 */
#include "EditorView/MarkdownTextView.h"

#include "BlockModel/AttributeKeys.h"
#include "BlockModel/MathAttachment.h"
#include "Editor/Theme/BlockGeometry.h"
#include "EditorView/PastedHtml.h"
#include "Markdown/MarkdownExporter.h"
#include "Markdown/Renderer.h"
#include "Platform/Text/Pasteboard.h"
#include "Platform/Text/RtfWriter.h"
#include "Platform/Text/TextAttachment.h"
#include "Platform/Text/TextAttributes.h"
#include "Platform/Text/TextStorage.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFontInfo>
#include <QMimeData>
#include <QStringDecoder>
#include <QUrl>

#include <algorithm>

namespace wendroft {

namespace {

constexpr double kSmallestRtfSize = 6; // below it a run is written at kFallbackRtfSize
constexpr double kFallbackRtfSize = 13;
constexpr double kUnstyledRtfSize = 14;

// The inline style is stored as a number, so integer and double values are both accepted. A
// missing attribute or another type gives the empty style.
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
        // QFont reports a pixel size of -1 when the font was set in points, hence the test before
        // falling back to the point size.
        const double size = font.pixelSize() > 0 ? font.pixelSize() : font.pointSizeF();
        // The limit itself is kept: a size of 6 is written as 6, while 5 becomes 13.
        run.pointSize = size < kSmallestRtfSize ? kFallbackRtfSize : size;
        fixedPitch = QFontInfo(font).fixedPitch();
        boldFont = font.bold();
    } else {
        run.pointSize = kUnstyledRtfSize;
    }
    const bool monospace = fixedPitch || style.testFlag(InlineStyleFlag::Kbd);
    // The run's own family is dropped. The reader gets the system's fixed or general family,
    // depending only on whether the font has a fixed pitch or the text is styled as Kbd.
    run.fontFamily = QFontDatabase::systemFont(
        monospace ? QFontDatabase::FixedFont : QFontDatabase::GeneralFont)
                         .family();
    // Bold can come from the font alone, without the Bold flag. Italic below is taken from the
    // flag only.
    run.bold = style.testFlag(InlineStyleFlag::Bold) || boldFont;
    run.italic = style.testFlag(InlineStyleFlag::Italic);
    // An offset on text that is neither subscript nor superscript is left out of the RTF.
    if (style.testFlag(InlineStyleFlag::Subscript) || style.testFlag(InlineStyleFlag::Superscript))
        run.baselineOffset = attributes.value(kBaselineOffsetAttribute).toDouble();
    run.underline = style.testFlag(InlineStyleFlag::Underline);
    run.strikethrough = style.testFlag(InlineStyleFlag::Strikethrough);
    const AttributeValue link = attributes.value(kLinkAttribute);
    if (link.isString()) {
        // Only a link with a scheme is passed on. A relative target such as notes.md is a valid
        // URL but has no scheme, so its text is written without a link.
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
        const auto value
            = c == kAttachmentCharacter ? text.attribute(kAttachmentAttribute, i) : std::nullopt;
        const auto math = value ? value->as<MathAttachment>() : nullptr;
        out += math ? u'$' + math->latex() + u'$' : QString(c);
    }
    return out;
}

} // namespace

// Markdown of a selection ---------------------------------------------------------------------

QString MarkdownTextView::markdown(TextRange range) const
{
    const AttributedString& text = textStorage().text();
    range = range.clamped(text.length());
    if (text.isEmpty())
        return {};
    const ParagraphEntry first = doc().para(range.location);
    // The selection stays within the first paragraph's content and does not take in its line
    // break, so no block syntax is written: part of a heading is copied as inline text only.
    if (range.end() <= first.content.end()) {
        if (isCodeOrRaw(first.info->leaf()))
            return text.string().mid(range.location, range.length);
        if (range.isEmpty())
            return {};
        return Renderer(text.attributedSubstring(range))
            .inlineMarkdown({ 0, range.length }, Renderer::InlineContext::Paragraph);
    }
    const std::vector<ParagraphEntry> touched = doc().paragraphs(range);
    // Every touched paragraph must belong to the first one's block. Two separate code blocks fail
    // this and go to the exporter, which keeps them as blocks.
    const bool oneCodeBlock = isCodeOrRaw(first.info->leaf())
        && std::ranges::all_of(touched, [&](const ParagraphEntry& para) {
               return BlockGeometry::sameLeafGroup(*para.info, *first.info);
           });
    if (oneCodeBlock) {
        QStringList lines;
        for (const ParagraphEntry& para : touched) {
            const TextRange part = para.content.intersection(range);
            // A blank code line has an empty intersection but still adds an empty string, so the
            // join keeps the line: a, blank, b gives a, two line feeds, b.
            lines.append(
                part.isEmpty() ? QString() : text.string().mid(part.location, part.length));
        }
        return lines.join(u'\n');
    }
    AttributedString selected = text.attributedSubstring(range);
    // A selection that stops in the middle of a paragraph lacks the line break that ends it. The
    // one appended here carries the block info of the last touched paragraph, so the fragment ends
    // as a complete paragraph of that kind.
    if (!selected.string().endsWith(u'\n') && !touched.empty())
        selected.append(EditorOps::newlineString(touched.back().info, std::nullopt));
    return MarkdownExporter().exportFragment(selected);
}

QByteArray MarkdownTextView::richText(TextRange range) const
{
    const AttributedString& text = textStorage().text();
    range = range.clamped(text.length());
    std::vector<RtfRun> runs;
    // The callback runs once per stretch of equal attributes, so each RtfRun has a single look: ab
    // with only the b bold gives two runs.
    text.enumerateAttributes(range, [&](const Attributes& attributes, TextRange run, bool&) {
        runs.push_back(rtfRun(rtfText(text, run), attributes));
    });
    return writeRtf(runs);
}

// Copy and cut -------------------------------------------------------------------------------

// Markdown for this editor and plain-text readers, RTF for rich-text programs.
QMimeData* MarkdownTextView::createMimeDataFromSelection() const
{
    const TextRange range = selectedRange();
    if (range.isEmpty() || textStorage().length() == 0)
        return nullptr;
    // From kRichTextLimit on, the RTF is left empty and the selection is offered as Markdown
    // alone.
    const QByteArray rtf = range.length < kRichTextLimit ? richText(range) : QByteArray();
    return Pasteboard::makeTextMimeData(markdown(range), rtf);
}

void MarkdownTextView::copy()
{
    if (QMimeData* data = createMimeDataFromSelection())
        services.setClipboard(data);
}

void MarkdownTextView::cut()
{
    // In a read-only view cutting only copies.
    if (!isEditable()) {
        copy();
        return;
    }
    // The data is built from the selection, so this has to come before the deletion. Without data
    // nothing is deleted.
    QMimeData* data = createMimeDataFromSelection();
    if (!data)
        return;
    services.setClipboard(data);
    deleteSelectionContents();
}

// Paste --------------------------------------------------------------------------------------

void MarkdownTextView::paste()
{
    if (const QMimeData* data = services.clipboard())
        pasteFromMimeData(*data, false);
    else
        QApplication::beep();
}

void MarkdownTextView::pasteAsPlainText()
{
    if (const QMimeData* data = services.clipboard())
        pasteFromMimeData(*data, true);
    else
        QApplication::beep();
}

bool MarkdownTextView::isLiteralPasteTarget() const
{
    const int length = textStorage().length();
    if (length == 0)
        return false;
    // A caret at the very end has no character of its own, so the last one decides: in a text of
    // length 10, caret 10 looks at index 9. For a range, only its start counts.
    const Leaf& leaf = doc().para(std::min(selectedRange().location, length - 1)).info->leaf();
    return isCodeOrRaw(leaf) || leaf.is<Leaf::Cell>();
}

// Images first, then the plain text. Rich text from other programs is read as Markdown only when
// it comes without a plain text, and never where text goes in literally.
void MarkdownTextView::pasteFromMimeData(const QMimeData& data, bool plain)
{
    if (!isEditable()) {
        QApplication::beep();
        return;
    }
    // Pasting as plain text skips both the images here and the HTML below, so data without a plain
    // text ends in the beep.
    if (!plain) {
        const std::vector<ImageSource> sources = imageSources(data);
        if (!sources.empty()) {
            insertImages(sources);
            return;
        }
    }
    QString text = data.text();
    if (text.isEmpty() && !plain && data.hasHtml() && !isLiteralPasteTarget())
        text = PastedHtml::markdown(data.html());
    if (text.isEmpty()) {
        QApplication::beep();
        return;
    }
    pasteText(text, plain);
}

// Code, raw blocks and table cells take the text as it is, a drawing's XML too; a web address
// over a selection links it; a drawing becomes its block; anything else is Markdown.
void MarkdownTextView::pasteText(const QString& input, bool plain)
{
    const QString text = withLineFeeds(input);
    if (plain || isLiteralPasteTarget()) {
        insertPlainText(text);
        return;
    }
    const TextRange selection = selectedRange();
    if (!selection.isEmpty()) {
        // When linkSelection finds nothing it can format it returns false, and the address goes on
        // to be inserted as Markdown like other text.
        if (const std::optional<QString> url = singleLineURL(text); url && linkSelection(*url))
            return;
    }
    if (const std::optional<QString> xml = drawioSource(text)) {
        insertDrawioSource(*xml);
        return;
    }
    insertMarkdown(text);
}

// A web address pasted over formattable text links that text and inserts nothing.
bool MarkdownTextView::linkSelection(const QString& url)
{
    // An empty list tells the caller that no link was set, so it can still paste the address.
    const std::vector<TextRange> ranges = formattableRanges(selectedRange());
    if (ranges.empty())
        return false;
    changeInline(ranges, [&url](TextStorage& storage, TextRange range) {
        storage.addAttribute(kLinkAttribute, AttributeValue(url), range);
    });
    return true;
}

// Drops --------------------------------------------------------------------------------------

bool MarkdownTextView::canInsertFromMimeData(const QMimeData& data) const
{
    return Pasteboard::canRead(data) || data.hasHtml();
}

bool MarkdownTextView::dropMimeData(const QMimeData& data, int index, bool moving)
{
    const std::vector<ImageSource> sources = imageSources(data);
    if (!sources.empty()) {
        setSelection(TextSelection::caret(index));
        insertImages(sources);
        return true;
    }
    // Once a local file is among the URLs, the drop is settled by dropFiles. QMimeData can offer
    // URLs as text too, so falling through would insert the path of a file that was not opened.
    bool hasFiles = false;
    for (const QUrl& url : data.urls())
        hasFiles = hasFiles || url.isLocalFile();
    if (hasFiles)
        return dropFiles(data, index);
    const QString text = data.text();
    if (!text.isEmpty())
        return dropText(text, index, moving);
    return false;
}

// A dropped drawing file becomes a drawing block at the drop; otherwise dropped Markdown files and
// folders open in the workspace, and other files are ignored.
bool MarkdownTextView::dropFiles(const QMimeData& data, int index)
{
    const QList<QUrl> urls = data.urls();
    // Only the first drawing file is looked at. The suffix is compared in lower case, so
    // PLAN.DRAWIO matches too.
    const auto drawing = std::ranges::find_if(urls, [](const QUrl& url) {
        const QString suffix = QFileInfo(url.toLocalFile()).suffix().toLower();
        return url.isLocalFile() && (suffix == u"drawio" || suffix == u"dio");
    });
    if (drawing != urls.end()) {
        // A file that holds no drawing despite its suffix is not inserted; it goes through the
        // loop below with the others.
        if (const std::optional<QString> xml = drawioFile(drawing->toLocalFile())) {
            const int last = std::max(0, textStorage().length() - 1);
            setSelection(TextSelection::caret(std::clamp(index, 0, last)));
            setFocus(Qt::OtherFocusReason);
            insertDrawioSource(*xml);
            return true;
        }
    }
    bool opened = false;
    for (const QUrl& url : data.urls()) {
        // The call stands to the left of the "or" so that it runs for each local file. The other
        // way round, the first file opened would stop the rest from being passed on.
        if (url.isLocalFile() && services.openDropped)
            opened = services.openDropped(url.toLocalFile()) || opened;
    }
    return opened;
}

// The draw.io document a drawing file holds; none when it cannot be read as UTF-8 or holds none.
std::optional<QString> MarkdownTextView::drawioFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QStringDecoder decoder(QStringDecoder::Utf8);
    // Assigning to a QString is what runs the decoding; the decoder's call alone returns a lazy
    // result. The error state can therefore be tested only after this line.
    const QString text = decoder(file.readAll());
    if (decoder.hasError())
        return std::nullopt;
    return drawioSource(text);
}

bool MarkdownTextView::dropText(const QString& text, int index, bool moving)
{
    const int length = textStorage().length();
    if (length == 0)
        return false;
    const int location = std::clamp(index, 0, length - 1);
    setFocus(Qt::OtherFocusReason);
    const std::optional<TextRange> source = textDragSource();
    // A copy, a drag that did not start in this view, or a source that no longer fits the text is
    // inserted at the drop and nothing is removed.
    if (!moving || !source || source->end() > length) {
        setSelection(TextSelection::caret(location));
        pasteText(text, false);
        return true;
    }
    // Both ends count as inside: with a source from 4 to 7, drops at 4, 5, 6 and 7 change nothing.
    if (location >= source->location && location <= source->end())
        return false;
    return moveText(text, location, *source);
}

// A move is one undo step. A source that cannot be removed whole (it cuts a table) refuses the
// move before anything changes, so the text is never left twice.
bool MarkdownTextView::moveText(const QString& text, int location, TextRange source)
{
    // The result is only tested, not applied, so this is a trial run that leaves the document as
    // it was.
    if (EditorOps::deleteRange(doc(), source).kind() == OpResult::Kind::Noop) {
        QApplication::beep();
        return false;
    }
    UndoManager* undo = undoManager();
    if (undo)
        undo->beginGroup();
    breakUndoCoalescing();
    int start = location;
    int movedLength = 0;
    bool moved = true;
    // Of the two places, the later one is edited first, so the earlier one keeps its position.
    // Here the drop lies after the source: the paste cannot shift the source, which is then
    // removed at its old range.
    if (location > source.end()) {
        setSelection(TextSelection::caret(location));
        pasteText(text, false);
        const int caret = selectedRange().location;
        const int before = textStorage().length();
        setSelection(TextSelection::of(source));
        moved = deleteSelectionContents();
        // The drop position moves back by what the deletion took. With source 2 to 5 and a drop at
        // 10, pasting 3 characters puts the caret at 13; deleting 3 gives start 7, and movedLength
        // is 13 - 10 = 3.
        start = location - (before - textStorage().length());
        movedLength = caret - location;
    } else {
        // The drop lies before the source, since dropText has ruled out positions inside it.
        // Deleting first leaves the location valid, and a refused deletion means that nothing is
        // pasted.
        setSelection(TextSelection::of(source));
        moved = deleteSelectionContents();
        if (moved) {
            setSelection(TextSelection::caret(location));
            pasteText(text, false);
            movedLength = selectedRange().location - location;
        }
    }
    breakUndoCoalescing();
    if (undo)
        undo->endGroup();
    // The group is closed by now, so one undo covers the paste.
    if (!moved) {
        // The copy may already stand at the drop: take the whole step back.
        if (undo && location > source.end())
            TextView::undo();
        return false;
    }
    // Selects the moved text at its new place. If the caret did not advance, or the range would
    // run past the end, the selection stays as the edits left it.
    if (movedLength > 0 && start + movedLength <= textStorage().length())
        setSelection(TextSelection::of({ start, movedLength }));
    return true;
}

} // namespace wendroft
