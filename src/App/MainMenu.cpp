/*
 * Turns constant tables of rows into the application's menus. Each row becomes an action made by
 * CommandRouter::makeItem, and the finished menus are walked by adoptAll(), which hands their
 * actions to the router; until then an item is built but not adopted. The static factories produce
 * fresh actions for the Format menu and can fill other menus too, which then need adopt(). The
 * menus built here belong to one hidden owner widget, while the recent-files menu is passed in and
 * only placed among them.
 */
#include "App/MainMenu.h"

#include "App/CommandRouter.h"
#include "Support/Localization.h"

#include <QAction>
#include <QApplication>
#include <QKeySequence>
#include <QMenu>
#include <QWidget>

namespace wendroft {
namespace {

// One row of a menu table. No title: a separator. Keys are in Qt's portable text form; the
// Command key of the original layout is Ctrl here, Option is Alt.
struct Item
{
    // Also the localization key. Null marks a separator, which is what an empty {} row in a table
    // gives.
    const char* title = nullptr;
    CommandName action = {};
    // Must not be null: makeItem() reads the first character to see whether there is a shortcut.
    // The text is needed only during that call.
    const char* keys = "";
    // Sent along with the command, so that several rows can share one command and still differ, as
    // the headings and callouts do.
    int tag = 0;
    bool hidden = false; // not shown, but its shortcut works: a second key for a shown item
};

// A non-empty title replaces the lookup of row.title, for texts that carry an argument. The row
// still needs its key in that case, because a null row.title returns a separator before the title
// is looked at.
QAction* makeItem(const Item& row, QObject* parent, const QString& title = {})
{
    if (!row.title) {
        auto* separator = new QAction(parent);
        separator->setSeparator(true);
        return separator;
    }
    QAction* item = CommandRouter::makeItem(
        title.isEmpty() ? L(QString::fromLatin1(row.title)) : title, row.action, row.tag, parent);
    if (*row.keys)
        item->setShortcut(QKeySequence(QString::fromLatin1(row.keys), QKeySequence::PortableText));
    item->setVisible(!row.hidden);
    return item;
}

// Taking the array by reference lets the compiler work out N, so a row can be added to a table
// without changing a count.
template <size_t N> QList<QAction*> makeItems(const Item (&rows)[N], QObject* parent)
{
    QList<QAction*> items;
    for (const Item& row : rows)
        items.append(makeItem(row, parent));
    return items;
}

// Looks up a title that has a place for an argument, such as the program's name in the about and
// quit items.
QString formatted(const char* key, const QString& argument)
{
    return L(QString::fromLatin1(key), false, QStringList { argument });
}

QAction* separator(QObject* parent)
{
    return makeItem(Item {}, parent);
}

// Hide, Hide Others, Show All and Services have no counterpart on Linux desktops.
QList<QAction*> applicationItems(QObject* parent)
{
    // Used in the about and quit titles, which are therefore passed to makeItem() ready-made.
    const QString name = L(QStringLiteral("app.name"));
    return {
        makeItem({ "menu.app.about", CommandName::OrderFrontStandardAboutPanel }, parent,
            formatted("menu.app.about", name)),
        makeItem({ "menu.app.checkForUpdates", CommandName::CheckForUpdates }, parent),
        separator(parent),
        makeItem({ "menu.app.preferences", CommandName::ShowPreferences, "Ctrl+," }, parent),
        separator(parent),
        makeItem({ "menu.app.quit", CommandName::Terminate, "Ctrl+Q" }, parent,
            formatted("menu.app.quit", name)),
    };
}

// The recent-files submenu is a menu of its own and not a table row, so the rows are split into
// those before and after it. Only its title is set here, and its own action is inserted. The empty
// first row of the tail puts a separator right after it.
QList<QAction*> fileItems(QMenu* recent, QObject* parent)
{
    // An action gets one shortcut here, so a second key is a second row with the same command,
    // marked hidden: Ctrl+N is listed and Ctrl+T is not.
    static constexpr Item head[] = {
        { "menu.file.new", CommandName::NewDocument, "Ctrl+N" },
        { "menu.file.new", CommandName::NewDocument, "Ctrl+T", 0, true },
        { "menu.file.newWindow", CommandName::NewWindow, "Ctrl+Shift+N" },
        { "menu.file.open", CommandName::OpenDocument, "Ctrl+O" },
        { "menu.file.openFolder", CommandName::OpenFolder, "Ctrl+Alt+O" },
        { "menu.file.quickOpen", CommandName::QuickOpen, "Ctrl+Shift+O" },
    };
    static constexpr Item tail[] = {
        {},
        { "menu.file.closeTab", CommandName::CloseCurrentTab, "Ctrl+W" },
        { "menu.file.closeWindow", CommandName::PerformClose, "Ctrl+Shift+W" },
        { "menu.file.save", CommandName::SaveDocument, "Ctrl+S" },
        { "menu.file.saveAs", CommandName::SaveDocumentAs, "Ctrl+Shift+S" },
        {},
        { "menu.file.exportHTML", CommandName::ExportHTML },
        { "menu.file.exportPDF", CommandName::ExportPDF },
        { "export.cancel", CommandName::CancelExport },
        { "menu.file.print", CommandName::PrintDocument, "Ctrl+P" },
        {},
        { "menu.file.reveal", CommandName::RevealInFinder },
    };
    QList<QAction*> items = makeItems(head, parent);
    recent->setTitle(L(QStringLiteral("menu.file.openRecent")));
    items.append(recent->menuAction());
    items.append(makeItems(tail, parent));
    return items;
}

QList<QAction*> editItems(QObject* parent)
{
    // The empty last row separates these items from the Find submenu appended below.
    static constexpr Item rows[] = {
        { "menu.edit.undo", CommandName::Undo, "Ctrl+Z" },
        { "menu.edit.redo", CommandName::Redo, "Ctrl+Shift+Z" },
        {},
        { "menu.edit.cut", CommandName::Cut, "Ctrl+X" },
        { "menu.edit.copy", CommandName::Copy, "Ctrl+C" },
        { "menu.edit.paste", CommandName::Paste, "Ctrl+V" },
        { "menu.edit.pastePlain", CommandName::PasteAsPlainText, "Ctrl+Shift+V" },
        { "menu.edit.delete", CommandName::Delete },
        { "menu.edit.selectAll", CommandName::SelectAll, "Ctrl+A" },
        {},
    };
    // Tags are the text finder's action codes.
    static constexpr Item find[] = {
        { "menu.edit.find.find", CommandName::PerformTextFinderAction, "Ctrl+F", 1 },
        { "menu.edit.find.replace", CommandName::PerformTextFinderAction, "Ctrl+Alt+F", 12 },
        { "menu.edit.find.next", CommandName::PerformTextFinderAction, "Ctrl+G", 2 },
        { "menu.edit.find.previous", CommandName::PerformTextFinderAction, "Ctrl+Shift+G", 3 },
    };
    QList<QAction*> items = makeItems(rows, parent);
    items.append(
        MainMenu::submenu(L(QStringLiteral("menu.edit.find")), makeItems(find, parent), parent));
    return items;
}

// Joins the shared factories with the items only this menu has. The factories return neither a
// leading nor a trailing separator, so the separators between the groups are added here; the tail
// brings its own at both ends, the last one setting off the table submenu.
QList<QAction*> formatItems(QObject* parent)
{
    static constexpr Item tail[] = {
        {},
        { "menu.format.moveUp", CommandName::MoveBlockUp, "Ctrl+Alt+Up" },
        { "menu.format.moveDown", CommandName::MoveBlockDown, "Ctrl+Alt+Down" },
        { "menu.format.toggleTask", CommandName::ToggleTaskChecked, "Ctrl+Return" },
        {},
    };
    QList<QAction*> items = MainMenu::inlineFormatItems(parent);
    items.append(separator(parent));
    items.append(MainMenu::blockTypeItems(parent));
    items.append(separator(parent));
    items.append(MainMenu::insertItems(parent));
    items.append(makeItems(tail, parent));
    items.append(MainMenu::submenu(
        L(QStringLiteral("menu.format.tableMenu")), MainMenu::tableItems(parent), parent));
    return items;
}

// The sidebar and outline keys were Command+Control combinations, and full screen too: Linux
// desktops keep the Super key for themselves, so they move to Ctrl+Alt and F11.
QList<QAction*> viewItems(QObject* parent)
{
    // Zoom in has two rows because on many keyboards plus is Shift and the equals key; the hidden
    // row takes the same key pressed without Shift.
    static constexpr Item rows[] = {
        { "menu.view.sidebar", CommandName::ToggleSidebarPane, "Ctrl+Alt+S" },
        { "menu.view.outline", CommandName::ToggleOutlinePane, "Ctrl+Alt+U" },
        { "menu.view.assistant", CommandName::ToggleAssistantPane, "Ctrl+L" },
        { "menu.view.source", CommandName::ToggleSourceMode, "Ctrl+/" },
        {},
        { "menu.view.zoomIn", CommandName::ZoomInEditor, "Ctrl++" },
        { "menu.view.zoomIn", CommandName::ZoomInEditor, "Ctrl+=", 0, true },
        { "menu.view.zoomOut", CommandName::ZoomOutEditor, "Ctrl+-" },
        { "menu.view.zoomReset", CommandName::ZoomResetEditor, "Ctrl+0" },
        { "menu.view.wide", CommandName::ToggleWideLayout },
        {},
        { "menu.view.fullScreen", CommandName::ToggleFullScreen, "F11" },
    };
    return makeItems(rows, parent);
}

QList<QAction*> windowItems(QObject* parent)
{
    static constexpr Item head[] = {
        { "menu.window.minimize", CommandName::PerformMiniaturize, "Ctrl+M" },
        { "menu.window.zoom", CommandName::PerformZoom },
        {},
        { "menu.window.previousTab", CommandName::SelectPreviousTab, "Ctrl+Shift+Tab" },
        { "menu.window.previousTab", CommandName::SelectPreviousTab, "Ctrl+Shift+[", 0, true },
        { "menu.window.nextTab", CommandName::SelectNextTab, "Ctrl+Tab" },
        { "menu.window.nextTab", CommandName::SelectNextTab, "Ctrl+Shift+]", 0, true },
    };
    QList<QAction*> items = makeItems(head, parent);
    // Nine hidden items, one for each digit: n = 3 gives Ctrl+3 with tag 3. The tag tells the
    // receiver which tab is meant.
    for (int n = 1; n <= 9; ++n) {
        // Kept in a local because the row stores only a pointer to the characters, which must stay
        // valid until makeItem() returns.
        const QByteArray keys = "Ctrl+" + QByteArray::number(n);
        items.append(makeItem(
            { "menu.window.tabNumber", CommandName::SelectTabByNumber, keys.constData(), n, true },
            parent, L(QStringLiteral("menu.window.tabNumber"), false, n)));
    }
    items.append(separator(parent));
    items.append(makeItem({ "menu.window.front", CommandName::ArrangeInFront }, parent));
    return items;
}

// Where the Window menu stands in the menu bar.
constexpr int kWindowMenu = 5;

// A menu does not take ownership of actions added to it. They live as long as the parent they were
// created with, which the constructor makes the same owner as the menu's.
QMenu* makeMenu(const QString& title, const QList<QAction*>& items, QWidget* owner)
{
    auto* menu = new QMenu(title, owner);
    menu->addActions(items);
    return menu;
}

// Walks the menu depth first. The action that opens a submenu is not adopted itself; its menu is
// watched and its items are adopted instead. Only actions present at the time of the call are
// reached, so the menu must be filled first.
void adoptAll(QMenu* menu, CommandRouter& router)
{
    router.watch(menu);
    for (QAction* action : menu->actions()) {
        if (QMenu* submenu = action->menu())
            adoptAll(submenu, router);
        else
            router.adopt(action);
    }
}

} // namespace

MainMenu::MainMenu(QMenu* recent, CommandRouter& router)
    : m_owner(std::make_unique<QWidget>())
{
    QWidget* owner = m_owner.get();
    // The order is the menu bar's order, and windowMenu() depends on it: application 0, file 1,
    // edit 2, format 3, view 4, window 5, help 6. Putting a menu before Window means changing
    // kWindowMenu as well.
    m_menus = {
        makeMenu(L(QStringLiteral("app.name")), applicationItems(owner), owner),
        makeMenu(L(QStringLiteral("menu.file")), fileItems(recent, owner), owner),
        makeMenu(L(QStringLiteral("menu.edit")), editItems(owner), owner),
        makeMenu(L(QStringLiteral("menu.format")), formatItems(owner), owner),
        makeMenu(L(QStringLiteral("menu.view")), viewItems(owner), owner),
        makeMenu(L(QStringLiteral("menu.window")), windowItems(owner), owner),
        makeMenu(L(QStringLiteral("menu.help")),
            { makeItem({ "menu.help.welcome", CommandName::OpenWelcome }, owner) }, owner),
    };
    for (QMenu* menu : m_menus)
        adoptAll(menu, router);
}

// Defined here because the header only declares QWidget, and destroying the owner through its
// unique_ptr needs the complete type.
MainMenu::~MainMenu() = default;

QMenu* MainMenu::windowMenu() const
{
    return m_menus.at(kWindowMenu);
}

// Call this after the menu has its items; actions added later are not picked up by this call.
void MainMenu::adopt(QMenu& menu, CommandRouter& router)
{
    adoptAll(&menu, router);
}

// A QMenu can only have a widget as its parent. For any other parent the menu is created without
// one and tied to the parent's destroyed signal instead, so it does not outlive it for good. The
// returned action belongs to the menu and goes away with it.
QAction* MainMenu::submenu(const QString& title, const QList<QAction*>& items, QObject* parent)
{
    auto* menu = new QMenu(title, qobject_cast<QWidget*>(parent));
    if (!menu->parent())
        QObject::connect(parent, &QObject::destroyed, menu, &QObject::deleteLater);
    menu->addActions(items);
    return menu->menuAction();
}

QList<QAction*> MainMenu::inlineFormatItems(QObject* parent)
{
    // Rows without keys keep the empty default and get no shortcut. The last key is a single
    // backslash, escaped for C++.
    static constexpr Item rows[] = {
        { "menu.format.bold", CommandName::ToggleBold, "Ctrl+B" },
        { "menu.format.italic", CommandName::ToggleItalic, "Ctrl+I" },
        { "menu.format.underline", CommandName::ToggleUnderline, "Ctrl+U" },
        { "menu.format.strike", CommandName::ToggleStrikethrough, "Ctrl+Shift+X" },
        { "menu.format.code", CommandName::ToggleInlineCode, "Ctrl+E" },
        { "menu.format.highlight", CommandName::ToggleHighlight, "Ctrl+Shift+H" },
        { "menu.format.superscript", CommandName::ToggleSuperscript },
        { "menu.format.subscript", CommandName::ToggleSubscript },
        { "menu.format.kbd", CommandName::ToggleKbd },
        { "menu.format.link", CommandName::EditLink, "Ctrl+K" },
        { "menu.format.clear", CommandName::ClearInlineFormatting, "Ctrl+\\" },
    };
    return makeItems(rows, parent);
}

// Gives the paragraph item, six headings, the list, quote and code rows, and last the callout
// submenu. In the callout rows the tag, not the row's place, selects the kind, so reordering them
// must leave each tag with its title. Their empty key text is written out because the tag comes
// after it in Item.
QList<QAction*> MainMenu::blockTypeItems(QObject* parent)
{
    static constexpr Item tail[] = {
        {},
        { "menu.format.bullet", CommandName::ConvertToBulletList, "Ctrl+Shift+8" },
        { "menu.format.ordered", CommandName::ConvertToOrderedList, "Ctrl+Shift+7" },
        { "menu.format.task", CommandName::ConvertToTaskList, "Ctrl+Shift+9" },
        { "menu.format.quote", CommandName::ConvertToQuote, "Ctrl+Alt+Q" },
        { "menu.format.codeBlock", CommandName::ConvertToCodeBlock, "Ctrl+Alt+C" },
    };
    // Tags are the callout kind's position: note, tip, important, warning, caution.
    static constexpr Item callouts[] = {
        { "callout.note", CommandName::ConvertToCallout, "", 0 },
        { "callout.tip", CommandName::ConvertToCallout, "", 1 },
        { "callout.important", CommandName::ConvertToCallout, "", 2 },
        { "callout.warning", CommandName::ConvertToCallout, "", 3 },
        { "callout.caution", CommandName::ConvertToCallout, "", 4 },
    };
    QList<QAction*> items { makeItem(
        { "menu.format.paragraph", CommandName::ConvertToParagraph, "Ctrl+Alt+0" }, parent) };
    // The level is the digit of the key, the tag and the title's argument at once: level 2 gives
    // Ctrl+Alt+2 with tag 2.
    for (int level = 1; level <= 6; ++level) {
        const QByteArray keys = "Ctrl+Alt+" + QByteArray::number(level);
        items.append(makeItem(
            { "menu.format.heading", CommandName::ConvertToHeading, keys.constData(), level },
            parent, L(QStringLiteral("menu.format.heading"), false, level)));
    }
    items.append(makeItems(tail, parent));
    items.append(MainMenu::submenu(
        L(QStringLiteral("menu.format.callout")), makeItems(callouts, parent), parent));
    return items;
}

QList<QAction*> MainMenu::insertItems(QObject* parent)
{
    static constexpr Item rows[] = {
        { "menu.format.divider", CommandName::InsertDividerBlock },
        { "menu.format.table", CommandName::InsertTableBlock, "Ctrl+Shift+T" },
        { "menu.format.image", CommandName::InsertImage, "Ctrl+Alt+I" },
        { "slash.footnote", CommandName::InsertFootnote },
        { "slash.mathInline", CommandName::InsertInlineMath },
        { "slash.math", CommandName::InsertMathBlock },
        { "slash.mermaid", CommandName::InsertMermaidBlock },
        { "slash.drawio", CommandName::InsertDrawioBlock },
    };
    return makeItems(rows, parent);
}

QList<QAction*> MainMenu::tableItems(QObject* parent)
{
    // The empty rows split the commands into inserting, deleting and aligning.
    static constexpr Item rows[] = {
        { "menu.table.rowAbove", CommandName::TableInsertRowAbove },
        { "menu.table.rowBelow", CommandName::TableInsertRowBelow },
        { "menu.table.colLeft", CommandName::TableInsertColumnLeft },
        { "menu.table.colRight", CommandName::TableInsertColumnRight },
        {},
        { "menu.table.deleteRow", CommandName::TableDeleteRow },
        { "menu.table.deleteCol", CommandName::TableDeleteColumn },
        { "menu.table.delete", CommandName::TableDeleteTable },
        {},
        { "menu.table.alignLeft", CommandName::TableAlignLeft },
        { "menu.table.alignCenter", CommandName::TableAlignCenter },
        { "menu.table.alignRight", CommandName::TableAlignRight },
    };
    return makeItems(rows, parent);
}

} // namespace wendroft
