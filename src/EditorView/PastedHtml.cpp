/*
 * Turns HTML into trimmed GitHub-style Markdown by way of a Qt text document. Elements without
 * readable text are cut from the source before parsing, and images are taken out of the parsed
 * document before it is written as Markdown.
 */
#include "EditorView/PastedHtml.h"

#include <QRegularExpression>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFragment>

#include <vector>

namespace wendroft {

namespace {

// A document that loads no resource at all, where Qt's own would read local files.
class OfflineDocument : public QTextDocument
{
protected:
    QVariant loadResource(int, const QUrl&) override { return {}; }
};

// Elements whose content is no text to keep.
QString withoutHiddenElements(QString html)
{
    // The closing tag must repeat the opening name, and the match stops at the first one, so text
    // between two style elements is kept. The dot also matches line breaks, for elements that span
    // lines.
    static const QRegularExpression hidden(
        QStringLiteral("<(script|style|iframe|object|template|noscript)\\b.*?</\\1\\s*>"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    return html.remove(hidden);
}

void removeImages(QTextDocument& document)
{
    std::vector<std::pair<int, int>> images;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (fragment.isValid() && fragment.charFormat().isImageFormat())
                images.emplace_back(fragment.position(), fragment.length());
        }
    }
    QTextCursor cursor(&document);
    // Images are collected first and removed from the back, so earlier positions stay right: with
    // images at 3 and 9, removing 9 leaves 3 valid.
    for (auto image = images.rbegin(); image != images.rend(); ++image) {
        cursor.setPosition(image->first);
        cursor.setPosition(image->first + image->second, QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
    }
}

} // namespace

QString PastedHtml::markdown(const QString& html)
{
    OfflineDocument document;
    document.setHtml(withoutHiddenElements(html));
    removeImages(document);
    return document.toMarkdown(QTextDocument::MarkdownDialectGitHub).trimmed();
}

} // namespace wendroft
