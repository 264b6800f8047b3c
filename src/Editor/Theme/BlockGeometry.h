#pragma once

#include "BlockModel/BlockInfo.h"

#include <QVarLengthArray>
#include <QtGlobal>

namespace wendroft {
struct EditorTheme;
}

// Vertical spacing from neighbouring blocks: the margin above a paragraph, the padding inside the
// boxes some blocks are drawn in, and how far a box's lower edge stops above the paragraph that
// ends it. The styler spaces text with these and the layout manager places boxes with them, so
// text and boxes agree. prev / next are the neighbouring paragraphs' blocks, null when absent.
// Pure functions, any thread.
namespace wendroft::BlockGeometry {

// The space above the paragraph, outside any box padding.
qreal marginBefore(const BlockInfo& info, const BlockInfo* prev, const EditorTheme& theme);
// Ascending chain positions of the containers that start at this paragraph; called with the
// following paragraph as prev, the containers that end at it. Held inline: asked for every
// paragraph of a restyle, and chains are rarely deep.
using ContainerPositions = QVarLengthArray<qsizetype, 8>;
ContainerPositions startingContainers(const BlockInfo& info, const BlockInfo* prev);
// The box padding owed below the paragraph (not scaled).
qreal bottomPadding(const BlockInfo& info, const BlockInfo* next);
// How far above the paragraph's lower edge the box of its code or raw block ends.
qreal bottomInsetLeaf(const BlockInfo& info, const BlockInfo* next);
// How far above the paragraph's lower edge the box of the container at chain position index ends.
qreal bottomInset(qsizetype containerIndex, const BlockInfo& info, const BlockInfo* next);
// Both paragraphs belong to one multi-paragraph leaf: code, raw or table cells of one id and
// equal chains.
bool sameLeafGroup(const BlockInfo& a, const BlockInfo& b);

} // namespace wendroft::BlockGeometry
