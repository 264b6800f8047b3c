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
    const char* title = nullptr;
    const char* action = nullptr;
    const char* keys = "";
    int tag = 0;
    bool hidden = false; // not shown, but its shortcut works: a second key for a shown item
};

QAction* makeItem(const Item& row, QObject* parent, const QString& title = {})
{
    if (!row.title) {
        auto* separator = new QAction(parent);
        separator->setSeparator(true);
        return separator;
    }
    QAction* item
        = CommandRouter::makeItem(title.isEmpty() ? L(QString::fromLatin1(row.title)) : title,
            QByteArray(row.action), row.tag, parent);
    if (*row.keys)
        item->setShortcut(QKeySequence(QString::fromLatin1(row.keys), QKeySequence::PortableText));
    item->setVisible(!row.hidden);
    return item;
}

template <size_t N> QList<QAction*> makeItems(const Item (&rows)[N], QObject* parent)
{
    QList<QAction*> items;
    for (const Item& row : rows)
        items.append(makeItem(row, parent));
    return items;
}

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
    const QString name = L(QStringLiteral("app.name"));
    return {
        makeItem({ "menu.app.about", "orderFrontStandardAboutPanel:" }, parent,
            formatted("menu.app.about", name)),
        makeItem({ "menu.app.checkForUpdates", "checkForUpdates:" }, parent),
        separator(parent),
        makeItem({ "menu.app.preferences", "showPreferences:", "Ctrl+," }, parent),
        separator(parent),
        makeItem(
            { "menu.app.quit", "terminate:", "Ctrl+Q" }, parent, formatted("menu.app.quit", name)),
    };
}

QList<QAction*> fileItems(QMenu* recent, QObject* parent)
{
    static constexpr Item head[] = {
        { "menu.file.new", "newDocument:", "Ctrl+N" },
        { "menu.file.new", "newDocument:", "Ctrl+T", 0, true },
        { "menu.file.newWindow", "newWindow:", "Ctrl+Shift+N" },
        { "menu.file.open", "openDocument:", "Ctrl+O" },
        { "menu.file.openFolder", "openFolder:", "Ctrl+Alt+O" },
        { "menu.file.quickOpen", "quickOpen:", "Ctrl+Shift+O" },
    };
    static constexpr Item tail[] = {
        {},
        { "menu.file.closeTab", "closeCurrentTab:", "Ctrl+W" },
        { "menu.file.closeWindow", "performClose:", "Ctrl+Shift+W" },
        { "menu.file.save", "saveDocument:", "Ctrl+S" },
        { "menu.file.saveAs", "saveDocumentAs:", "Ctrl+Shift+S" },
        {},
        { "menu.file.exportHTML", "exportHTML:" },
        { "menu.file.exportPDF", "exportPDF:" },
        { "export.cancel", "cancelExport:" },
        { "menu.file.print", "printDocument:", "Ctrl+P" },
        {},
        { "menu.file.reveal", "revealInFinder:" },
    };
    QList<QAction*> items = makeItems(head, parent);
    recent->setTitle(L(QStringLiteral("menu.file.openRecent")));
    items.append(recent->menuAction());
    items.append(makeItems(tail, parent));
    return items;
}

QList<QAction*> editItems(QObject* parent)
{
    static constexpr Item rows[] = {
        { "menu.edit.undo", "undo:", "Ctrl+Z" },
        { "menu.edit.redo", "redo:", "Ctrl+Shift+Z" },
        {},
        { "menu.edit.cut", "cut:", "Ctrl+X" },
        { "menu.edit.copy", "copy:", "Ctrl+C" },
        { "menu.edit.paste", "paste:", "Ctrl+V" },
        { "menu.edit.pastePlain", "pasteAsPlainText:", "Ctrl+Shift+V" },
        { "menu.edit.delete", "delete:" },
        { "menu.edit.selectAll", "selectAll:", "Ctrl+A" },
        {},
    };
    // Tags are the text finder's action codes.
    static constexpr Item find[] = {
        { "menu.edit.find.find", "performTextFinderAction:", "Ctrl+F", 1 },
        { "menu.edit.find.replace", "performTextFinderAction:", "Ctrl+Alt+F", 12 },
        { "menu.edit.find.next", "performTextFinderAction:", "Ctrl+G", 2 },
        { "menu.edit.find.previous", "performTextFinderAction:", "Ctrl+Shift+G", 3 },
    };
    QList<QAction*> items = makeItems(rows, parent);
    items.append(
        MainMenu::submenu(L(QStringLiteral("menu.edit.find")), makeItems(find, parent), parent));
    return items;
}

