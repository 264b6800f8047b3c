#pragma once

#include <QList>
#include <QString>

#include <memory>

class QAction;
class QMenu;
class QObject;
class QWidget;

namespace wendroft {

class CommandRouter;

// The application's menus, built once while launching and shared by every window's menu bar.
// Items hold no state: each sends its command through the router, which enables and checks it.
// Titles are looked up in the interface language the program started in.
class MainMenu
{
public:
    // recent: the open-recent submenu, filled by its owner each time it opens.
    MainMenu(QMenu* recent, CommandRouter& router);
    ~MainMenu();
    MainMenu(const MainMenu&) = delete;
    MainMenu& operator=(const MainMenu&) = delete;

    // The top-level menus, in menu-bar order.
    const QList<QMenu*>& menus() const { return m_menus; }
    // The Window menu, to which its owner adds the list of open windows each time it opens.
    QMenu* windowMenu() const;

    // An item holding a new submenu with the given (already localized) title and items.
    static QAction* submenu(const QString& title, const QList<QAction*>& items, QObject* parent);
    // Fresh items on every call, for the Format menu and the editor's context menu.
    static QList<QAction*> inlineFormatItems(QObject* parent);
    static QList<QAction*> blockTypeItems(QObject* parent);
    static QList<QAction*> insertItems(QObject* parent);
    static QList<QAction*> tableItems(QObject* parent);
    // Routes and validates every item of a menu made from these factories elsewhere.
    static void adopt(QMenu& menu, CommandRouter& router);

private:
    QList<QMenu*> m_menus;
    std::unique_ptr<QWidget> m_owner; // parent of the menus and their items, never shown
};

} // namespace wendroft
