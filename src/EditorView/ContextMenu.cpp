/*
 * Builds the menu for a secondary click in the editing view and sets the selection to suit the
 * click. The order matters: first what lies under the point is looked up, then the selection is
 * placed, and only then are the items made, because Cut, Copy and the table submenu depend on the
 * new selection. The format, block, insert and table submenus come from factories that all
 * instances share and setItems installs. Actions run after menuAt has returned, so they hold
 * copies of what was hit.
 */
#include "EditorView/ContextMenu.h"

#include "EditorView/Drawings.h"
#include "EditorView/Footnotes.h"
#include "EditorView/FormatCommands.h"
#include "EditorView/Links.h"
#include "EditorView/MarkdownTextView.h"
#include "EditorView/Spelling.h"

#include "BlockModel/AttributeKeys.h"
#include "BlockModel/ImageAttachment.h"
#include "Editor/Layout/ImageLoader.h"
#include "Platform/Text/TextStorage.h"
#include "Support/CommandName.h"
#include "Support/Localization.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QKeySequence>
#include <QMenu>
#include <QMimeData>

namespace wendroft {

namespace {

// Created empty on first use. Until setItems has run, menuAt leaves out the submenus that need a
// factory.
ContextMenu::Items& installedMenuItems()
{
    static ContextMenu::Items items;
    return items;
}

// The parent owns the action, so it goes when the menu does.
QAction* separator(QObject* parent)
{
    auto* action = new QAction(parent);
    action->setSeparator(true);
    return action;
}

QAction* item(
    const char* key, QObject* parent, std::function<void()> perform, const QKeySequence& keys = {})
{
    auto* action = new QAction(L(QString::fromLatin1(key)), parent);
    action->setShortcut(keys);
    // The parent is the connection's context object too, so perform cannot run once the menu is
    // destroyed.
    QObject::connect(action, &QAction::triggered, parent, std::move(perform));
    return action;
}

} // namespace

// Replaces the whole set; menuAt reads it afresh for each menu.
void ContextMenu::setItems(Items items)
{
    installedMenuItems() = std::move(items);
}

ContextMenu::ContextMenu(MarkdownTextView& view)
    : m_view(view)
{ }

// A secondary click inside the selection keeps it; elsewhere the caret, or an image hit, takes
// its place.
void ContextMenu::placeSelection(QPointF viewportPoint, const std::optional<Images::Hit>& image)
{
    const TextRange current = m_view.selectedRange();
    const int index = m_view.textGeometry().insertionIndexForViewportPoint(viewportPoint);
    // Both edges count as inside: with 4 to 8 selected, a click at 4 or at 8 keeps the selection.
    // An image within a larger selection leaves that selection alone as well.
    if (!current.isEmpty() && current.location <= index && index <= current.end())
        return;
    const TextRange wanted = image ? TextRange { image->index, 1 } : TextRange { index, 0 };
    // An unchanged range is not set again.
    if (wanted != current)
        m_view.setSelectedRange(wanted, SelectionReason::Mouse);
}

// What lies under the point comes first, one thing at most: an image, else a link, else a
// drawing, else a footnote; then the same sections every time.
QMenu* ContextMenu::menuAt(QPointF viewportPoint)
{
    m_view.setFocus(Qt::PopupFocusReason);
    const std::optional<Images::Hit> image = m_view.images().at(viewportPoint);
    const std::optional<Links::Hit> link = image ? std::nullopt : m_view.links().hit(viewportPoint);
    // Asked before the caret moves: a caret inside a drawing shows its source instead.
    const std::optional<TextRange> drawing
        = image || link ? std::nullopt : m_view.drawings().blockAt(viewportPoint);
    const std::optional<Footnotes::Hit> note
        = image || link || drawing ? std::nullopt : m_view.footnotes().at(viewportPoint);
    // The whole block is selected even when the click falls inside a larger selection, so that Cut
    // and Copy act on the drawing alone.
    if (drawing) {
        if (m_view.selectedRange() != *drawing)
            m_view.setSelectedRange(*drawing, SelectionReason::Mouse);
    } else {
        placeSelection(viewportPoint, image);
    }

    // The view is the parent, so the menu is destroyed with it at the latest.
    auto* menu = new QMenu(&m_view);
    // Spelling comes above the link and footnote items and is not asked for over an image.
    if (!image) {
        const QList<QAction*> spelling = m_view.spelling().menuItems(viewportPoint, menu);
        if (!spelling.isEmpty()) {
            menu->addActions(spelling);
            menu->addSeparator();
        }
    }
    if (image) {
        menu->addActions(imageItems(*image, menu));
    } else if (link) {
        // Copied out because the hit is a local that is gone by the time an action fires. The
        // range is the one found when the menu was opened.
        const QString url = link->url;
        const TextRange range = link->range;
        menu->addAction(item("link.open", menu, [this, url] { m_view.links().open(url); }));
        menu->addAction(item("link.copy", menu, [this, url] {
            auto* data = new QMimeData;
            data->setText(url);
            m_view.services.setClipboard(data);
        }));
        menu->addAction(item(
            "link.edit", menu, [this, range, url] { m_view.links().showPopover(range, url); }));
        menu->addAction(item("link.remove", menu, [this, range] { m_view.links().remove(range); }));
        menu->addSeparator();
    } else if (note) {
        const Footnotes::Hit hit = *note;
        menu->addAction(item(hit.isDefinition ? "footnote.toReference" : "footnote.toDefinition",
            menu, [this, hit] { m_view.footnotes().jump(hit); }));
        menu->addSeparator();
    }
    if (drawing) {
        menu->addAction(
            item("drawio.edit", menu, [this, range = *drawing] { m_view.drawings().edit(range); }));
        menu->addSeparator();
    }
    // The lambda keeps the pointer and not a copy of the name, so the name must outlive the menu.
    const auto command = [this](const char* action) {
        return [this, action] { m_view.performCommand(Command { QByteArray(action), 0, {} }); };
    };
    // Read after the selection was placed. A click away from the old selection leaves only a caret
    // and turns Cut and Copy off; a click on an image selects its one character and leaves them
    // on.
    const bool hasSelection = !m_view.selectedRange().isEmpty();
    QAction* cutItem = item(
        "menu.edit.cut", menu, command(CommandNames::action(CommandName::Cut)), QKeySequence::Cut);
    QAction* copyItem = item("menu.edit.copy", menu,
        command(CommandNames::action(CommandName::Copy)), QKeySequence::Copy);
    cutItem->setEnabled(hasSelection);
    copyItem->setEnabled(hasSelection);
    menu->addActions({ cutItem, copyItem,
        item("menu.edit.paste", menu, command(CommandNames::action(CommandName::Paste)),
            QKeySequence::Paste),
        item("menu.edit.pastePlain", menu,
            command(CommandNames::action(CommandName::PasteAsPlainText)),
            QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_V)) });
    menu->addSeparator();
    const Items& shared = installedMenuItems();
    // A missing factory leaves the entry out instead of showing an empty submenu. The submenu is
    // handed to the factory as the parent for its actions.
    const auto submenu = [menu](const char* key, const Items::Factory& factory) {
        if (!factory)
            return;
        QMenu* sub = menu->addMenu(L(QString::fromLatin1(key)));
        sub->addActions(factory(sub));
    };
    submenu("menu.format", shared.inlineFormat);
    submenu("block.turnInto", shared.blockTypes);
    submenu("menu.insert", shared.insert);
    // Asked of the selection as placed above, so clicking into a table from elsewhere brings up
    // its submenu.
    if (m_view.formatting().isInTable())
        submenu("menu.format.tableMenu", shared.table);
    menu->addSeparator();
    menu->addAction(item("menu.edit.selectAll", menu,
        command(CommandNames::action(CommandName::SelectAll)), QKeySequence::SelectAll));
    // Runs last, so that it is given the menu with every item in place.
    if (shared.adopt)
        shared.adopt(*menu);
    return menu;
}

