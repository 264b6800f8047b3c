#pragma once

#include "Workspace/TabStripView.h"

#include <vector>

namespace wendroft {

// The tab strip as assistive technology reads it: a page tab list whose children are the tabs,
// each a page tab named by its document's title, described by its path, the current one
// selected; pressing one selects it.
namespace TabStripAccessible {

// Registers the strip's interface, once per process.
void install();
// Tells assistive technology how the strip's tabs changed from before (and the selected index
// then) to what the strip now shows.
void tabsChanged(
    TabStripView& strip, const std::vector<TabStripView::Tab>& before, int selectedBefore);

} // namespace TabStripAccessible

} // namespace wendroft
