/*
 * Turns a rendered document's block tree into the HTML body of a page. body() first finds the
 * footnote definitions, then sends the top-level nodes through block(), which picks a writer for
 * each kind and comes back to itself for nested content; text ends up in inlineHTML() and run().
 * Image addresses and diagram markup come from the two callbacks given to the constructor. Heading
 * ids and footnote numbers are handed out during the walk and kept in members, so blocks have to
 * be written in reading order and the footnote section after them.
 */
#include "Document/Export/HTMLWriter.h"

#include "BlockModel/AttributeKeys.h"
#include "BlockModel/ImageAttachment.h"
#include "BlockModel/MathAttachment.h"
#include "Editor/Theme/SyntaxHighlighter.h"
#include "Markdown/Footnote.h"
#include "Markdown/HeadingAnchor.h"
#include "Markdown/LineText.h"
#include "Support/Localization.h"

#include <QRegularExpression>

#include <algorithm>
#include <array>
#include <map>
#include <utility>

namespace wendroft {

using namespace Qt::StringLiterals;

namespace {

// Goes through the text once, so an ampersand that escaping has just produced is not escaped
// again. Quotes stay as they are, which suits element content; attribute values need
// escapedAttribute().
QString escapedText(QStringView text)
{
    QString escaped;
    escaped.reserve(text.size());
    for (const QChar c : text) {
        if (c == u'&')
            escaped += u"&amp;";
        else if (c == u'<')
            escaped += u"&lt;";
        else if (c == u'>')
            escaped += u"&gt;";
        else
            escaped += c;
    }
    return escaped;
}

// Covers double quotes but not single ones, so the attributes written with it have to stand in
// double quotes.
QString escapedAttribute(QStringView text)
{
    return escapedText(text).replace(u'"', u"&quot;"_s);
}

const QRegularExpression& spacesAndTabs()
{
    static const QRegularExpression pattern(QStringLiteral("[ \\t]+"));
    return pattern;
}

// Inline styles as HTML elements, outermost first.
struct StyleTag
{
    InlineStyleFlag style;
    QLatin1StringView tag;
};
// The order here is the nesting in the page. Code comes last, so the code element directly
// encloses the text and the other styles wrap around it.
constexpr std::array<StyleTag, 9> kStyleTags { {
    { InlineStyleFlag::Strikethrough, QLatin1StringView("del") },
    { InlineStyleFlag::Underline, QLatin1StringView("u") },
    { InlineStyleFlag::Highlight, QLatin1StringView("mark") },
    { InlineStyleFlag::Bold, QLatin1StringView("strong") },
    { InlineStyleFlag::Italic, QLatin1StringView("em") },
    { InlineStyleFlag::Kbd, QLatin1StringView("kbd") },
    { InlineStyleFlag::Subscript, QLatin1StringView("sub") },
    { InlineStyleFlag::Superscript, QLatin1StringView("sup") },
    { InlineStyleFlag::Code, QLatin1StringView("code") },
} };

// Starts with a space so that it can be joined straight to the tag name. Without an alignment
// there is no attribute, and the stylesheet's own cell alignment applies.
QString alignmentStyle(ColumnAlign align)
{
    switch (align) {
    case ColumnAlign::None:
        return {};
    case ColumnAlign::Left:
        return QStringLiteral(" style=\"text-align:left\"");
    case ColumnAlign::Center:
        return QStringLiteral(" style=\"text-align:center\"");
    case ColumnAlign::Right:
        return QStringLiteral(" style=\"text-align:right\"");
    }
    return {};
}

} // namespace

// The diagram callback may be empty: it is tested before use, and diagrams and formulas then come
// out as text. The image callback is called without such a test, so a document with images needs
// one.
HTMLWriter::HTMLWriter(const Renderer& renderer, ImageSource imageSource, DiagramEmbed diagram)
    : m_renderer(renderer)
    , m_imageSource(std::move(imageSource))
    , m_diagram(std::move(diagram))
{ }

// Meant for one call per writer: a second would carry on from the heading ids and footnote counts
// of the first. The definitions have to be known before the first block is written, since
// linkFootnotes() looks labels up there and block() leaves their paragraphs out.
QString HTMLWriter::body()
{
    collectFootnoteDefinitions();
    QString html;
    for (const Node& node : m_renderer.topLevel())
        html += block(node, {});
    return html + footnotesSection();
}

// Accepts a plain paragraph at the top level that sits in no container. m_footnoteDefinitions
// leads from a label to its paragraph, and m_footnoteParagraphs holds the paragraphs that block()
// must skip.
void HTMLWriter::collectFootnoteDefinitions()
{
    for (const Node& node : m_renderer.topLevel()) {
        const auto* leaf = node.as<Node::LeafParagraph>();
        if (!leaf)
            continue;
        const Para& para = m_renderer.paras()[leaf->index];
        if (!para.info->leaf().is<Leaf::Paragraph>() || !para.info->chain().isEmpty())
            continue;
        const auto definition = Footnote::definition(
            QStringView(m_renderer.ns()).mid(para.content.location, para.content.length));
        // The first definition of a label wins. A later one with the same label enters neither
        // collection and so is printed as an ordinary paragraph.
        if (definition && !m_footnoteDefinitions.contains(definition->label)) {
            m_footnoteDefinitions.insert(definition->label, leaf->index);
            m_footnoteParagraphs.insert(leaf->index);
        }
    }
}

// The item settings matter to a direct paragraph of a list item and go no further: quotes,
// callouts and nested lists start afresh. An empty string means that the node adds nothing to the
// page.
QString HTMLWriter::block(const Node& node, ItemParagraphs item)
{
    if (const auto* leaf = node.as<Node::LeafParagraph>())
        return m_footnoteParagraphs.contains(leaf->index) ? QString()
                                                          : this->leaf(leaf->index, item);
    // value_or() takes a finished value, so codeBlock() runs even when a diagram is found; it must
    // therefore not touch heading ids or footnote counts. The same holds for rawBlock() below.
    if (const auto* code = node.as<Node::Code>())
        return diagramBlock(node.span).value_or(codeBlock(code->info, node.span));
    if (node.is<Node::Raw>())
        return diagramBlock(node.span).value_or(rawBlock(node.span));
    if (node.is<Node::Table>())
        return table(node.span);
    if (const auto* quote = node.as<Node::Quote>())
        return u"<blockquote>\n"_s + blocks(quote->children) + u"</blockquote>\n"_s;
    if (const auto* callout = node.as<Node::Callout>()) {
        // The raw value serves three ends: the class that the stylesheet's colour rule matches,
        // the key of the translated title, and nothing visible by itself.
        const QString kind = rawValue(callout->kind);
        return u"<div class=\"callout callout-"_s + kind + u"\">\n<div class=\"callout-title\">"_s
            + escapedText(L(u"callout."_s + kind)) + u"</div>\n"_s + blocks(callout->children)
            + u"</div>\n"_s;
    }
    if (const auto* list = node.as<Node::List>())
        return listHTML(*list->list);
    return {}; // an item outside its list
}

QString HTMLWriter::blocks(const std::vector<Node>& nodes)
{
    QString html;
    for (const Node& node : nodes)
        html += block(node, {});
    return html;
}

QString HTMLWriter::leaf(int index, ItemParagraphs item)
{
    const Para& para = m_renderer.paras()[index];
    const Leaf& leaf = para.info->leaf();
    if (const auto* heading = leaf.as<Leaf::Heading>()) {
        // Keeps the level within the tags HTML has: 0 gives h1 and 9 gives h6.
        const QString level = QString::number(std::clamp(heading->level, 1, 6));
        // The id is made from the plain text of the heading, with hard breaks as spaces so that
        // words on two lines do not run together; the visible text goes through inlineHTML() with
        // its styles.
        const QString title = m_renderer.ns()
                                  .mid(para.content.location, para.content.length)
                                  .replace(kHardBreakString, u" "_s);
        return u"<h"_s + level + u" id=\""_s + slug(title) + u"\">"_s + inlineHTML(para.content)
            + u"</h"_s + level + u">\n"_s;
    }
    if (leaf.is<Leaf::Paragraph>()) {
        if (para.content.isEmpty())
            return {};
        const QString html = inlineHTML(para.content);
        // In a tight list the text stands in the item without a p element, so no paragraph margin
        // opens the list up. The done class then needs a span to sit on.
        if (item.tight)
            return item.done ? u"<span class=\"done\">"_s + html + u"</span>\n"_s : html + u'\n';
        return (item.done ? u"<p class=\"done\">"_s : u"<p>"_s) + html + u"</p>\n"_s;
    }
    if (leaf.is<Leaf::Divider>())
        return QStringLiteral("<hr>\n");
    return {}; // lines and cells are written by their blocks
}

// An empty result tells block() to write the node the usual way. That happens without a callback,
// for an empty span, when the first paragraph is of no diagram kind, when the source is empty, or
// when the callback itself declines. The span check has to come first, because the paragraph at
// span.lower is read next.
std::optional<QString> HTMLWriter::diagramBlock(ParaSpan span)
{
    if (!m_diagram || span.isEmpty())
        return std::nullopt;
    const Leaf& leaf = m_renderer.paras()[span.lower].info->leaf();
    const auto kind = diagramKind(leaf);
    if (!kind)
        return std::nullopt;
    const QString source = diagramSource(leaf, codeLines(span));
    if (source.isEmpty())
        return std::nullopt;
    return m_diagram(*kind, source);
}

// The first word of the info text names the class, while the highlighter gets the whole text: "cpp
// numbered" gives class="language-cpp". An empty info text gives no class.
QString HTMLWriter::codeBlock(const QString& info, ParaSpan span)
{
    const QString code = codeLines(span).join(u'\n');
    const QStringList words = info.split(spacesAndTabs(), Qt::SkipEmptyParts);
    const QString classAttribute = words.isEmpty()
        ? QString()
        : u" class=\"language-"_s + escapedAttribute(words.first()) + u'"';
    return u"<pre><code"_s + classAttribute + u'>'
        + highlighted(code, SyntaxHighlighter::language(info)) + u"</code></pre>\n"_s;
}

QString HTMLWriter::rawBlock(ParaSpan span)
{
    if (span.isEmpty())
        return {};
    const auto* raw = m_renderer.paras()[span.lower].info->leaf().as<Leaf::Raw>();
    if (!raw)
        return {};
    const QString text = codeLines(span).join(u'\n');
    switch (raw->kind) {
    case RawKind::Html:
        // Goes out unescaped so that the markup takes effect in the page, unlike the math and
        // other kinds below, which are shown as text.
        return text + u'\n';
    case RawKind::Math:
        return u"<pre class=\"math\">"_s + escapedText(text) + u"</pre>\n"_s;
    case RawKind::Other:
        return u"<pre>"_s + escapedText(text) + u"</pre>\n"_s;
    case RawKind::FrontMatter:
    case RawKind::Definition:
        return {}; // not part of the page
    }
    return {};
}

// The column count comes from the first cell, and cells are placed by their own row and column
// rather than by their order. Gaps are filled with empty cells: with two columns and cells at
// (0,0), (0,1) and (2,1), row 1 gets two empty cells and row 2 an empty one before its text. Row 0
// is the head.
QString HTMLWriter::table(ParaSpan span)
{
    if (span.isEmpty())
        return {};
    const auto* first = m_renderer.paras()[span.lower].info->leaf().as<Leaf::Cell>();
    if (!first)
        return {};
    const int cols = first->cols;
    std::map<std::pair<int, int>, int> grid; // (row, col) to paragraph index
    // A negative count would turn into a huge vector size, hence the lower bound of zero.
    std::vector<ColumnAlign> aligns(std::max(cols, 0), ColumnAlign::None);
    int maxRow = 0;
    for (int index = span.lower; index < span.upper; ++index) {
        const auto* cell = m_renderer.paras()[index].info->leaf().as<Leaf::Cell>();
        // Besides skipping what is not a cell, this keeps the index into aligns below within
        // bounds.
        if (!cell || cell->col >= cols || cell->col < 0)
            continue;
        grid[{ cell->row, cell->col }] = index;
        // The head cell sets the alignment of its whole column; an alignment on a body cell is not
        // looked at.
        if (cell->row == 0)
            aligns[cell->col] = cell->align;
        maxRow = std::max(maxRow, cell->row);
    }
    const auto cellHTML = [&](int row, int col) {
        const auto found = grid.find({ row, col });
        return found == grid.end() ? QString()
                                   : inlineHTML(m_renderer.paras()[found->second].content);
    };
    QString html = QStringLiteral("<div class=\"table-wrap\">\n<table>\n<thead>\n<tr>");
    for (int col = 0; col < cols; ++col)
        html += u"<th"_s + alignmentStyle(aligns[col]) + u'>' + cellHTML(0, col) + u"</th>"_s;
    html += u"</tr>\n</thead>\n"_s;
    // A table with a head row alone gets no tbody element.
    if (maxRow > 0) {
        html += u"<tbody>\n"_s;
        for (int row = 1; row <= maxRow; ++row) {
            html += u"<tr>"_s;
            for (int col = 0; col < cols; ++col)
                html += u"<td"_s + alignmentStyle(aligns[col]) + u'>' + cellHTML(row, col)
                    + u"</td>"_s;
            html += u"</tr>\n"_s;
        }
        html += u"</tbody>\n"_s;
    }
    return html + u"</table>\n</div>\n"_s;
}

// Tightness is decided once for the list and passed to the direct children of its items. A start
// attribute is written for ordered lists that begin at a number other than 1, the HTML default.
QString HTMLWriter::listHTML(const ListNode& list)
{
    const bool tight = !m_renderer.isEffectivelyLoose(list);
    const QString tag = list.ordered ? u"ol"_s : u"ul"_s;
    QString html = u'<' + tag;
    if (list.ordered && list.start != 1)
        html += u" start=\""_s + QString::number(list.start) + u'"';
    html += u">\n"_s;
    for (const ListItem& item : list.items) {
        const auto kind = item.container.kind.item();
        const bool done = kind && kind->isTask() && kind->isChecked();
        QString opening = u"<li>"_s;
        if (kind && kind->isTask())
            opening = done
                ? u"<li class=\"task done\"><input type=\"checkbox\" disabled checked> "_s
                : u"<li class=\"task\"><input type=\"checkbox\" disabled> "_s;
        QString content;
        for (const Node& child : item.children)
            content += block(child, { .tight = tight, .done = done });
        // Blocks end in a line feed; cutting the last ones puts the closing tag right after the
        // content.
        while (content.endsWith(u'\n'))
            content.chop(1);
        html += opening + content + u"</li>\n"_s;
    }
    return html + u"</"_s + tag + u">\n"_s;
}

// Gives repeated headings different ids by counting the uses of a base: three headings with the
// base "setup" become setup, setup-1 and setup-2. The result depends on the order of calls, so
// each heading has to ask exactly once. A title that leaves no base falls back to "section".
QString HTMLWriter::slug(const QString& text)
{
    QString base = HeadingAnchor::base(text);
    if (base.isEmpty())
        base = QStringLiteral("section");
    const int used = m_usedIDs.value(base);
    m_usedIDs.insert(base, used + 1);
    return used == 0 ? base : base + u'-' + QString::number(used);
}

// Gives one line per paragraph of the half-open span. A hard break inside a paragraph becomes a
// space, so the number of lines stays equal to the number of paragraphs.
QStringList HTMLWriter::codeLines(ParaSpan span) const
{
    QStringList lines;
    for (int index = span.lower; index < span.upper; ++index) {
        const TextRange content = m_renderer.paras()[index].content;
        lines.append(m_renderer.ns()
                         .mid(content.location, content.length)
                         .replace(kHardBreakString, u" "_s));
    }
    return lines;
}

// Puts neighbouring runs with the same link into one a element, so a link that is partly bold
// stays a single link with strong inside it. Grouping by style first would cut it into several.
QString HTMLWriter::inlineHTML(TextRange range)
{
    if (range.length <= 0)
        return {};
    const auto [runs, characters] = m_renderer.gatherRuns(range);
    QString html;
    for (auto group = runs.begin(); group != runs.end();) {
        // The first run of a group matches itself, so groupEnd lies at least one run ahead and the
        // loop moves on.
        const auto groupEnd
            = std::find_if(group, runs.end(), [&](const Run& r) { return r.link != group->link; });
        QString content;
        for (auto it = group; it != groupEnd; ++it)
            content += run(*it);
        if (const auto& link = group->link) {
            // The address is checked in its original form and escaped afterwards. A refused one
            // leaves an empty href, while the link text stays.
            html += u"<a href=\""_s
                + escapedAttribute(safeURL(link->destination, DataImages::Refused)) + u'"';
            if (link->title && !link->title->isEmpty())
                html += u" title=\""_s + escapedAttribute(*link->title) + u'"';
            html += u'>' + content + u"</a>"_s;
        } else {
            html += content;
        }
        group = groupEnd;
    }
    return html;
}

// Attachments are tried first, then raw markup, then text. A formula goes to the diagram callback,
// which for a page export returns a placeholder; without a result its source is shown between
// dollar signs.
QString HTMLWriter::run(const Run& run)
{
    if (const auto math = std::dynamic_pointer_cast<const MathAttachment>(run.attachment)) {
        if (m_diagram) {
            if (auto embedded = m_diagram(DiagramKind::InlineMath, math->latex()))
                return *embedded;
        }
        return u"<span class=\"math\">$"_s + escapedText(math->latex()) + u"$</span>"_s;
    }
    if (const auto image = std::dynamic_pointer_cast<const ImageAttachment>(run.attachment)) {
        // The callback's answer passes through safeURL() too, here with data: images allowed,
        // since local pictures arrive in that form.
        QString html = u"<img src=\""_s
            + escapedAttribute(safeURL(m_imageSource(*image), DataImages::Allowed)) + u"\" alt=\""_s
            + escapedAttribute(image->alt()) + u'"';
        if (image->imageTitle() && !image->imageTitle()->isEmpty())
            html += u" title=\""_s + escapedAttribute(*image->imageTitle()) + u'"';
        return html + u'>';
    }
    // Inline HTML of the document is written unescaped, with hard breaks as line feeds in the
    // source.
    if (run.raw)
        return run.text().replace(kHardBreakString, u"\n"_s);

    const bool isCode = run.style.testFlag(InlineStyleFlag::Code);
    QString text = run.text();
    if (isCode)
        text.replace(kHardBreakString, u" "_s);
    // The br tags have to go in after escaping, or they would show as text. Code has had its
    // breaks turned into spaces by then, so it stays on one line.
    QString html = escapedText(text).replace(kHardBreakString, u"<br>\n"_s);
    // A footnote reference is itself an a element and HTML does not allow one inside another, so
    // linked text is left out; in code the characters are meant literally.
    if (!run.link && !isCode)
        html = linkFootnotes(html);
    QString opening;
    QString closing;
    for (const StyleTag& styleTag : kStyleTags) {
        if (!run.style.testFlag(styleTag.style))
            continue;
        opening += u'<' + styleTag.tag + u'>';
        // Opening tags are appended and closing tags put in front, which mirrors them: bold and
        // italic give <strong><em>text</em></strong>.
        closing.prepend(u"</"_s + styleTag.tag + u'>');
    }
    return opening + html + closing;
}

// Works on text that is already escaped and adds markup to it, so its result must not be escaped
// again. Here copied marks the end of what has been taken over and from the place to search next;
// they part ways when a hit is passed over.
QString HTMLWriter::linkFootnotes(const QString& html)
{
    if (m_footnoteDefinitions.isEmpty() || !html.contains(u"[^"))
        return html;
    QString linked;
    qsizetype copied = 0;
    qsizetype from = 0;
    while (true) {
        const qsizetype hit = html.indexOf(u"[^", from);
        if (hit < 0)
            break;
        const auto token = Footnote::token(html, int(hit));
        // A reference needs a known label and must not be followed by an opening parenthesis or
        // bracket, as that reads as link syntax: with a defined, "[^a] next" is linked and
        // "[^a](x)" is left alone.
        const bool counts = token && m_footnoteDefinitions.contains(token->label)
            && (token->range.end() >= html.size()
                || (html[token->range.end()] != u'(' && html[token->range.end()] != u'['));
        if (!counts) {
            // Steps past the two characters just found, or the same hit would come up again. As
            // copied stays put, the skipped text is taken over with the next piece.
            from = hit + 2;
            continue;
        }
        linked += html.mid(copied, hit - copied);
        linked += footnoteReference(token->label);
        copied = from = token->range.end();
    }
    return linked + html.mid(copied);
}

// Numbers follow the first reference to a label, not the order of the definitions. Further
// references repeat the number but need ids of their own: the first footnote referenced three
// times gives fnref-1, fnref-1-2 and fnref-1-3. footnotesSection() builds its back links by the
// same pattern, so the two have to change together.
QString HTMLWriter::footnoteReference(const QString& label)
{
    qsizetype position = m_footnoteOrder.indexOf(label);
    if (position < 0) {
        position = m_footnoteOrder.size();
        m_footnoteOrder.append(label);
    }
    const QString number = QString::number(position + 1);
    const int earlier = m_footnoteCounts.value(label);
    m_footnoteCounts.insert(label, earlier + 1);
    const QString id = earlier == 0 ? u"fnref-"_s + number
                                    : u"fnref-"_s + number + u'-' + QString::number(earlier + 1);
    return u"<sup class=\"fnref\"><a href=\"#fn-"_s + escapedAttribute(label) + u"\" id=\""_s + id
        + u"\">"_s + number + u"</a></sup>"_s;
}

// Lists the footnotes in the order they were first referenced. A definition without a reference
// appears nowhere, since block() has already left its paragraph out.
QString HTMLWriter::footnotesSection()
{
    if (m_footnoteOrder.isEmpty())
        return {};
    QString items;
    // References inside a footnote's text may add labels while the list is walked.
    for (qsizetype position = 0; position < m_footnoteOrder.size(); ++position) {
        // A copy rather than a reference, because inlineHTML() below may append to m_footnoteOrder
        // and move its elements.
        const QString label = m_footnoteOrder[position];
        const auto paragraph = m_footnoteDefinitions.find(label);
        if (paragraph == m_footnoteDefinitions.end())
            continue;
        const TextRange content = m_renderer.paras()[*paragraph].content;
        const auto definition = Footnote::definition(
            QStringView(m_renderer.ns()).mid(content.location, content.length));
        if (!definition)
            continue;
        // The marker's end counts from the start of the paragraph, so it is added to the location
        // and taken off the length: a paragraph at 100 with length 20 and a marker ending at 6
        // leaves the range at 106 with length 14.
        const int markerEnd = definition->marker.end();
        const QString text
            = trimmedLine(inlineHTML({ content.location + markerEnd, content.length - markerEnd }))
                  .toString();
        const QString number = QString::number(position + 1);
        // Read after the text has been written, so that a footnote which refers to itself counts
        // that reference.
        const int references = std::max(1, m_footnoteCounts.value(label));
        QStringList backLinks;
        for (int i = 1; i <= references; ++i) {
            // The first link has no suffix, like the first id: two references to footnote 1 give
            // links to fnref-1 and fnref-1-2, the second with a raised 2.
            const QString suffix = i > 1 ? u'-' + QString::number(i) : QString();
            const QString mark = i > 1 ? u"<sup>"_s + QString::number(i) + u"</sup>"_s : QString();
            backLinks.append(u"<a href=\"#fnref-"_s + number + suffix
                + u"\" class=\"fnback\">\u21A9"_s + mark + u"</a>"_s);
        }
        items += u"<li id=\"fn-"_s + escapedAttribute(label) + u"\"><p>"_s + text + u' '
            + backLinks.join(u' ') + u"</p></li>\n"_s;
    }
    return u"<section class=\"footnotes\">\n<hr>\n<ol>\n"_s + items + u"</ol>\n</section>\n"_s;
}

// Tests a reduced copy of the address, without control and format characters or spaces and in
// lower case, because browsers drop tabs and line feeds inside a scheme: a line feed in the middle
// of "JavaScript:" does not hide it. Script schemes give an empty string, and data: passes just
// for images where the caller allows them. Other addresses come back unchanged and unescaped, so
// callers still have to escape them.
QString HTMLWriter::safeURL(const QString& url, DataImages dataImages)
{
    QString normalized;
    normalized.reserve(url.size());
    // Goes by code point, not by UTF-16 unit, so that format characters outside the basic plane
    // are recognised as well.
    for (const char32_t scalar : url.toUcs4()) {
        const QChar::Category category = QChar::category(scalar);
        if (category == QChar::Other_Control || category == QChar::Other_Format
            || QChar::isSpace(scalar))
            continue;
        normalized += QString::fromUcs4(&scalar, 1);
    }
    normalized = normalized.toLower();
    if (normalized.startsWith(u"javascript:") || normalized.startsWith(u"vbscript:"))
        return {};
    if (normalized.startsWith(u"data:"))
        return dataImages == DataImages::Allowed && normalized.startsWith(u"data:image/")
            ? url
            : QString();
    return url;
}

// Both ways escape the code: directly without a language, piece by piece in markTokens() with one.
QString HTMLWriter::highlighted(const QString& code, const std::optional<QString>& language)
{
    if (!language)
        return escapedText(code);
    return markTokens(code, SyntaxHighlighter::tokens(code, *language));
}

// Takes the tokens by value because it sorts them. The stable sort keeps the given order for
// tokens with the same start, so the earlier one wins when they overlap.
QString HTMLWriter::markTokens(const QString& code, QList<SyntaxToken> tokens)
{
    std::stable_sort(tokens.begin(), tokens.end(), [](const SyntaxToken& a, const SyntaxToken& b) {
        return a.range.location < b.range.location;
    });
    QString html;
    int cursor = 0;
    for (const SyntaxToken& token : tokens) {
        // Drops a token that begins inside the one before it or runs past the code. With tokens at
        // 0 to 5, 3 to 8 and 8 to 10 the second is dropped, and characters 5 to 8 are written
        // plain before the third.
        if (token.range.location < cursor || token.range.end() > code.size())
            continue;
        html += escapedText(QStringView(code).mid(cursor, token.range.location - cursor));
        html += u"<span class=\"tok-"_s + tokenKindName(token.kind) + u"\">"_s
            + escapedText(QStringView(code).mid(token.range.location, token.range.length))
            + u"</span>"_s;
        cursor = token.range.end();
    }
    // The text after the last token still has to be written; without usable tokens this is the
    // whole code.
    return html + escapedText(QStringView(code).mid(cursor));
}

} // namespace wendroft
