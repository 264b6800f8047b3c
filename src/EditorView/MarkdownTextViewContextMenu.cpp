/*
 * Builds the context menu for a point in the view. The point is tested for an image, link, drawing
 * or footnote first, then the selection is placed, and only then are the items made, because Cut,
 * Copy and the table submenu depend on the new selection. Editing items go through performCommand,
 * while items for the thing under the point call the view or its services directly. The submenus
 * come from factories installed once for all views.
 */
#include "EditorView/MarkdownTextView.h"

#include "BlockModel/AttributeKeys.h"
#include "BlockModel/ImageAttachment.h"
#include "Editor/Layout/ImageLoader.h"
#include "Platform/Spelling/SpellChecker.h"
#include "Platform/Spelling/SpellDocument.h"
#include "Platform/Text/TextStorage.h"
#include "Support/Localization.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QKeySequence>
#include <QMenu>
#include <QMimeData>

namespace wendroft {

namespace {

constexpr int kMaxGuesses = 5;
constexpr int kShortestCheckedWord = 2; // UTF-16 units
constexpr int kLongestCheckedWord = 40;

// One static set serves every view. Until setMenuItems fills it the factories are empty, and the
// menu leaves their submenus out.
MarkdownTextView::MenuItems& installedMenuItems()
{
    static MarkdownTextView::MenuItems items;
    return items;
}

QAction* separator(QObject* parent)
{
    auto* action = new QAction(parent);
    action->setSeparator(true);
    return action;
}

// The parent owns the action and is also the context of the connection, so deleting the menu
// removes both. The key is looked up as localized text, not shown as it stands.
QAction* item(
    const char* key, QObject* parent, std::function<void()> perform, const QKeySequence& keys = {})
{
    auto* action = new QAction(L(QString::fromLatin1(key)), parent);
    action->setShortcut(keys);
    QObject::connect(action, &QAction::triggered, parent, std::move(perform));
    return action;
}

} // namespace

void MarkdownTextView::setMenuItems(MenuItems items)
{
    installedMenuItems() = std::move(items);
}

// A checker set on the view takes precedence over the shared one.
SpellChecker& MarkdownTextView::spellChecker() const
{
    return m_spellChecker ? *m_spellChecker : SpellChecker::shared();
}

QMenu* MarkdownTextView::menuForEvent(QContextMenuEvent* event)
{
    return contextMenu(event->pos());
}

// A secondary click inside the selection keeps it; elsewhere the caret, or an image hit, takes
// its place.
void MarkdownTextView::placeSelection(QPointF viewportPoint, const std::optional<ImageHit>& image)
{
    const TextRange current = selectedRange();
    const int index = insertionIndexForViewportPoint(viewportPoint);
    // Both ends belong to the selection: with 4 to 7 selected, a click that maps to index 7 keeps
    // it. An empty selection is just a caret and may move.
    if (!current.isEmpty() && current.location <= index && index <= current.end())
        return;
    // An image occupies one character, so a range of length 1 selects it whole.
    const TextRange wanted = image ? TextRange { image->index, 1 } : TextRange { index, 0 };
    if (wanted != current)
        setSelectedRange(wanted, SelectionReason::Mouse);
}

// What lies under the point comes first, one thing at most: an image, else a link, else a
// drawing, else a footnote; then the same sections every time.
QMenu* MarkdownTextView::contextMenu(QPointF viewportPoint)
{
    setFocus(Qt::PopupFocusReason);
    const std::optional<ImageHit> image = imageAttachment(viewportPoint);
    const std::optional<LinkHit> link = image ? std::nullopt : linkHit(viewportPoint);
    // Asked before the caret moves: a caret inside a drawing shows its source instead.
    const std::optional<TextRange> drawing
        = image || link ? std::nullopt : drawioBlock(viewportPoint);
    const std::optional<FootnoteHit> note
        = image || link || drawing ? std::nullopt : footnote(viewportPoint);
    if (drawing) {
        // The whole drawing is selected rather than given a caret, so that it stays displayed as a
        // drawing while the menu is open.
        if (selectedRange() != *drawing)
            setSelectedRange(*drawing, SelectionReason::Mouse);
    } else {
        placeSelection(viewportPoint, image);
    }

    auto* menu = new QMenu(this);
    if (!image) {
        const QList<QAction*> spelling = spellingItems(viewportPoint, menu);
        if (!spelling.isEmpty()) {
            menu->addActions(spelling);
            menu->addSeparator();
        }
    }
    if (image) {
        menu->addActions(imageItems(*image, menu));
    } else if (link) {
        // The handlers run after this method has returned, when the local hit results are gone, so
        // they capture copies of the address and range.
        const QString url = link->url;
        const TextRange range = link->range;
        menu->addAction(item("link.open", menu, [this, url] { openLink(url); }));
        menu->addAction(item("link.copy", menu, [this, url] {
            auto* data = new QMimeData;
            data->setText(url);
            services.setClipboard(data);
        }));
        menu->addAction(
            item("link.edit", menu, [this, range, url] { showLinkPopover(range, url); }));
        menu->addAction(item("link.remove", menu, [this, range] { removeLink(range); }));
        menu->addSeparator();
    } else if (note) {
        const FootnoteHit hit = *note;
        menu->addAction(item(hit.isDefinition ? "footnote.toReference" : "footnote.toDefinition",
            menu, [this, hit] { jumpToFootnote(hit); }));
        menu->addSeparator();
    }
    if (drawing) {
        menu->addAction(item("drawio.edit", menu, [this, range = *drawing] { editDrawio(range); }));
        menu->addSeparator();
    }
    // Only the pointer to the name is captured. That works because each caller passes a string
    // literal, which lives as long as the program; a temporary string would not do.
    const auto command = [this](const char* action) {
        return [this, action] { performCommand(Command { QByteArray(action), 0, {} }); };
    };
    // Read after the selection was placed: a click on an image enables Cut and Copy even if only a
    // caret stood in the text before.
    const bool hasSelection = !selectedRange().isEmpty();
    QAction* cutItem = item("menu.edit.cut", menu, command("cut:"), QKeySequence::Cut);
    QAction* copyItem = item("menu.edit.copy", menu, command("copy:"), QKeySequence::Copy);
    cutItem->setEnabled(hasSelection);
    copyItem->setEnabled(hasSelection);
    menu->addActions(
        { cutItem, copyItem, item("menu.edit.paste", menu, command("paste:"), QKeySequence::Paste),
            item("menu.edit.pastePlain", menu, command("pasteAsPlainText:"),
                QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_V)) });
    menu->addSeparator();
    const MenuItems& shared = installedMenuItems();
    // The factory receives the submenu as the parent for its actions. Without a factory no empty
    // submenu is added.
    const auto submenu = [menu](const char* key, const MenuItems::Factory& factory) {
        if (!factory)
            return;
        QMenu* sub = menu->addMenu(L(QString::fromLatin1(key)));
        sub->addActions(factory(sub));
    };
    submenu("menu.format", shared.inlineFormat);
    submenu("block.turnInto", shared.blockTypes);
    submenu("menu.insert", shared.insert);
    if (isInTable())
        submenu("menu.format.tableMenu", shared.table);
    menu->addSeparator();
    menu->addAction(
        item("menu.edit.selectAll", menu, command("selectAll:"), QKeySequence::SelectAll));
    // Called last, when the menu already holds all its items.
    if (shared.adopt)
        shared.adopt(*menu);
    return menu;
}

