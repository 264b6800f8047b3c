/*
 * Builds the context menu for one tab and wires its entries to the closing helper, the clipboard
 * and the file browser. Which tabs the entries act on, and which entries are enabled, is settled
 * when the menu is made. The tab itself and the closing helper are looked up again when an entry
 * is chosen, since either may be gone by then.
 */
#include "Workspace/TabMenu.h"

#include "Navigation/FileBrowser.h"
#include "Support/Localization.h"
#include "Workspace/DocumentTab.h"
#include "Workspace/TabClosing.h"
#include "Workspace/TabList.h"

#include <QApplication>
#include <QClipboard>
#include <QMenu>
#include <QPointer>

namespace wendroft {

TabMenu::TabMenu(const TabList& tabs, TabClosing& closing, QWidget& parent)
    : m_tabs(tabs)
    , m_closing(closing)
    , m_parent(parent)
{ }

QMenu* TabMenu::make(int index) const
{
    const std::shared_ptr<DocumentTab> tab = m_tabs.at(index);
    if (!tab)
        return nullptr;
    // With index 1 among four tabs, others gets tabs 0, 2 and 3, and right gets 2 and 3. The
    // actions keep copies of these shared pointers, so the listed tabs stay alive as long as the
    // menu does.
    std::vector<std::shared_ptr<DocumentTab>> others;
    std::vector<std::shared_ptr<DocumentTab>> right;
    for (size_t i = 0; i < m_tabs.size(); ++i) {
        if (int(i) != index)
            others.push_back(m_tabs.tabs()[i]);
        if (int(i) > index)
            right.push_back(m_tabs.tabs()[i]);
    }
    auto* menu = new QMenu(&m_parent);
    const QPointer closing(&m_closing);
    const std::weak_ptr<DocumentTab> weak = tab;
    menu->addAction(L(QStringLiteral("menu.file.closeTab")), [closing, weak] {
        if (const std::shared_ptr<DocumentTab> tab = weak.lock(); closing && tab)
            closing->close(*tab);
    });
    menu->addAction(L(QStringLiteral("tab.closeOthers")),
            [closing, others] {
                if (closing)
                    closing->close(others);
            })
        ->setEnabled(!others.empty());
    menu->addAction(L(QStringLiteral("tab.closeRight")),
            [closing, right] {
                if (closing)
                    closing->close(right);
            })
        ->setEnabled(!right.empty());
    menu->addSeparator();
    // Only the enabled state is fixed here; the actions ask for the path again, so a tab saved
    // elsewhere meanwhile gives its new place.
    const bool hasFile = tab->fileURL().has_value();
    menu->addAction(L(QStringLiteral("sidebar.copyPath")),
            [weak] {
                if (const std::shared_ptr<DocumentTab> tab = weak.lock(); tab && tab->fileURL())
                    QApplication::clipboard()->setText(*tab->fileURL());
            })
        ->setEnabled(hasFile);
    menu->addAction(L(QStringLiteral("menu.file.reveal")),
            [weak] {
                if (const std::shared_ptr<DocumentTab> tab = weak.lock(); tab && tab->fileURL())
                    FileBrowser::reveal(*tab->fileURL());
            })
        ->setEnabled(hasFile);
    return menu;
}

} // namespace wendroft
