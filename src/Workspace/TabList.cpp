/*
 * Keeps the tabs in strip order and the current one as a pointer of its own, not an index, so
 * inserting and moving leave it right without adjustment. Positions are found by search when asked
 * for. Titles are worked out for the whole list at once, because numbering and telling duplicates
 * apart depend on the other tabs, and showIn hands the result to the strip.
 */
#include "Workspace/TabList.h"

#include "Document/FileSystem.h"
#include "Support/Localization.h"
#include "Support/NativePath.h"
#include "Workspace/DocumentTab.h"
#include "Workspace/TabStripView.h"

#include <QFileInfo>
#include <QTextBoundaryFinder>

#include <algorithm>

namespace wendroft {
namespace {

constexpr int kMaxProposedNameLength = 60; // user-perceived characters

QString firstGraphemes(const QString& text, int count)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int end = 0;
    for (int i = 0; i < count; ++i) {
        const qsizetype next = finder.toNextBoundary();
        // A negative boundary means the text has fewer than count characters and is returned
        // whole. Cutting at boundaries keeps a letter and its combining accent together.
        if (next < 0)
            return text;
        end = int(next);
    }
    return text.left(end);
}

} // namespace

QStringList TabList::titles(const std::vector<TitleSource>& tabs)
{
    QStringList titles;
    int untitled = 0;
    for (const TitleSource& tab : tabs) {
        if (tab.fileURL) {
            titles.append(NativePath::shown(FileSystem::fileName(*tab.fileURL)));
        } else if (tab.recoveredFrom) {
            titles.append(L(QStringLiteral("tab.recovered"), false,
                NativePath::shown(FileSystem::fileName(*tab.recoveredFrom))));
        } else {
            const QString base = L(QStringLiteral("document.untitled"));
            // Three such tabs become Untitled, Untitled 2 and Untitled 3; tabs with a file or a
            // recovered name are not counted.
            titles.append(untitled == 0 ? base : base + u' ' + QString::number(untitled + 1));
            ++untitled;
        }
    }
    // Duplicates are counted in this unchanged copy. Otherwise, once the first of two notes.md had
    // become a/notes.md, the second would look unique and miss its folder.
    const QStringList bases = titles;
    for (qsizetype i = 0; i < titles.size(); ++i) {
        const TitleSource& tab = tabs[size_t(i)];
        if (bases.count(bases[i]) > 1 && tab.isLoaded && tab.fileURL) {
            const QString folder
                = NativePath::shown(QFileInfo(QFileInfo(*tab.fileURL).absolutePath()).fileName());
            titles[i] = folder + u'/' + bases[i];
        }
    }
    return titles;
}

QString TabList::proposedName(const QList<OutlineItem>& headings)
{
    QString title = headings.isEmpty() ? QString() : headings.front().title;
    static const QString removed = QStringLiteral("/\\:*?\"<>|\n");
    // Removal comes before trimming, as it can bare a space: ": Plan" turns into " Plan" and then
    // "Plan". A heading of nothing but removed characters falls back to Untitled.
    title.removeIf([](QChar c) { return removed.contains(c); });
    title = firstGraphemes(title.trimmed(), kMaxProposedNameLength);
    return title.isEmpty() ? L(QStringLiteral("document.untitled")) : title;
}

QStringList TabList::titles() const
{
    std::vector<TitleSource> sources;
    for (const auto& tab : m_tabs)
        sources.push_back({ tab->fileURL(), tab->file != nullptr, tab->recoveredFrom });
    return titles(sources);
}

int TabList::currentIndex() const
{
    for (size_t i = 0; i < m_tabs.size(); ++i) {
        if (m_tabs[i] == m_current)
            return int(i);
    }
    return -1;
}

TabList::TabPointer TabList::shared(const DocumentTab& tab) const
{
    const auto found = std::ranges::find_if(
        m_tabs, [&tab](const TabPointer& candidate) { return candidate.get() == &tab; });
    return found == m_tabs.end() ? nullptr : *found;
}

TabList::TabPointer TabList::at(int index) const
{
    return index >= 0 && index < int(m_tabs.size()) ? m_tabs[size_t(index)] : nullptr;
}

void TabList::insert(int position, TabPointer tab)
{
    // With three tabs, position -1 inserts at the front and 9 appends.
    m_tabs.insert(m_tabs.begin() + std::clamp(position, 0, int(m_tabs.size())), std::move(tab));
}

bool TabList::remove(const TabPointer& tab)
{
    const auto position = std::ranges::find(m_tabs, tab);
    if (position == m_tabs.end())
        return false;
    const int index = int(position - m_tabs.begin());
    m_tabs.erase(position);
    // When the last tab goes, m_current still points to it and currentIndex gives -1.
    if (tab != m_current || m_tabs.empty())
        return false;
    // After the erase, index is where the follower now stands. Of four tabs, removing the current
    // one at 1 picks the old 2; removing it at 3 picks min(3, 2) = 2, the new last.
    m_current = m_tabs[size_t(std::min(index, int(m_tabs.size()) - 1))];
    return true;
}

bool TabList::move(int from, int to)
{
    const int count = int(m_tabs.size());
    if (from < 0 || from >= count || to < 0 || to >= count || from == to)
        return false;
    const TabPointer moved = m_tabs[size_t(from)];
    m_tabs.erase(m_tabs.begin() + from);
    // The target counts positions after the erase: moving 0 to 2 in A, B, C gives B, C, A.
    m_tabs.insert(m_tabs.begin() + to, moved);
    return true;
}

void TabList::clear()
{
    m_current.reset();
    m_tabs.clear();
}

std::optional<int> TabList::cycledIndex(int delta) const
{
    const int count = int(m_tabs.size());
    if (count < 2)
        return std::nullopt;
    const int index = std::max(0, currentIndex());
    // The remainder of a negative number is negative in C++, hence the added count: from 0 by -1
    // among three tabs, (-1 + 3) % 3 = 2.
    return ((index + delta) % count + count) % count;
}

std::optional<int> TabList::numberedIndex(int number) const
{
    const int count = int(m_tabs.size());
    if (count == 0)
        return std::nullopt;
    // Of four tabs, number 3 gives index 2, while 7 and 9 both give 3.
    return number >= 9 ? count - 1 : std::min(count, std::max(1, number)) - 1;
}

void TabList::suspendBackgroundTabs() const
{
    std::vector<DocumentTab*> resident;
    for (const auto& tab : m_tabs) {
        if (tab != m_current && tab->residentEditor)
            resident.push_back(tab.get());
    }
    // Most recently selected first, so the loop below skips the first two and asks the older ones
    // to give up their panes.
    std::ranges::stable_sort(resident, std::greater {}, &DocumentTab::lastSelected);
    for (size_t i = kKeptBackgroundEditors; i < resident.size(); ++i)
        resident[i]->suspendIfClean();
}

void TabList::showIn(TabStripView& strip) const
{
    const QStringList names = titles();
    std::vector<TabStripView::Tab> shown;
    for (size_t i = 0; i < m_tabs.size(); ++i) {
        DocumentTab& tab = *m_tabs[i];
        tab.shownDirty = tab.isDirty();
        shown.push_back({ names[qsizetype(i)], tab.fileURL(), tab.shownDirty });
    }
    // A current tab outside the list selects the first. The list must not be empty here, or the
    // upper bound would be -1.
    const int selected = std::clamp(std::max(0, currentIndex()), 0, int(m_tabs.size()) - 1);
    strip.setTabs(std::move(shown), selected);
    strip.ensureVisible(selected);
    strip.relayout();
}

} // namespace wendroft