// Guesses for a misspelled word under the point, with Ignore and Learn; none in code, for a
// single letter or for a word too long to be one.
QList<QAction*> MarkdownTextView::spellingItems(QPointF viewportPoint, QObject* parent)
{
    const AttributedString& text = textStorage().text();
    if (!isContinuousSpellCheckingEnabled() || text.isEmpty())
        return {};
    const int index = insertionIndexForViewportPoint(viewportPoint);
    // Past the last character the lookup steps back by one, so a click at the end of the text
    // still finds the final word.
    const TextRange word
        = selectionRange({ std::min(index, text.length() - 1), 0 }, SelectionGranularity::Word);
    // The range found may not lie under the click, so the index has to fall within the word, ends
    // included. Words of 2 to 40 units pass the length test.
    if (word.length < kShortestCheckedWord || word.length > kLongestCheckedWord
        || word.end() > text.length() || !isSpellCheckable(word.location) || index < word.location
        || index > word.end())
        return {};
    const QString spelled = text.string().mid(word.location, word.length);
    // The word is judged, and guessed at, in its paragraph's language.
    const std::vector<TextRange> wrong
        = spellChecker().misspelledRanges(text.string(), word, m_spellDocument.get());
    // Only a mark that covers exactly this word counts. If the checker flags just a part of it, no
    // items are offered, since a guess replaces the whole word.
    if (wrong.empty() || wrong.front() != word)
        return {};
    // The full paragraph goes to the checker as context, both for the guesses and for Learn.
    const TextRange paragraph = text.paragraphRange(word);
    const QString context = text.string().mid(paragraph.location, paragraph.length);
    QList<QAction*> items;
    const QStringList guesses = spellChecker().guesses(spelled, context).mid(0, kMaxGuesses);
    for (const QString& guess : guesses) {
        auto* action = new QAction(guess, parent);
        QFont font = action->font();
        font.setWeight(QFont::DemiBold);
        action->setFont(font);
        // The guess goes in at the range found when the menu was built, not at the selection,
        // which may be a caret or a wider range around the word.
        connect(
            action, &QAction::triggered, this, [this, guess, word] { insertText(guess, word); });
        items.append(action);
    }
    if (guesses.isEmpty()) {
        auto* none = new QAction(L(QStringLiteral("spell.noGuesses")), parent);
        none->setEnabled(false);
        items.append(none);
    }
    // Switching checking off and on again redraws the marks without the word.
    const auto recheck = [this] {
        setContinuousSpellCheckingEnabled(false);
        setContinuousSpellCheckingEnabled(true);
    };
    items.append(separator(parent));
    // Ignore is recorded in m_spellDocument, whereas Learn below goes to the checker itself. Both
    // recheck afterwards, because the mark would otherwise stay on screen.
    items.append(item("spell.ignore", parent, [this, spelled, recheck] {
        m_spellDocument->ignore(spelled);
        recheck();
    }));
    items.append(item("spell.learn", parent, [this, spelled, context, recheck] {
        spellChecker().learn(spelled, context);
        recheck();
    }));
    return items;
}