QList<QAction*> formatItems(QObject* parent)
{
    static constexpr Item tail[] = {
        {},
        { "menu.format.moveUp", "moveBlockUp:", "Ctrl+Alt+Up" },
        { "menu.format.moveDown", "moveBlockDown:", "Ctrl+Alt+Down" },
        { "menu.format.toggleTask", "toggleTaskChecked:", "Ctrl+Return" },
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
    static constexpr Item rows[] = {
        { "menu.view.sidebar", "toggleSidebarPane:", "Ctrl+Alt+S" },
        { "menu.view.outline", "toggleOutlinePane:", "Ctrl+Alt+U" },
        { "menu.view.assistant", "toggleAssistantPane:", "Ctrl+L" },
        { "menu.view.source", "toggleSourceMode:", "Ctrl+/" },
        {},
        { "menu.view.zoomIn", "zoomInEditor:", "Ctrl++" },
        { "menu.view.zoomIn", "zoomInEditor:", "Ctrl+=", 0, true },
        { "menu.view.zoomOut", "zoomOutEditor:", "Ctrl+-" },
        { "menu.view.zoomReset", "zoomResetEditor:", "Ctrl+0" },
        { "menu.view.wide", "toggleWideLayout:" },
        {},
        { "menu.view.fullScreen", "toggleFullScreen:", "F11" },
    };
    return makeItems(rows, parent);
}

QList<QAction*> windowItems(QObject* parent)
{
    static constexpr Item head[] = {
        { "menu.window.minimize", "performMiniaturize:", "Ctrl+M" },
        { "menu.window.zoom", "performZoom:" },
        {},
        { "menu.window.previousTab", "selectPreviousTab:", "Ctrl+Shift+Tab" },
        { "menu.window.previousTab", "selectPreviousTab:", "Ctrl+Shift+[", 0, true },
        { "menu.window.nextTab", "selectNextTab:", "Ctrl+Tab" },
        { "menu.window.nextTab", "selectNextTab:", "Ctrl+Shift+]", 0, true },
    };
    QList<QAction*> items = makeItems(head, parent);
    for (int n = 1; n <= 9; ++n) {
        const QByteArray keys = "Ctrl+" + QByteArray::number(n);
        items.append(
            makeItem({ "menu.window.tabNumber", "selectTabByNumber:", keys.constData(), n, true },
                parent, L(QStringLiteral("menu.window.tabNumber"), false, n)));
    }
    items.append(separator(parent));
    items.append(makeItem({ "menu.window.front", "arrangeInFront:" }, parent));
    return items;
}

// Where the Window menu stands in the menu bar.
constexpr int kWindowMenu = 5;

QMenu* makeMenu(const QString& title, const QList<QAction*>& items, QWidget* owner)
{
    auto* menu = new QMenu(title, owner);
    menu->addActions(items);
    return menu;
}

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
    m_menus = {
        makeMenu(L(QStringLiteral("app.name")), applicationItems(owner), owner),
        makeMenu(L(QStringLiteral("menu.file")), fileItems(recent, owner), owner),
        makeMenu(L(QStringLiteral("menu.edit")), editItems(owner), owner),
        makeMenu(L(QStringLiteral("menu.format")), formatItems(owner), owner),
        makeMenu(L(QStringLiteral("menu.view")), viewItems(owner), owner),
        makeMenu(L(QStringLiteral("menu.window")), windowItems(owner), owner),
        makeMenu(L(QStringLiteral("menu.help")),
            { makeItem({ "menu.help.welcome", "openWelcome:" }, owner) }, owner),
    };
    for (QMenu* menu : m_menus)
        adoptAll(menu, router);
}

