// Drawings: fenced "drawio" blocks, opened in the drawing editor and written back as one undo step.

#include "EditorView/MarkdownTextView.h"

#include "BlockModel/AttributeKeys.h"
#include "Editor/Layout/EditorLayoutManager.h"
#include "Editor/Theme/DiagramRenderRequest.h"
#include "Platform/Text/LayoutManager.h"
#include "Platform/Text/TextStorage.h"

namespace wendroft {

// Recognises a drawing by its outer element alone: the trimmed text must begin with mxfile or
// mxGraphModel and end with the matching closing tag. A file cut off before that tag gives none.
// The opening test stops at the name, so attributes may follow, and the XML inside is not parsed.
std::optional<QString> MarkdownTextView::drawioSource(const QString& text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.startsWith(QLatin1String("<mxfile")))
        return trimmed.endsWith(QLatin1String("</mxfile>")) ? std::optional(trimmed) : std::nullopt;
    if (trimmed.startsWith(QLatin1String("<mxGraphModel")))
        return trimmed.endsWith(QLatin1String("</mxGraphModel>")) ? std::optional(trimmed)
                                                                  : std::nullopt;
    return std::nullopt;
}

std::optional<TextRange> MarkdownTextView::drawioRange(int index) const
{
    const int length = textStorage().length();
    // The position just after the text is allowed and stands for the last character: with length
    // 20, index 20 asks about 19. Any index beyond that gives none.
    if (length == 0 || index < 0 || index > length || !m_controller)
        return std::nullopt;
    return m_controller->drawioRange(std::min(index, length - 1));
}

std::optional<TextRange> MarkdownTextView::drawioBlock(QPointF viewportPoint)
{
    auto* manager = qobject_cast<EditorLayoutManager*>(&layoutManager());
    const int length = textStorage().length();
    if (!manager || length == 0)
        return std::nullopt;
    const QPointF origin = textContainerOrigin();
    // Two coordinate systems are in use: the glyph lookup takes a point in the container, while
    // the boxes are requested with the origin added and so are compared with the document point.
    const QPointF containerPoint = containerPointFromViewport(viewportPoint);
    const QPointF documentPoint = containerPoint + origin;
    const int hit = manager->glyphIndexForPoint(containerPoint);
    // A point low in a drawing's box may hit the character after it.
    for (const int candidate : { hit, hit - 1 }) {
        if (candidate < 0 || candidate >= length)
            continue;
        // The nearest glyph may belong to a box that the point misses, so the rectangle is tested
        // as well. Diagrams of other kinds are passed over.
        const auto box = manager->diagramBox(candidate, origin);
        if (box && box->mark->desired() && box->mark->desired()->kind == DiagramRenderKind::drawio()
            && box->rect.contains(documentPoint))
            return box->range;
    }
    return std::nullopt;
}

void MarkdownTextView::editDrawio(TextRange range)
{
    const int length = textStorage().length();
    if (!window()->isVisible() || length == 0 || range.end() > length || !services.editDrawing)
        return;
    // The range must start in a code block, whose id is needed to find the block again when the
    // result arrives.
    const auto* code = doc().para(range.location).info->leaf().as<Leaf::Code>();
    if (!code)
        return;
    const QString xml = textStorage().string().mid(range.location, range.length).trimmed();
    // The callback holds the block's id and not its range, since edits made meanwhile could move
    // the text. The guarded pointer turns the result into a no-op if the view has been destroyed.
    services.editDrawing(
        window(), xml, [view = QPointer(this), group = code->id](const QString& result) {
            if (view)
                view->replaceDrawio(group, result);
        });
}

// The editor's result goes into the block it was opened on, wherever that block is now.
void MarkdownTextView::replaceDrawio(int group, const QString& xml)
{
    const AttributedString& text = textStorage().text();
    if (text.isEmpty())
        return;
    std::optional<int> location;
    // Walks the block runs from the start and stops at the first one with this id. Its start is
    // enough, as replaceCodeBody is given a position and not a range.
    text.enumerateAttribute(kBlockAttribute, { 0, text.length() },
        [&](const std::optional<AttributeValue>& value, TextRange run, bool& stop) {
            const BlockInfoPtr info = value ? value->as<BlockInfo>() : nullptr;
            const auto* code = info ? info->leaf().as<Leaf::Code>() : nullptr;
            if (code && code->id == group) {
                location = run.location;
                stop = true;
            }
        });
    // The block was deleted while the drawing was being edited. The result is inserted at the
    // current selection as a new drawing instead of being lost.
    if (!location) {
        insertDrawioSource(xml);
        return;
    }
    applyEditOrMove(EditorOps::replaceCodeBody(doc(), *location, withLineFeeds(xml)));
}

void MarkdownTextView::insertDrawioSource(const QString& xml)
{
    // The drawing replaces the selection, so a selection that cannot be deleted stops the
    // insertion. The caret is read afterwards because the deletion may move it.
    if (textStorage().length() == 0 || !deleteSelectionContents())
        return;
    const int caret = selectedRange().location;
    const QStringList lines = withLineFeeds(xml).split(u'\n');
    if (!applyEditOrMove(EditorOps::insertCode(doc(), caret, QStringLiteral("drawio"), lines, 0)))
        return;
    // Selects the new drawing as a whole. If the selection left by the edit is not in a drawing,
    // it stays as it is.
    if (const std::optional<TextRange> drawing = drawioRange(selectedRange().location))
        setSelectedRange(*drawing);
}

void MarkdownTextView::insertDrawioBlock()
{
    if (!window()->isVisible() || !services.editDrawing)
        return;
    // An empty string opens the editor without a drawing. The result goes to the selection as it
    // is when the callback runs, which may differ from the one at the time of the command.
    services.editDrawing(window(), QString(), [view = QPointer(this)](const QString& result) {
        if (view)
            view->insertDrawioSource(result);
    });
}

void MarkdownTextView::editDrawioBlock()
{
    if (const std::optional<TextRange> drawing = drawioRange(selectedRange().location))
        editDrawio(*drawing);
}

std::optional<CommandState> MarkdownTextView::validateDrawing(const Command& command) const
{
    if (command.action == "insertDrawioBlock:")
        return CommandState { isEditable(), false };
    // Editing is offered only when the start of the selection lies in a drawing. For other actions
    // the method returns no state at all, which differs from a disabled one.
    if (command.action == "editDrawioBlock:")
        return CommandState { isEditable() && drawioRange(selectedRange().location), false };
    return std::nullopt;
}

// True means that the action is one of the two drawing commands, even if it then found nothing to
// do.
bool MarkdownTextView::performDrawing(const Command& command)
{
    if (command.action == "insertDrawioBlock:")
        insertDrawioBlock();
    else if (command.action == "editDrawioBlock:")
        editDrawioBlock();
    else
        return false;
    return true;
}

} // namespace wendroft
