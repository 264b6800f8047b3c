#pragma once

#include "BlockModel/SyntaxToken.h"
#include "Editor/Theme/DiagramKind.h"
#include "Markdown/Renderer.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace wendroft {

class ImageAttachment;

// Writes the body of an HTML page for a document in the block model: one element per block,
// inline styles, links and images, footnote references numbered by first use and the footnotes
// section last. One writer per body, used by one thread over a text nobody changes meanwhile.
class HTMLWriter
{
public:
    // The address to put into an image's src.
    using ImageSource = std::function<QString(const ImageAttachment&)>;
    // Embeds a rendered diagram or formula; its answer goes into the body verbatim, nothing makes
    // the writer fall back to the source text.
    using DiagramEmbed = std::function<std::optional<QString>(DiagramKind, const QString& source)>;

    HTMLWriter(const Renderer& renderer, ImageSource imageSource, DiagramEmbed diagram = {});

    // The blocks in document order, then the footnotes section. Numbering and heading ids grow
    // while writing, so a writer gives one body only.
    QString body();

    enum class DataImages { Refused, Allowed };
    // The address unchanged, or "" for a script address or a data: address other than an
    // allowed image; controls and white space inside the scheme do not hide it.
    static QString safeURL(const QString& url, DataImages dataImages);
    // Escaped code with token spans; without a language only escaped.
    static QString highlighted(const QString& code, const std::optional<QString>& language);
    // Escaped code with a span per token; tokens that overlap a written one or reach past the
    // end are left unstyled.
    static QString markTokens(const QString& code, QList<SyntaxToken> tokens);

private:
    using Para = Renderer::Para;
    using Node = Renderer::Node;
    using ListItem = Renderer::ListItem;
    using ListNode = Renderer::ListNode;
    using ParaSpan = Renderer::ParaSpan;
    using Run = Renderer::Run;

    // How a list item's paragraphs are written: a tight list's without <p>, a done task's marked.
    struct ItemParagraphs
    {
        bool tight = false;
        bool done = false;
    };

    void collectFootnoteDefinitions();
    QString block(const Node& node, ItemParagraphs item);
    QString blocks(const std::vector<Node>& nodes);
    QString leaf(int index, ItemParagraphs item);
    std::optional<QString> diagramBlock(ParaSpan span);
    QString codeBlock(const QString& info, ParaSpan span);
    QString rawBlock(ParaSpan span);
    QString table(ParaSpan span);
    QString listHTML(const ListNode& list);
    QString slug(const QString& text);
    QStringList codeLines(ParaSpan span) const;
    QString inlineHTML(TextRange range);
    QString run(const Run& run);
    QString linkFootnotes(const QString& html);
    QString footnoteReference(const QString& label);
    QString footnotesSection();

    const Renderer& m_renderer;
    ImageSource m_imageSource;
    DiagramEmbed m_diagram;
    QHash<QString, int> m_usedIDs; // slug base to the headings that used it
    QHash<QString, int> m_footnoteDefinitions; // label to its definition's paragraph
    QSet<int> m_footnoteParagraphs; // definitions: not written as blocks
    QStringList m_footnoteOrder; // labels by first reference
    QHash<QString, int> m_footnoteCounts; // references written per label
};

} // namespace wendroft
