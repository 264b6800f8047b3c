#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace wendroft {

// Anchor ids of headings, as links to "#anchor" name them.
namespace HeadingAnchor {

// Lowercased; letters, marks, numbers and connector punctuation kept, spaces and hyphens made
// "-", everything else dropped. Hyphens are neither collapsed nor trimmed.
QString base(const QString& title);
// Unique ids in document order: a repeated base gets "-1", "-2", ... appended.
QStringList anchors(const QStringList& titles);
// The first title whose anchor is the fragment, taken percent-decoded and lowercased.
std::optional<qsizetype> find(const QStringList& titles, const QString& fragment);

} // namespace HeadingAnchor

} // namespace wendroft
