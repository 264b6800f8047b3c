#pragma once

#include "EditorView/Widgets/SlashItem.h"

#include <vector>

namespace wendroft {

class MarkdownTextView;

// The slash menu's fixed vocabulary of 25 commands. Main thread only.
namespace SlashCatalog {

// Built on first use, with the titles localized then; kept for the life of the program.
const std::vector<SlashItem>& items();
// The items matching query, strong matches first, the catalog's order within each.
std::vector<SlashItem> filter(const QString& query);

} // namespace SlashCatalog

} // namespace wendroft
