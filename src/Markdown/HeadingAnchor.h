#pragma once

#include <QString>
#include <QStringList>

namespace wendroft {

// Anchor ids of headings, as links to "#anchor" name them.
namespace HeadingAnchor {

// Lowercased; letters, marks, numbers and connector punctuation kept, spaces and hyphens made
// "-", everything else dropped. Hyphens are neither collapsed nor trimmed.
QString base(const QString& title);
// Unique ids in document order: a repeated base gets "-1", "-2", ... appended.
QStringList anchors(const QStringList& titles);

} // namespace HeadingAnchor

} // namespace wendroft
