#pragma once

#include "BlockModel/Leaf.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace wendroft {

// What a block or formula renders as: a fenced block named mermaid, drawio or math, a "$$" block,
// or a formula inside a paragraph (only handed over by the HTML export).
enum class DiagramKind { Mermaid, Drawio, Math, InlineMath };

// The diagram kind of a leaf, decided by the first word of a code block's info string (any case)
// or by a raw math block; nothing for every other leaf.
std::optional<DiagramKind> diagramKind(const Leaf& leaf);

// The text to render from a diagram block's lines: trimmed, and for a "$$" block without its
// dollar fences.
QString diagramSource(const Leaf& leaf, const QStringList& lines);

} // namespace wendroft
