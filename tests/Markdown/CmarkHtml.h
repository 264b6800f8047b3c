#pragma once

#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm.h>

namespace wendroft::test {

// The HTML cmark-gfm itself renders from a text, with the extensions the importer attaches,
// footnotes read as the importer reads them and raw HTML kept, so that a difference in it cannot
// hide.
inline QString cmarkHtml(const QString& markdown)
{
    cmark_gfm_core_extensions_ensure_registered();
    cmark_parser* parser = cmark_parser_new(CMARK_OPT_UNSAFE | CMARK_OPT_FOOTNOTES);
    for (const char* name : { "table", "strikethrough", "tasklist" }) {
        if (cmark_syntax_extension* extension = cmark_find_syntax_extension(name))
            cmark_parser_attach_syntax_extension(parser, extension);
    }
    const QByteArray utf8 = markdown.toUtf8();
    cmark_parser_feed(parser, utf8.constData(), size_t(utf8.size()));
    cmark_node* root = cmark_parser_finish(parser);
    char* html = cmark_render_html(
        root, CMARK_OPT_UNSAFE | CMARK_OPT_FOOTNOTES, cmark_parser_get_syntax_extensions(parser));
    const QString result = QString::fromUtf8(html);
    free(html);
    cmark_node_free(root);
    cmark_parser_free(parser);
    return result;
}

// HTML made comparable: outside <pre>, every run of white space is one space and white space
// standing alone between two tags goes; attributes of a tag are sorted by name.
inline QString normalizedHtml(const QString& html)
{
    static const QRegularExpression pre(
        QStringLiteral("<pre[\\s>].*?</pre>"), QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression space(QStringLiteral("\\s+"));
    static const QRegularExpression betweenTags(QStringLiteral(">\\s+<"));
    static const QRegularExpression tag(
        QStringLiteral("<([a-zA-Z][a-zA-Z0-9]*)((?:\\s+[^\\s=>/]+(?:=\"[^\"]*\")?)+)\\s*(/?)>"));
    static const QRegularExpression attribute(QStringLiteral("[^\\s=>/]+(?:=\"[^\"]*\")?"));
    const auto squeeze = [](QString text) {
        return text.replace(space, QStringLiteral(" ")).replace(betweenTags, QStringLiteral("><"));
    };
    QString out;
    qsizetype at = 0;
    for (auto it = pre.globalMatch(html); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        out += squeeze(html.mid(at, m.capturedStart() - at)) + m.captured();
        at = m.capturedEnd();
    }
    out += squeeze(html.mid(at));
    QString sorted;
    at = 0;
    for (auto it = tag.globalMatch(out); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        QStringList attributes;
        for (auto a = attribute.globalMatch(m.captured(2)); a.hasNext();)
            attributes << a.next().captured();
        attributes.sort();
        sorted += out.mid(at, m.capturedStart() - at) + u'<' + m.captured(1) + u' '
            + attributes.join(u' ') + m.captured(3) + u'>';
        at = m.capturedEnd();
    }
    return (sorted + out.mid(at)).trimmed();
}

} // namespace wendroft::test
