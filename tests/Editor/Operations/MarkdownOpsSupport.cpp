/*
 * Takes an editor operation from marked Markdown to marked Markdown. importMarked reads the text
 * twice, with its markers to find the selection and without them to get the document; runMarkdown
 * hands both to the operation, and exportMarked puts markers at the resulting selection before
 * writing. The baseline captured on import travels with the document to the export.
 */
#include "MarkdownOpsSupport.h"

#include "Editor/Operations/EditorOpsInternal.h"
#include "Markdown/MarkdownExporter.h"
#include "Markdown/MarkdownImporter.h"
#include "OpsTestSupport.h"
#include "ReadBack.h"

#include <gtest/gtest.h>

namespace wendroft::opstest {

namespace {

constexpr QChar kCaret = QChar(0x00A6);
constexpr QChar kSelectionStart = QChar(0x00AB);
constexpr QChar kSelectionEnd = QChar(0x00BB);

bool isMarker(QChar ch)
{
    return ch == kCaret || ch == kSelectionStart || ch == kSelectionEnd;
}

// The marker takes the attributes of the character it is put in front of, so it joins that
// character's paragraph, even before a line feed. There has to be a character at this position.
void insertMarker(AttributedString& text, int at, QChar marker)
{
    text.replaceCharacters(
        TextRange { at, 0 }, AttributedString(QString(marker), text.attributes(at)));
}

} // namespace

MarkdownDocument importMarked(const QString& markdown)
{
    // The markers are plain text in the marked import, so without them its positions are those
    // of the clean document.
    const AttributedString marked = MarkdownImporter().importDocument(markdown).content;
    TextRange selection;
    // Markers passed so far, so i - removed is a place in the clean text: in "a«bc»d" the start is
    // 1 and the end 4 - 1 = 3, a length of 2.
    int removed = 0;
    for (int i = 0; i < marked.length(); ++i) {
        const QChar ch = marked.string().at(i);
        if (ch == kCaret || ch == kSelectionStart)
            selection = TextRange { i - removed, 0 };
        else if (ch == kSelectionEnd)
            selection.length = i - removed - selection.location;
        removed += isMarker(ch) ? 1 : 0;
    }
    QString clean = markdown;
    clean.removeIf(isMarker);
    MarkdownImporter::Result imported = MarkdownImporter().importDocument(clean);
    // Captured before a trailing paragraph may be appended, so the baseline covers just what was
    // read.
    Baseline baseline = MarkdownExporter().captureBaseline(imported.content);
    ensureTrailingParagraph(imported.content);
    return MarkdownDocument { imported.content, imported.meta, selection, std::move(baseline) };
}

QString exportMarked(const MarkdownDocument& document)
{
    AttributedString text = document.text;
    if (document.selection.isEmpty()) {
        insertMarker(text, document.selection.location, kCaret);
    } else {
        // The end goes in first, since a marker at the start would shift it by one.
        insertMarker(text, document.selection.end(), kSelectionEnd);
        insertMarker(text, document.selection.location, kSelectionStart);
    }
    return MarkdownExporter().exportMarkdown(text, document.meta, document.baseline, std::nullopt);
}

QString runMarkdown(
    const QString& markdown, const std::function<OpResult(const EditorOps::Doc&, TextRange)>& op)
{
    MarkdownDocument document = importMarked(markdown);
    EXPECT_EQ(invariantViolation(document.text), QString()) << "imported";
    const OpResult result = op(EditorOps::Doc(document.text), document.selection);
    switch (result.kind()) {
    case OpResult::Kind::Noop:
        return QStringLiteral("noop");
    case OpResult::Kind::System:
        return QStringLiteral("system");
    case OpResult::Kind::MoveCaret:
        document.selection = TextRange { result.caret(), 0 };
        return QStringLiteral("moveCaret\n") + exportMarked(document);
    case OpResult::Kind::Edit:
        break;
    }
    document.text = apply(document.text, result.edit());
    document.selection = result.edit().selection;
    // The check below wants a heading or plain paragraph last; appending one leaves the
    // selection's positions valid.
    ensureTrailingParagraph(document.text);
    EXPECT_EQ(invariantViolation(document.text), QString())
        << describe(document.text).join(u'\n').toStdString();
    return exportMarked(document);
}

} // namespace wendroft::opstest