MainMenu::~MainMenu() = default;

QMenu* MainMenu::windowMenu() const
{
    return m_menus.at(kWindowMenu);
}

void MainMenu::adopt(QMenu& menu, CommandRouter& router)
{
    adoptAll(&menu, router);
}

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
    static constexpr Item rows[] = {
        { "menu.format.bold", "toggleBold:", "Ctrl+B" },
        { "menu.format.italic", "toggleItalic:", "Ctrl+I" },
        { "menu.format.underline", "toggleUnderline:", "Ctrl+U" },
        { "menu.format.strike", "toggleStrikethrough:", "Ctrl+Shift+X" },
        { "menu.format.code", "toggleInlineCode:", "Ctrl+E" },
        { "menu.format.highlight", "toggleHighlight:", "Ctrl+Shift+H" },
        { "menu.format.superscript", "toggleSuperscript:" },
        { "menu.format.subscript", "toggleSubscript:" },
        { "menu.format.kbd", "toggleKbd:" },
        { "menu.format.link", "editLink:", "Ctrl+K" },
        { "menu.format.clear", "clearInlineFormatting:", "Ctrl+\\" },
    };
    return makeItems(rows, parent);
}

QList<QAction*> MainMenu::blockTypeItems(QObject* parent)
{
    static constexpr Item tail[] = {
        {},
        { "menu.format.bullet", "convertToBulletList:", "Ctrl+Shift+8" },
        { "menu.format.ordered", "convertToOrderedList:", "Ctrl+Shift+7" },
        { "menu.format.task", "convertToTaskList:", "Ctrl+Shift+9" },
        { "menu.format.quote", "convertToQuote:", "Ctrl+Alt+Q" },
        { "menu.format.codeBlock", "convertToCodeBlock:", "Ctrl+Alt+C" },
    };
    // Tags are the callout kind's position: note, tip, important, warning, caution.
    static constexpr Item callouts[] = {
        { "callout.note", "convertToCallout:", "", 0 },
        { "callout.tip", "convertToCallout:", "", 1 },
        { "callout.important", "convertToCallout:", "", 2 },
        { "callout.warning", "convertToCallout:", "", 3 },
        { "callout.caution", "convertToCallout:", "", 4 },
    };
    QList<QAction*> items { makeItem(
        { "menu.format.paragraph", "convertToParagraph:", "Ctrl+Alt+0" }, parent) };
    for (int level = 1; level <= 6; ++level) {
        const QByteArray keys = "Ctrl+Alt+" + QByteArray::number(level);
        items.append(
            makeItem({ "menu.format.heading", "convertToHeading:", keys.constData(), level },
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
        { "menu.format.divider", "insertDividerBlock:" },
        { "menu.format.table", "insertTableBlock:", "Ctrl+Shift+T" },
        { "menu.format.image", "insertImage:", "Ctrl+Alt+I" },
        { "slash.footnote", "insertFootnote:" },
        { "slash.mathInline", "insertInlineMath:" },
        { "slash.math", "insertMathBlock:" },
        { "slash.mermaid", "insertMermaidBlock:" },
        { "slash.drawio", "insertDrawioBlock:" },
    };
    return makeItems(rows, parent);
}

QList<QAction*> MainMenu::tableItems(QObject* parent)
{
    static constexpr Item rows[] = {
        { "menu.table.rowAbove", "tableInsertRowAbove:" },
        { "menu.table.rowBelow", "tableInsertRowBelow:" },
        { "menu.table.colLeft", "tableInsertColumnLeft:" },
        { "menu.table.colRight", "tableInsertColumnRight:" },
        {},
        { "menu.table.deleteRow", "tableDeleteRow:" },
        { "menu.table.deleteCol", "tableDeleteColumn:" },
        { "menu.table.delete", "tableDeleteTable:" },
        {},
        { "menu.table.alignLeft", "tableAlignLeft:" },
        { "menu.table.alignCenter", "tableAlignCenter:" },
        { "menu.table.alignRight", "tableAlignRight:" },
    };
    return makeItems(rows, parent);
}

} // namespace wendroft
