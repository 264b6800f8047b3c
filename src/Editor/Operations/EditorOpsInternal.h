#pragma once

#include "Editor/Operations/EditorOps.h"

#include <functional>
#include <optional>
#include <utility>
#include <vector>

// The helpers the operations share: block infos, windows of paragraphs, containers, block units
// and table grids. Not part of the operations' interface.
namespace wendroft::EditorOps {

using Infos = std::vector<BlockInfoPtr>;

BlockInfoPtr makeInfo(Leaf leaf, QList<Container> chain);

// Gives every separated piece of a code or raw block an id of its own.
void fixGroups(Infos& infos);
// Rewrites the block infos of a window without touching its text; noop when nothing differs.
OpResult retag(
    const Doc& doc, const std::vector<ParagraphEntry>& window, Infos infos, TextRange selection);

// Code, raw and cell paragraphs with the same id (table id for cells) and equal chains.
bool sameLeafGroup(const BlockInfo& a, const BlockInfo& b);
// The id of a code or raw leaf.
std::optional<int> blockGroupId(const Leaf& leaf);
// Front matter only ever opens the document, so no edit may put it anywhere else.
bool isFrontMatter(const BlockInfo& info);

BlockInfoPtr infoAfter(const BlockInfo& info, bool hasFollowing);
bool hasFollowingContent(const Doc& doc, const ParagraphEntry& para);

// Block conversion. A run replaces the window paragraphs [lower, upper) by new text.
struct Run
{
    int lower = 0;
    int upper = 0;
    AttributedString replacement;
};
using SelectionFor = std::function<TextRange(int)>;
OpResult finish(const Doc& doc, const std::vector<ParagraphEntry>& window, Infos infos,
    const std::vector<Run>& runs, const SelectionFor& selection);
// Both chains hold at least count containers and their first count ids agree.
bool prefixEqual(const QList<Container>& a, const QList<Container>& b, qsizetype count);

std::vector<ParagraphEntry> coveringWindow(
    const std::vector<ParagraphEntry>& paras, const Doc& doc);
// Half-open run of indices around index whose chains hold the container id.
std::pair<int, int> region(int containerId, int index, const Infos& infos);
BlockInfoPtr replacing(int containerId, const Container& container, const BlockInfo& info);
BlockInfoPtr removing(int containerId, const BlockInfo& info);
void reassign(const Container& container, Infos& infos, std::pair<int, int> range);
void removeInnermostContainer(Infos& infos, int index, int count);
QList<int> selectedItemIDs(const std::vector<ParagraphEntry>& window, TextRange selection);
bool indentItem(Infos& infos, int itemId, const BlockInfoPtr& before);
bool outdentItem(Infos& infos, int itemId);

TextRange containerRange(const Doc& doc, const ParagraphEntry& para, qsizetype level);
std::optional<BlockUnit> sibling(
    const Doc& doc, const ParagraphEntry& para, const QList<Container>& parent);
// A list item moved beside a list of its family takes that list's marker, start and looseness.
void adoptNeighborList(
    AttributedString& moved, const Doc& doc, const DropSlot& slot, TextRange excluding);

using BlockMaker = std::function<AttributedString(const QList<Container>& chain)>;
OpResult insertBlock(const Doc& doc, int caret, const BlockMaker& make, int caretOffset);
// A divider attachment and its line feed, both carrying the divider's block.
AttributedString dividerParagraph(const QList<Container>& chain);

} // namespace wendroft::EditorOps
