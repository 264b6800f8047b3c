#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>

// Helpers shared by the MarkdownText sources; not part of its interface.
namespace wendroft::MarkdownText::detail {

struct AtxHeading
{
    int level = 1;
    QString title;
};

// Splits at every line feed, keeping empty pieces (a final one too).
QStringList splitAtLineFeeds(QStringView text);
// Joins lines with line feeds, adding one at the end when asked.
QString joinLines(const QStringList& lines, bool trailingNewline);
qsizetype lineFeedCount(QStringView text);
std::optional<AtxHeading> atxHeading(QStringView line);

} // namespace wendroft::MarkdownText::detail
