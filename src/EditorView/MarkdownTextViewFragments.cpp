/*
 * Inserts Markdown source or ready pieces at the selection, and recognises a text that is a single
 * URL. The selection and a divider under the caret are cleared first, and the caret is read again
 * after each of these edits because they move it.
 */
#include "EditorView/MarkdownTextView.h"

#include "Markdown/MarkdownImporter.h"

#include <QApplication>

namespace wendroft {

void MarkdownTextView::insertMarkdown(const QString& markdown)
{
    MarkdownImporter importer(m_controller ? m_controller->baseURL() : std::nullopt);
    // The source goes along as the fallback, for places where the pieces cannot be inserted.
    insertPieces(EditorOps::pieces(importer.importFragment(markdown)), markdown);
}

// The selection's deletion, a divider's replacement and the insertion are separate undo steps.
void MarkdownTextView::insertPieces(
    const std::vector<EditorOps::Piece>& pieces, const std::optional<QString>& fallback)
{
    if (pieces.empty() || textStorage().length() == 0)
        return;
    // If the selection could not be deleted, nothing is inserted.
    if (!deleteSelectionContents())
        return;
    int caret = selectedRange().location;
    if (doc().para(caret).info->leaf().is<Leaf::Divider>()) {
        if (!m_edits.applyEditOrMove(EditorOps::deleteDivider(doc(), caret)))
            return;
        caret = selectedRange().location;
    }
    const OpResult result = EditorOps::insertPieces(doc(), caret, pieces);
    // Only a result of kind System takes the fallback: the literal text, or a beep when there is
    // none.
    if (result.kind() != OpResult::Kind::System) {
        m_edits.applyEditOrMove(result);
        return;
    }
    if (fallback)
        insertPlainText(*fallback);
    else
        QApplication::beep();
}

std::optional<QString> MarkdownTextView::singleLineURL(const QString& text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty() || std::ranges::any_of(trimmed, [](QChar c) { return c.isSpace(); }))
        return std::nullopt;
    const QString lower = trimmed.toLower();
    static const QStringList kPrefixes { QStringLiteral("http://"), QStringLiteral("https://"),
        QStringLiteral("ftp://"), QStringLiteral("file://"), QStringLiteral("mailto:") };
    for (const QString& prefix : kPrefixes) {
        // Something must follow the prefix, so "mailto:" alone is refused. Case is ignored in the
        // test but kept in the result: "MAILTO:a" comes back as it is.
        if (lower.startsWith(prefix) && trimmed.size() > prefix.size())
            return trimmed;
    }
    return std::nullopt;
}

} // namespace wendroft
