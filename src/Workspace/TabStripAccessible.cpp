/*
 * Lets assistive technology read a tab strip through Qt's accessibility layer, as a list whose
 * children stand for positions in the strip. The factory gives Qt the list interface, which builds
 * child interfaces as they are asked for and keeps their ids. The children hold no tab data and
 * read the strip at each question. After the strip has taken new tabs, the list compares them with
 * the former ones and sends the matching events.
 */
#include "Workspace/TabStripAccessible.h"

#include <QAccessibleWidget>
#include <QPointer>
#include <QWindow>

namespace wendroft {

namespace {

// One tab: its index into the strip, which holds everything else.
class TabAccessible : public QAccessibleInterface, public QAccessibleActionInterface
{
public:
    TabAccessible(TabStripView* strip, int index)
        : m_strip(strip)
        , m_index(index)
    { }

    // A tab that went away stays invalid, so that its interface is never read again.
    void remove() { m_removed = true; }

    bool isValid() const override { return m_strip && !m_removed; }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override
    {
        return m_strip ? m_strip->window()->windowHandle() : nullptr;
    }
    QAccessibleInterface* parent() const override
    {
        return QAccessible::queryAccessibleInterface(m_strip.data());
    }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }

    QString text(QAccessible::Text kind) const override
    {
        const TabStripView::Tab* shown = tab();
        if (!shown)
            return {};
        if (kind == QAccessible::Name)
            return shown->title;
        if (kind == QAccessible::Description)
            return shown->path.value_or(QString());
        return {};
    }
    void setText(QAccessible::Text, const QString&) override { }
    QAccessible::Role role() const override { return QAccessible::PageTab; }
    QRect rect() const override
    {
        if (!tab())
            return {};
        // Only the part inside the viewport counts, in screen coordinates. A tab scrolled wholly
        // out of view gets an empty rectangle, which contains no point.
        const TabStripView::Frames frames = m_strip->frames();
        const QRect shown = frames.tabs[size_t(m_index)].intersected(frames.viewport).toRect();
        return { m_strip->mapToGlobal(shown.topLeft()), shown.size() };
    }
    QAccessible::State state() const override
    {
        QAccessible::State state;
        if (!tab()) {
            state.invalid = true;
            return state;
        }
        state.selectable = true;
        state.selected = m_index == m_strip->selected();
        if (!m_strip->isVisible())
            state.invisible = true;
        else if (!m_strip->frames().tabs[size_t(m_index)].intersects(m_strip->frames().viewport))
            state.offscreen = true;
        return state;
    }
    void* interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::ActionInterface)
            return static_cast<QAccessibleActionInterface*>(this);
        return nullptr;
    }

    QStringList actionNames() const override { return { pressAction() }; }
    void doAction(const QString& action) override
    {
        // Uses the same callback as a mouse press; the current tab is left alone.
        if (action == pressAction() && tab() && m_index != m_strip->selected() && m_strip->onSelect)
            m_strip->onSelect(m_index);
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    // Null once the strip is gone, this interface is removed or the strip has become too short for
    // the index. The last case covers the time between the strip's shrinking and remove(). The
    // pointer leads into the strip's own vector, so it must not be kept while the tabs are
    // replaced.
    const TabStripView::Tab* tab() const
    {
        if (!isValid() || m_index >= int(m_strip->tabs().size()))
            return nullptr;
        return &m_strip->tabs()[size_t(m_index)];
    }

    QPointer<TabStripView> m_strip;
    int m_index;
    bool m_removed = false;
};

class TabStripListAccessible : public QAccessibleWidget
{
public:
    explicit TabStripListAccessible(TabStripView* strip)
        : QAccessibleWidget(strip, QAccessible::PageTabList)
    { }

    // The children are registered with Qt by hand and live in its cache, so without this they
    // would outlive the list.
    ~TabStripListAccessible() override
    {
        for (QAccessible::Id id : m_tabs)
            QAccessible::deleteAccessibleInterface(id);
    }