QList<QAction*> MarkdownTextView::imageItems(const ImageHit& image, QObject* parent)
{
    // A relative source is resolved against the controller's base URL; without a controller there
    // is none to resolve against.
    const std::optional<QUrl> url = ImageLoader::resolve(
        image.attachment->source(), m_controller ? m_controller->baseURL() : std::nullopt);
    // The shared pointer is copied into the handlers, which keeps the attachment alive until an
    // item is chosen, even if the text drops it meanwhile.
    const std::shared_ptr<const ImageAttachment> attachment = image.attachment;
    QList<QAction*> items;
    // An image embedded as a data URL has no place of its own to open, but it can still be copied
    // below.
    if (url && url->scheme() != QStringLiteral("data"))
        items.append(item("image.open", parent, [this, attachment] { openImage(*attachment); }));
    if (url && url->isLocalFile()) {
        const QString path = url->toLocalFile();
        items.append(item("image.reveal", parent, [this, path] {
            if (services.revealFile)
                services.revealFile(path);
        }));
    }
    // The loaded image is held weakly. It is tested here to decide whether to offer the item and
    // locked again on the click, because it may have been released in between.
    if (attachment->loading().loadedImage.lock()) {
        items.append(item("image.copy", parent, [this, attachment] {
            if (const auto loaded = attachment->loading().loadedImage.lock()) {
                auto* data = new QMimeData;
                data->setImageData(*loaded);
                services.setClipboard(data);
            }
        }));
    }
    // An image that is neither resolved nor loaded yields no items, and then no stray separator
    // either.
    if (!items.isEmpty())
        items.append(separator(parent));
    return items;
}

} // namespace wendroft
