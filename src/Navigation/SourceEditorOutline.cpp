#include "Navigation/SourceEditor.h"

#include "Platform/Text/AttributedString.h"

namespace wendroft {

namespace {

QStringView withoutLineBreaks(QStringView line)
{
    while (!line.isEmpty() && (line.front() == u'\r' || line.front() == u'\n'))
        line = line.sliced(1);
    while (!line.isEmpty() && (line.back() == u'\r' || line.back() == u'\n'))
        line.chop(1);
    return line;
}

// The line starting at location, its terminator included (CRLF counts once, as the editor's
// paragraphs do), read in place instead of through a copy of the whole text.
QStringView lineAt(QStringView text, qsizetype location)
{
    qsizetype end = location;
    while (end < text.size() && !isParagraphTerminator(text[end]))
        ++end;
    if (end < text.size())
        end += text[end] == u'\r' && end + 1 < text.size() && text[end + 1] == u'\n' ? 2 : 1;
    return text.sliced(location, end - location);
}

} // namespace

// Setext headings do not count; a front matter without its closing line hides the whole text.
QList<OutlineItem> SourceEditor::outline(const QString& markdown)
{
    QList<OutlineItem> items;
    bool inFrontMatter = false;
    std::optional<QString> fence;
    for (qsizetype location = 0; location < markdown.size();) {
        const QStringView line = lineAt(markdown, location);
        const QStringView content = withoutLineBreaks(line);
        const QStringView trimmed = SourceStyler::trimmed(content);
        if (location == 0 && trimmed == u"---") {
            inFrontMatter = true;
        } else if (inFrontMatter) {
            inFrontMatter = trimmed != u"---" && trimmed != u"...";
        } else if (fence) {
            if (SourceStyler::closesFence(content, *fence))
                fence.reset();
        } else {
            fence = SourceStyler::fenceMarker(content);
            const auto heading = fence ? std::nullopt : SourceStyler::heading(content);
            if (heading)
                items.append({ heading->level, heading->title, int(location) });
        }
        location += line.size();
    }
    return items;
}

} // namespace wendroft