    int childCount() const override { return int(strip()->tabs().size()); }
    QAccessibleInterface* child(int index) const override
    {
        if (index < 0 || index >= childCount())
            return nullptr;
        // Every position up to the requested one is filled, so that an entry's place in m_tabs
        // equals its tab index: asking an empty list for child 2 makes 0, 1 and 2.
        while (int(m_tabs.size()) <= index) {
            m_tabs.push_back(QAccessible::registerAccessibleInterface(
                new TabAccessible(strip(), int(m_tabs.size()))));
        }
        return QAccessible::accessibleInterface(m_tabs[size_t(index)]);
    }
    int indexOfChild(const QAccessibleInterface* child) const override
    {
        for (size_t i = 0; i < m_tabs.size() && int(i) < childCount(); ++i) {
            if (QAccessible::accessibleInterface(m_tabs[i]) == child)
                return int(i);
        }
        return -1;
    }
    QAccessibleInterface* childAt(int x, int y) const override
    {
        for (int i = 0; i < childCount(); ++i) {
            QAccessibleInterface* tab = child(i);
            if (tab->rect().contains(x, y))
                return tab;
        }
        return nullptr;
    }

    void tabsChanged(const std::vector<TabStripView::Tab>& before, int selectedBefore)
    {
        const std::vector<TabStripView::Tab>& now = strip()->tabs();
        // Tabs past the new end go first, while their interfaces still read as valid.
        while (m_tabs.size() > now.size()) {
            // Working from the back keeps the other entries at their index: from five built
            // children to three tabs, 4 goes first, then 3. The event refers to the interface, so
            // deletion comes last.
            QAccessibleInterface* gone = QAccessible::accessibleInterface(m_tabs.back());
            QAccessibleEvent event(gone, QAccessible::ObjectDestroyed);
            QAccessible::updateAccessibility(&event);
            static_cast<TabAccessible*>(gone)->remove();
            QAccessible::deleteAccessibleInterface(m_tabs.back());
            m_tabs.pop_back();
        }
        for (size_t i = 0; i < now.size(); ++i) {
            if (i >= before.size()) {
                // Going from three tabs to four reports position 3; child() builds the interface
                // that the event refers to.
                QAccessibleEvent event(child(int(i)), QAccessible::ObjectCreated);
                QAccessible::updateAccessibility(&event);
                continue;
            }
            if (i >= m_tabs.size())
                continue; // never asked for: nothing to tell
            // Positions are compared, not documents: swapping two tabs with different titles
            // reports a new name at both places.
            if (now[i].title != before[i].title) {
                QAccessibleEvent event(child(int(i)), QAccessible::NameChanged);
                QAccessible::updateAccessibility(&event);
            }
            if (now[i].path != before[i].path) {
                QAccessibleEvent event(child(int(i)), QAccessible::DescriptionChanged);
                QAccessible::updateAccessibility(&event);
            }
        }
        const int selected = strip()->selected();
        // A changed count goes on even with an equal index, since another document may now stand
        // there.
        if (selected == selectedBefore && before.size() == now.size())
            return;
        // The flags name the state that changed, not its new value, so they serve both the tab
        // that lost the selection and the one that gained it.
        QAccessible::State changed;
        changed.selected = true;
        for (const int index : { selectedBefore, selected }) {
            // The former index can be past the end: after the selected last of five tabs closes,
            // it is 4 with four children left.
            if (index >= 0 && index < childCount()) {
                QAccessibleStateChangeEvent event(child(index), changed);
                QAccessible::updateAccessibility(&event);
            }
        }
        QAccessibleEvent within(this, QAccessible::SelectionWithin);
        QAccessible::updateAccessibility(&within);
    }

private:
    TabStripView* strip() const { return static_cast<TabStripView*>(widget()); }

    mutable std::vector<QAccessible::Id> m_tabs; // made as they are first asked for
};

QAccessibleInterface* tabStripFactory(const QString&, QObject* object)
{
    // Null leaves objects of other kinds to Qt's remaining factories.
    if (auto* strip = qobject_cast<TabStripView*>(object))
        return new TabStripListAccessible(strip);
    return nullptr;
}

} // namespace

namespace TabStripAccessible {

void install()
{
    static const bool installed = [] {
        QAccessible::installFactory(tabStripFactory);
        return true;
    }();
    Q_UNUSED(installed);
}

void tabsChanged(
    TabStripView& strip, const std::vector<TabStripView::Tab>& before, int selectedBefore)
{
    if (!QAccessible::isActive())
        return;
    // The query makes the list interface if the strip had none yet, which is why it waits until
    // assistive technology is active.
    if (auto* list
        = dynamic_cast<TabStripListAccessible*>(QAccessible::queryAccessibleInterface(&strip)))
        list->tabsChanged(before, selectedBefore);
}

} // namespace TabStripAccessible

} // namespace wendroft
