/*
 * Builds the outline in one pass over the Markdown's lines, remembering whether it is inside the
 * front matter or a code fence, where a line that looks like a heading gives no item.
 */
#include "Workspace/SourceEditor.h"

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

} // namespace

// Setext headings do not count; a front matter without its closing line hides the whole text.
QList<OutlineItem> SourceEditor::outline(const QString& markdown)
{
    const AttributedString text(markdown);
    QList<OutlineItem> items;
    bool inFrontMatter = false;
    std::optional<QString> fence;
    for (int location = 0; location < text.length();) {
        const TextRange line = text.paragraphRange({ location, 0 });
        const QStringView content
            = withoutLineBreaks(QStringView(markdown).mid(line.location, line.length));
        const QStringView trimmed = SourceStyler::trimmed(content);
        // Only the very first line can open a front matter; a later "---" is ordinary text.
        if (location == 0 && trimmed == u"---") {
            inFrontMatter = true;
        } else if (inFrontMatter) {
            inFrontMatter = trimmed != u"---" && trimmed != u"...";
        } else if (fence) {
            if (SourceStyler::closesFence(content, *fence))
                fence.reset();
        } else {
            // A line that opens a fence is not tried as a heading.
            fence = SourceStyler::fenceMarker(content);
            const auto heading = fence ? std::nullopt : SourceStyler::heading(content);
            // The location is the line's start in the whole text: in "# A\n## B" the second line
            // starts at 4.
            if (heading)
                items.append({ heading->level, heading->title, line.location });
        }
        location = line.end();
    }
    return items;
}

} // namespace wendroft
