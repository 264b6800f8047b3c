/*
 * Builds and opens the menu for the hovered block after a click on the grip. showMenu copies the
 * unit and computes from the current text which entries are enabled. Actions are made through
 * addItem, whose handler gets a document read again at the moment of choice. Edits are computed by
 * EditorOps and applied through the view's edits, while copying goes to the clipboard. When the
 * menu closes, the handle and the block's highlight go with it.
 */
#include "EditorView/Widgets/BlockHandleController.h"

#include "EditorView/Clipboard.h"
#include "EditorView/MarkdownTextView.h"
#include "EditorView/Widgets/BlockHandleView.h"
#include "Platform/Text/TextStorage.h"
#include "Support/Localization.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMenu>
#include <QMimeData>

namespace wendroft {

namespace {

using Handler = std::function<void(MarkdownTextView& view, const EditorOps::Doc& doc)>;

// The operations run on the document as it is when chosen, through a view held weakly.
QAction* addItem(QMenu& menu, const QString& title, bool enabled, QPointer<MarkdownTextView> view,
    const Handler& handler)
{
    QAction* action = menu.addAction(title);
    action->setEnabled(enabled);
    // The handler is captured by value, since the parameter is a reference that is gone when the
    // action fires. With the menu as context, the connection ends when the menu is destroyed.
    QObject::connect(action, &QAction::triggered, &menu, [view, handler] {
        if (view)
            handler(*view, EditorOps::Doc(view->textStorage().text()));
    });
    return action;
}

struct TurnInto
{
    QString title;
    BlockTarget target;
};

std::vector<TurnInto> turnIntoTargets()
{
    using Kind = BlockTarget::Kind;
    std::vector<TurnInto> targets { { L(QStringLiteral("menu.format.paragraph")),
        BlockTarget::of(Kind::Paragraph) } };
    // The six headings share one title, whose placeholder takes the level.
    for (int level = 1; level <= 6; ++level)
        targets.push_back(
            { L(QStringLiteral("menu.format.heading")).arg(level), BlockTarget::heading(level) });
    targets.push_back({ L(QStringLiteral("menu.format.bullet")), BlockTarget::of(Kind::Bullet) });
    targets.push_back({ L(QStringLiteral("menu.format.ordered")), BlockTarget::of(Kind::Ordered) });
    targets.push_back({ L(QStringLiteral("menu.format.task")), BlockTarget::of(Kind::Task) });
    targets.push_back({ L(QStringLiteral("menu.format.quote")), BlockTarget::of(Kind::Quote) });
    targets.push_back({ L(QStringLiteral("menu.format.codeBlock")), BlockTarget::of(Kind::Code) });
    targets.push_back(
        { L(QStringLiteral("menu.format.callout")), BlockTarget::callout(CalloutKind::Note) });
    return targets;
}

std::optional<CalloutKind> innermostCallout(const BlockInfo& info)
{
    std::optional<CalloutKind> kind;
    // The chain runs from the outermost container inwards, so the last match wins: for a callout
    // within a callout, the inner kind is returned.
    for (const Container& container : info.chain())
        if (container.kind.isCallout())
            kind = container.kind.callout();
    return kind;
}

// The document's trailing empty paragraph stays last, so nothing moves below it.
bool isTrailingEmptyParagraph(const EditorOps::Doc& doc, const EditorOps::BlockUnit& unit)
{
    // Only a unit reaching the end of the text can be the trailing one. It must also be empty, a
    // plain paragraph and outside all containers, so an empty list item at the end does not count.
    if (unit.range.end() < doc.length())
        return false;
    const ParagraphEntry first = doc.para(unit.range.location);
    return first.content.isEmpty() && first.info->leaf().is<Leaf::Paragraph>()
        && first.info->chain().isEmpty();
}

void putOnClipboard(MarkdownTextView& view, const QString& text)
{
    // The data is not deleted here, because QClipboard takes ownership of it; a clipboard service
    // that is set receives the pointer instead.
    auto* data = new QMimeData;
    data->setText(text);
    if (view.services.setClipboard)
        view.services.setClipboard(data);
    else
        QGuiApplication::clipboard()->setMimeData(data);
}

} // namespace

void BlockHandleController::showMenu()
{
    if (!m_view || !m_unit || m_view->textStorage().length() == 0)
        return;
    // The handlers capture this copy, because m_unit may be reset before they run.
    const EditorOps::BlockUnit unit = *m_unit;
    const EditorOps::Doc doc(m_view->textStorage().text());
    const ParagraphEntry first = doc.para(unit.range.location);
    setHighlight(unit.range);

    auto* menu = new QMenu(m_view);
    // The menu deletes itself on closing, and m_menu, a QPointer, then becomes null by itself.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    m_menu = menu;
    const QPointer<MarkdownTextView> view = m_view;
    // Converting and moving take a position rather than a unit: an empty range at the block's
    // start.
    const auto caret = [unit](const EditorOps::Doc&) {
        return TextRange { unit.range.location, 0 };
    };

    QMenu* turnInto = menu->addMenu(L(QStringLiteral("block.turnInto")));
    for (const TurnInto& item : turnIntoTargets()) {
        addItem(*turnInto, item.title, true, view,
            [caret, target = item.target](MarkdownTextView& v, const EditorOps::Doc& d) {
                // The user's selection may be in another block, so the caret goes to this one
                // before the conversion.
                v.setSelection(TextSelection::caret(caret(d).location));
                v.edits().handle(EditorOps::convert(d, caret(d), target));
            });
    }
    // This submenu appears only for a block inside a callout, and its check mark shows the
    // innermost callout's kind.
    if (const std::optional<CalloutKind> current = innermostCallout(*first.info)) {
        QMenu* callouts = menu->addMenu(L(QStringLiteral("block.calloutType")));
        for (const CalloutKind kind : kAllCalloutKinds) {
            QAction* action = addItem(*callouts, L(QStringLiteral("callout.") + rawValue(kind)),
                true, view, [caret, kind](MarkdownTextView& v, const EditorOps::Doc& d) {
                    v.edits().handle(EditorOps::convert(d, caret(d), BlockTarget::callout(kind)));
                });
            action->setCheckable(true);
            action->setChecked(kind == *current);
        }
    }
    menu->addSeparator();
    addItem(*menu, L(QStringLiteral("block.duplicate")), true, view,
        [unit](MarkdownTextView& v, const EditorOps::Doc& d) {
            v.edits().handle(EditorOps::duplicateBlock(d, unit));
        });
    addItem(*menu, L(QStringLiteral("block.copyMarkdown")), true, view,
        [unit](MarkdownTextView& v, const EditorOps::Doc&) {
            putOnClipboard(v, v.clipboard().markdown(unit.range));
        });
    menu->addSeparator();
    const std::optional<EditorOps::BlockUnit> next = EditorOps::nextSibling(doc, unit);
    // Whether a sibling exists is decided when the menu opens; the move itself is computed from
    // the text at the time of choice.
    addItem(*menu, L(QStringLiteral("menu.format.moveUp")),
        EditorOps::previousSibling(doc, unit).has_value(), view,
        [caret](MarkdownTextView& v, const EditorOps::Doc& d) {
            v.edits().handle(EditorOps::moveBlock(d, caret(d), false));
        });
    // With one block followed by the trailing empty paragraph, a next sibling exists but the entry
    // stays disabled.
    addItem(*menu, L(QStringLiteral("menu.format.moveDown")),
        next && !isTrailingEmptyParagraph(doc, *next), view,
        [caret](MarkdownTextView& v, const EditorOps::Doc& d) {
            v.edits().handle(EditorOps::moveBlock(d, caret(d), true));
        });
    menu->addSeparator();
    addItem(*menu, L(QStringLiteral("block.delete")), true, view,
        [this, unit](MarkdownTextView& v, const EditorOps::Doc& d) {
            // Removed before the edit, as the highlighted range would otherwise cover text that is
            // no longer the block.
            setHighlight(std::nullopt);
            v.edits().handle(EditorOps::deleteBlock(d, unit));
        });

    // Runs whether an item was chosen or the menu dismissed. The view keeps the handle when focus
    // goes to a popup, so it has to be hidden here.
    connect(menu, &QMenu::aboutToHide, this, [this] {
        hide();
        setHighlight(std::nullopt);
    });
    // popup returns at once, so the handlers run after this method has ended and hold their values
    // by copy. The menu opens 4 below the handle's lower left corner.
    menu->popup(m_handle->mapToGlobal(QPoint(0, m_handle->height() + 4)));
}

} // namespace wendroft
