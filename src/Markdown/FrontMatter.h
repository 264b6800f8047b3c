#pragma once

#include <QStringList>
#include <QStringView>

#include <optional>

namespace wendroft {

// Front matter: a first line "---", a second line that is not blank, and a closing "---" or
// "..." within the first 400 lines, each fence line read without trailing spaces and tabs. A
// blank second line makes "---" a thematic break, as the editor shows it, so the assistant's
// outline and the editor's agree. Answers the index of the closing line.
std::optional<qsizetype> frontMatterEnd(const QStringList& lines);
// The fence lines alone: "---" opens, "---" or "..." closes.
bool opensFrontMatter(QStringView line);
bool closesFrontMatter(QStringView line);

} // namespace wendroft