QList<QAction*> ContextMenu::imageItems(const Images::Hit& image, QObject* parent)
{
    // Without a controller there is no base URL to resolve a relative source against.
    const std::optional<QUrl> url = ImageLoader::resolve(image.attachment->source(),
        m_view.controller() ? m_view.controller()->baseURL() : std::nullopt);
    // The shared pointer is copied into the actions and keeps the attachment alive, even if the
    // image leaves the text while the menu is open.
    const std::shared_ptr<const ImageAttachment> attachment = image.attachment;
    QList<QAction*> items;
    // A data URL holds the picture itself and names no place to open, so it gets no such item.
    if (url && url->scheme() != QStringLiteral("data"))
        items.append(
            item("image.open", parent, [this, attachment] { m_view.images().open(*attachment); }));
    if (url && url->isLocalFile()) {
        const QString path = url->toLocalFile();
        items.append(item("image.reveal", parent, [this, path] {
            if (m_view.services.revealFile)
                m_view.services.revealFile(path);
        }));
    }
    // The loaded picture is held weakly. The item appears only while the picture is in memory, and
    // the action locks it again because it may have been released in the meantime; then nothing is
    // copied.
    if (attachment->loading().loadedImage.lock()) {
        items.append(item("image.copy", parent, [this, attachment] {
            if (const auto loaded = attachment->loading().loadedImage.lock()) {
                auto* data = new QMimeData;
                data->setImageData(*loaded);
                m_view.services.setClipboard(data);
            }
        }));
    }
    // An image that neither resolves nor is loaded gives an empty list, and without this test the
    // menu would begin with a separator.
    if (!items.isEmpty())
        items.append(separator(parent));
    return items;
}

} // namespace wendroft
