/*
 * Stores draw.io drawings as code blocks whose body is the XML, and hands that XML to the view's
 * editDrawing service for editing. Opening a block passes its trimmed text along with a callback
 * that remembers the block's code id; the result then replaces the body of the block with that id,
 * or becomes a new block when none is left. A new drawing takes the same route with empty XML and
 * ends in insertSource. Text, selection and layout are read through m_view, and changes go through
 * its edits(), so nothing about a drawing is cached here.
 */
#include "EditorView/Drawings.h"

#include "BlockModel/AttributeKeys.h"
#include "Editor/Layout/EditorLayoutManager.h"
#include "Editor/Operations/EditorOps.h"
#include "Editor/Theme/DiagramRenderRequest.h"
#include "EditorView/BlockDeletion.h"
#include "EditorView/MarkdownTextView.h"
#include "EditorView/ViewText.h"
#include "Platform/Text/LayoutManager.h"
#include "Platform/Text/TextStorage.h"
#include "Support/CommandName.h"

#include <QFile>
#include <QPointer>
#include <QStringDecoder>

namespace wendroft {

Drawings::Drawings(MarkdownTextView& view)
    : m_view(view)
{ }

std::optional<QString> Drawings::source(const QString& text)
{
    // Only the opening and closing tags are compared; the XML between them is not parsed.
    // Surrounding white space is dropped first, so a file ending in a line feed still passes,
    // while one cut off before its closing tag gives none.
    const QString trimmed = text.trimmed();
    if (trimmed.startsWith(QLatin1String("<mxfile")))
        return trimmed.endsWith(QLatin1String("</mxfile>")) ? std::optional(trimmed) : std::nullopt;
    if (trimmed.startsWith(QLatin1String("<mxGraphModel")))
        return trimmed.endsWith(QLatin1String("</mxGraphModel>")) ? std::optional(trimmed)
                                                                  : std::nullopt;
    return std::nullopt;
}

std::optional<TextRange> Drawings::range(int index) const
{
    const int length = m_view.textStorage().length();
    if (length == 0 || index < 0 || index > length || !m_view.controller())
        return std::nullopt;
    // An index equal to the length is allowed, because the caret can stand after the last
    // character; it is moved back onto that character. With a length of 10, index 10 looks up 9.
    return m_view.controller()->drawioRange(std::min(index, length - 1));
}

std::optional<TextRange> Drawings::blockAt(QPointF viewportPoint) const
{
    auto* manager = qobject_cast<EditorLayoutManager*>(&m_view.layoutManager());
    const int length = m_view.textStorage().length();
    if (!manager || length == 0)
        return std::nullopt;
    const QPointF origin = m_view.textContainerOrigin();
    const QPointF containerPoint = m_view.textGeometry().containerPointFromViewport(viewportPoint);
    // Two coordinate spaces are in play: the glyph lookup takes a container point, while the box
    // is asked for with the origin, so its rectangle is tested against the point shifted by the
    // same origin.
    const QPointF documentPoint = containerPoint + origin;
    const int hit = manager->glyphIndexForPoint(containerPoint);
    // A point low in a drawing's box may hit the character after it.
    for (const int candidate : { hit, hit - 1 }) {
        if (candidate < 0 || candidate >= length)
            continue;
        const auto box = manager->diagramBox(candidate, origin);
        if (box && box->mark->desired() && box->mark->desired()->kind == DiagramRenderKind::drawio()
            && box->rect.contains(documentPoint))
            return box->range;
    }
    return std::nullopt;
}

void Drawings::edit(TextRange range)
{
    const int length = m_view.textStorage().length();
    if (!m_view.window()->isVisible() || length == 0 || range.end() > length
        || !m_view.services.editDrawing)
        return;
    // The range alone does not prove that this is code: a paragraph with another kind of leaf is
    // left alone.
    const auto* code = m_view.doc().para(range.location).info->leaf().as<Leaf::Code>();
    if (!code)
        return;
    const QString xml = m_view.textStorage().string().mid(range.location, range.length).trimmed();
    // The callback keeps the code id rather than the range, since edits made meanwhile would shift
    // a stored location. The QPointer turns null once the view is destroyed, and the result is
    // then dropped.
    m_view.services.editDrawing(
        m_view.window(), xml, [view = QPointer(&m_view), group = code->id](const QString& result) {
            if (view)
                view->drawings().replace(group, result);
        });
}

// The editor's result goes into the block it was opened on, wherever that block is now.
void Drawings::replace(int group, const QString& xml)
{
    const AttributedString& text = m_view.textStorage().text();
    if (text.isEmpty())
        return;
    std::optional<int> location;
    // Finds the first run whose block carries the id and stops there; any location inside the
    // block is enough for replaceCodeBody.
    text.enumerateAttribute(kBlockAttribute, { 0, text.length() },
        [&](const std::optional<AttributeValue>& value, TextRange run, bool& stop) {
            const BlockInfoPtr info = value ? value->as<BlockInfo>() : nullptr;
            const auto* code = info ? info->leaf().as<Leaf::Code>() : nullptr;
            if (code && code->id == group) {
                location = run.location;
                stop = true;
            }
        });
    if (!location) {
        insertSource(xml);
        return;
    }
    m_view.edits().applyEditOrMove(
        EditorOps::replaceCodeBody(m_view.doc(), *location, ViewText::withLineFeeds(xml)));
}

OpResult Drawings::insertion(const QStringList& lines, int caret) const
{
    return EditorOps::insertCode(m_view.doc(), caret, QStringLiteral("drawio"), lines, 0);
}

void Drawings::insertSource(const QString& xml)
{
    // The selection goes first, so that the new block takes its place; if it cannot be deleted,
    // nothing is inserted.
    if (!BlockDeletion(m_view).deleteSelection())
        return;
    const QStringList lines = ViewText::withLineFeeds(xml).split(u'\n');
    if (!m_view.edits().applyEditOrMove(insertion(lines, m_view.selectedRange().location)))
        return;
    // The selection is read again here because the edit has just moved it into the new text.
    if (const std::optional<TextRange> drawing = range(m_view.selectedRange().location))
        m_view.setSelectedRange(*drawing);
}

std::optional<int> Drawings::landing(int caret) const
{
    // A dry run: the operation is computed with one empty line and only its target location is
    // read, so the text does not change.
    const OpResult placed = insertion({ QString() }, caret);
    return placed.isEdit() ? std::optional(placed.edit().range.location) : std::nullopt;
}

void Drawings::insertBlock()
{
    if (!m_view.window()->isVisible() || !m_view.services.editDrawing)
        return;
    m_view.services.editDrawing(
        m_view.window(), QString(), [view = QPointer(&m_view)](const QString& result) {
            if (view)
                view->drawings().insertSource(result);
        });
}

void Drawings::editBlock()
{
    if (const std::optional<TextRange> drawing = range(m_view.selectedRange().location))
        edit(*drawing);
}

std::optional<CommandState> Drawings::validate(const Command& command) const
{
    if (command.is(CommandName::InsertDrawioBlock))
        return CommandState { m_view.isEditable(), false };
    if (command.is(CommandName::EditDrawioBlock))
        return CommandState { m_view.isEditable() && range(m_view.selectedRange().location),
            false };
    return std::nullopt;
}

bool Drawings::perform(const Command& command)
{
    if (command.is(CommandName::InsertDrawioBlock))
        insertBlock();
    else if (command.is(CommandName::EditDrawioBlock))
        editBlock();
    else
        return false;
    return true;
}

std::optional<QString> Drawings::fileSource(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString text = decoder(file.readAll());
    // Bytes that are not valid UTF-8 reject the whole file, rather than letting replacement
    // characters into the drawing.
    if (decoder.hasError())
        return std::nullopt;
    return source(text);
}

} // namespace wendroft
