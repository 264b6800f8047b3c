#pragma once

#include <QString>

namespace wendroft {

// Carries a caret between the rich text and the Markdown of one document, which differ by the
// syntax the rich view hides: a short word around the caret, in the caret's own line when it has
// one, is found again, at the same occurrence, in the other text, and the caret keeps its distance
// from it; without one the caret keeps its proportional place. Pure.
namespace CaretMapper {

// The UTF-16 offset in to that corresponds to offset in from: 0 when either text is empty,
// otherwise within 0 ... to.size().
int map(int offset, const QString& from, const QString& to);

} // namespace CaretMapper

} // namespace wendroft
