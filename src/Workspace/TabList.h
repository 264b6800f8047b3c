#pragma once

#include "BlockModel/OutlineItem.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

namespace wendroft {

class DocumentTab;
class TabStripView;

// One window's tabs in strip order and which of them is current, with the titles the strip and
// the window show for them. The window keeps at least one tab, so a current one exists from the
// first insertion on. Main thread only.
class TabList
{
public:
    using TabPointer = std::shared_ptr<DocumentTab>;

    // What a tab's title is made from.
    struct TitleSource
    {
        std::optional<QString> fileURL; // loaded or deferred
        bool isLoaded = false;
        std::optional<QString> recoveredFrom;
    };

    // Background tabs beyond the current one that keep their editor panes for certain.
    static constexpr size_t kKeptBackgroundEditors = 2;

    // Pure: one title per tab: the file name, the recovered file's name, or Untitled numbered in
    // tab order; names that occur twice are told apart by their folder where the file is loaded.
    static QStringList titles(const std::vector<TitleSource>& tabs);
    // Pure: a file name for a document without a file, from its first heading.
    static QString proposedName(const QList<OutlineItem>& headings);

    const std::vector<TabPointer>& tabs() const { return m_tabs; }
    size_t size() const { return m_tabs.size(); }
    DocumentTab& current() const { return *m_current; }
    const TabPointer& currentTab() const { return m_current; }
    bool isCurrent(const DocumentTab& tab) const { return &tab == m_current.get(); }
    // The current tab's position, or -1 while it is not in the list.
    int currentIndex() const;
    // The list's own pointer to tab; nullptr when tab is not (or no longer) in it.
    TabPointer shared(const DocumentTab& tab) const;
    // The tab at index; nullptr outside the list.
    TabPointer at(int index) const;
    QStringList titles() const;

    // Puts tab at position, clamped to the list.
    void insert(int position, TabPointer tab);
    void makeCurrent(TabPointer tab) { m_current = std::move(tab); }
    // Takes tab out; when it was current, the tab that followed it (else the new last) becomes
    // current. True when the current tab changed.
    bool remove(const TabPointer& tab);
    // False when either position is outside the list or they are the same.
    bool move(int from, int to);
    void clear();

    // The position delta tabs away from the current one, wrapping around; none with fewer than
    // two tabs.
    std::optional<int> cycledIndex(int delta) const;
    // The position of the tab numbered number from one, the last for nine and beyond.
    std::optional<int> numberedIndex(int number) const;

    // The current tab and the most recently selected others keep their panes; older clean tabs
    // give theirs up.
    void suspendBackgroundTabs() const;
    // Hands the strip the tabs as they are now, the current one selected and scrolled to.
    void showIn(TabStripView& strip) const;

private:
    std::vector<TabPointer> m_tabs;
    TabPointer m_current;
};

} // namespace wendroft
