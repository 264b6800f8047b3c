/*
 * Joins the text view to the feature objects that do the editing, and keeps caret, placeholder and
 * floating widgets in step with the text. Keys, commands, clipboard calls and mouse presses are
 * passed to those objects, which work back through the view's public members. After a change of
 * text or selection, didChangeText() or selectionDidChange() brings the dependent parts up to
 * date. The controller is held weakly and the widgets are optional, so both are tested before use.
 */
#include "EditorView/MarkdownTextView.h"

#include "Appearance/Palette.h"
#include "BlockModel/AttributeKeys.h"
#include "DrawingEditor/DrawingEditorPlugin.h"
#include "Editor/Layout/EditorLayoutManager.h"
#include "EditorView/BlockDeletion.h"
#include "EditorView/ClickEdits.h"
#include "EditorView/Clipboard.h"
#include "EditorView/ContextMenu.h"
#include "EditorView/Drawings.h"
#include "EditorView/EditingCommands.h"
#include "EditorView/Footnotes.h"
#include "EditorView/FormatCommands.h"
#include "EditorView/Images.h"
#include "EditorView/InlineMath.h"
#include "EditorView/Links.h"
#include "EditorView/MarkdownTyping.h"
#include "EditorView/Spelling.h"
#include "EditorView/ViewText.h"
#include "Platform/Text/TextAttachment.h"
#include "Platform/Text/TextAttributes.h"
#include "Platform/Text/TextContainer.h"
#include "Platform/Text/TextStorage.h"
#include "Support/Accessibility.h"
#include "Support/Localization.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDesktopServices>
#include <QFileDialog>
#include <QKeyEvent>
#include <QMessageBox>
#include <QMouseEvent>
#include <QResizeEvent>
#include <QScrollBar>

namespace wendroft {

// The feature objects receive the view while it is still being built. Their constructors may store
// the reference but must not reach for members that are initialised after them.
MarkdownTextView::MarkdownTextView(EditorController& controller, QWidget* parent)
    : TextView(controller.storage(), controller.layoutManager(), controller.container(), parent)
    , m_controller(&controller)
    , m_caret(*this)
    , m_footnotes(std::make_unique<Footnotes>(*this))
    , m_math(std::make_unique<InlineMath>(*this))
    , m_images(std::make_unique<Images>(*this))
    , m_drawings(std::make_unique<Drawings>(*this))
    , m_links(std::make_unique<Links>(*this))
    , m_clipboard(std::make_unique<Clipboard>(*this))
    , m_spelling(std::make_unique<Spelling>(*this))
    , m_contextMenu(std::make_unique<ContextMenu>(*this))
    , m_format(std::make_unique<FormatCommands>(*this))
{
    m_caret.reduceMotion = [] { return Accessibility::reduceMotion(); };
    m_caret.setColor(Palette::brand()->resolved(isDarkAppearance()));
    // The caret follows every selection change and every layout change that may move it.
    connect(this, &TextView::selectionChanged, this,
        [this] { m_caret.sync(SmoothCaret::Restart::No); });
    connect(&layoutManager(), &LayoutManager::usedRectChanged, this,
        [this] { m_caret.sync(SmoothCaret::Restart::No); });
    connect(&layoutManager(), &LayoutManager::tableScrolled, this, [this] { m_caret.follow(); });
    marks().setSpellingChecker([this](const QString& text, TextRange range) {
        return m_spelling->misspelledRanges(text, range);
    });
    // The services are plain functions so that they can be replaced. The clipboard keeps ownership
    // of the data returned here, and takes ownership of the data given to setClipboard.
    services.clipboard = [] { return QApplication::clipboard()->mimeData(); };
    services.setClipboard = [](QMimeData* data) { QApplication::clipboard()->setMimeData(data); };
    services.openImage = [](const QUrl& url) { QDesktopServices::openUrl(url); };
    // This copies the function as it is now; replacing the opener's revealFile later does not
    // change this one. It also needs m_links to exist already.
    services.revealFile = m_links->opener.revealFile;
    // The dialog is opened without blocking, so this returns before anything is chosen. done runs
    // later, only if files are selected, and not at all on cancel or once the view is gone. The
    // dialog deletes itself on closing.
    services.chooseImages = [this](std::function<void(const QStringList&)> done) {
        auto* dialog = new QFileDialog(window());
        dialog->setFileMode(QFileDialog::ExistingFiles);
        dialog->setMimeTypeFilters({ QStringLiteral("image/png"), QStringLiteral("image/jpeg"),
            QStringLiteral("image/gif"), QStringLiteral("image/webp"),
            QStringLiteral("image/svg+xml"), QStringLiteral("image/tiff") });
        dialog->setWindowModality(Qt::WindowModal);
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        connect(dialog, &QFileDialog::filesSelected, this, std::move(done));
        dialog->open();
    };
    services.editDrawing
        = [](QWidget* window, const QString& xml, std::function<void(const QString&)> onSave) {
              DrawingEditorPlugin::present(window, xml, std::move(onSave));
          };
    // Like the file dialog, the box returns at once and deletes itself, so callers cannot wait for
    // the answer.
    services.alert = [this](const QString& message, const QString& details) {
        auto* box
            = new QMessageBox(QMessageBox::Warning, QString(), message, QMessageBox::Ok, window());
        box->setInformativeText(details);
        box->setWindowModality(Qt::WindowModal);
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->open();
    };
}

// Defined here because the header only forward-declares the feature classes, and a unique_ptr
// needs the complete type to delete its object.
MarkdownTextView::~MarkdownTextView() = default;

// The view is created without a parent, so whoever calls this must give it one or delete it.
TextView* MarkdownTextView::make(EditorController& controller)
{
    return new MarkdownTextView(controller);
}

// The controller pointer turns null when the controller is destroyed, and callers then get no
// owner.
AttachmentOwner* MarkdownTextView::attachmentOwner() const
{
    return m_controller ? &m_controller->attachmentOwner() : nullptr;
}

// Answers for AttachmentHost with the text view's own value, so attachments and text agree on the
// appearance.
bool MarkdownTextView::isDarkAppearance() const
{
    return TextView::isDarkAppearance();
}

// Installing a new set destroys the previous one, and passing null leaves the view without
// widgets.
void MarkdownTextView::setWidgets(std::unique_ptr<TextViewWidgets> widgets)
{
    m_widgets = std::move(widgets);
}

// Column -------------------------------------------------------------------------------------

void MarkdownTextView::resizeEvent(QResizeEvent* event)
{
    TextView::resizeEvent(event);
    // The base class has handled the new size by now; the overlays are placed again only if the
    // column reports that they need it.
    if (m_column.followResize())
        overlaysNeedRelayout();
}

void MarkdownTextView::overlaysNeedRelayout()
{
    m_caret.sync(SmoothCaret::Restart::No);
    viewport()->update();
    if (m_widgets)
        m_widgets->overlaysNeedRelayout();
}

// Clipboard and dragging --------------------------------------------------------------------

void MarkdownTextView::copy()
{
    m_clipboard->copy();
}

void MarkdownTextView::cut()
{
    m_clipboard->cut();
}

void MarkdownTextView::paste()
{
    m_clipboard->paste();
}

QMimeData* MarkdownTextView::createMimeDataFromSelection() const
{
    return m_clipboard->mimeDataFromSelection();
}

bool MarkdownTextView::canInsertFromMimeData(const QMimeData& data) const
{
    return Clipboard::canRead(data);
}

bool MarkdownTextView::dropMimeData(const QMimeData& data, int index, bool moving)
{
    return m_clipboard->drop(data, index, moving ? Qt::MoveAction : Qt::CopyAction);
}

// The order matters: footnotes and restyling run before the base class's handling, while caret,
// placeholder and widgets come after it and so see text that is already styled. The outside
// callback is last, when the view's own parts are up to date.
void MarkdownTextView::didChangeText()
{
    m_footnotes->textDidChange();
    if (m_controller) {
        // During a quiet edit the neighbouring paragraphs are left out of the restyling, which
        // keeps short typing cheap. Other edits may affect how neighbours look, so these are
        // included.
        m_controller->restylePending(m_quietEdit.isRunning() ? BlockStyler::Neighbors::Excluded
                                                             : BlockStyler::Neighbors::Included);
    }
    TextView::didChangeText();
    m_caret.sync(SmoothCaret::Restart::No);
    updatePlaceholder();
    if (m_widgets)
        m_widgets->textDidChange();
    if (onSelectionChange)
        onSelectionChange();
}

// The caret is not moved here, because it follows the selectionChanged signal connected in the
// constructor.
void MarkdownTextView::selectionDidChange()
{
    updatePlaceholder();
    if (m_widgets)
        m_widgets->selectionDidChange();
    if (onSelectionChange)
        onSelectionChange();
}

void MarkdownTextView::clearTypingOverride()
{
    m_typingStyle.setOverride(std::nullopt);
}

// Clears what refers to the old text before placing the caret and scroll position at the start.
// The old placeholder holds a position in the previous document, so it goes first, and a fitting
// one is worked out at the end, once the selection is valid again.
void MarkdownTextView::resetForNewDocument()
{
    m_typingStyle.setOverride(std::nullopt);
    if (auto* manager = qobject_cast<EditorLayoutManager*>(&layoutManager()))
        manager->setPlaceholder(std::nullopt);
    if (m_widgets)
        m_widgets->documentReplaced();
    updateContainerWidth();
    setSelection(TextSelection::caret(0));
    verticalScrollBar()->setValue(0);
    updatePlaceholder();
    // A loaded text is no edit: its spelling is checked without waiting for the first keystroke.
    marks().scheduleSpellCheck();
}

// Typing and deletion -------------------------------------------------------------------------

void MarkdownTextView::insertText(const QString& text, std::optional<TextRange> replacementRange)
{
    MarkdownTyping(*this).insertText(text, replacementRange);
}

void MarkdownTextView::setMarkedText(
    const Preedit& preedit, std::optional<TextRange> replacementRange)
{
    MarkdownTyping(*this).setMarkedText(preedit, replacementRange);
}

void MarkdownTextView::unmarkText()
{
    MarkdownTyping(*this).unmarkText();
}

void MarkdownTextView::insertNewline()
{
    MarkdownTyping(*this).insertNewline();
}

void MarkdownTextView::insertLineBreak()
{
    MarkdownTyping(*this).insertHardBreak();
}

void MarkdownTextView::insertTab()
{
    MarkdownTyping(*this).insertTab();
}

void MarkdownTextView::insertBacktab()
{
    MarkdownTyping(*this).insertBacktab();
}

// Deletions follow the same pattern with a short-lived BlockDeletion. Single steps use
// deleteOne(), while the word, line and paragraph forms name a movement that sets how far the
// deletion reaches from the caret.
void MarkdownTextView::deleteBackward()
{
    BlockDeletion(*this).deleteOne(BlockDeletion::Way::Backward);
}

void MarkdownTextView::deleteForward()
{
    BlockDeletion(*this).deleteOne(BlockDeletion::Way::Forward);
}

void MarkdownTextView::deleteWordBackward()
{
    BlockDeletion(*this).deleteByExtending(
        BlockDeletion::Way::Backward, TextMovement::WordBackward);
}

void MarkdownTextView::deleteWordForward()
{
    BlockDeletion(*this).deleteByExtending(BlockDeletion::Way::Forward, TextMovement::WordForward);
}

void MarkdownTextView::deleteToBeginningOfLine()
{
    BlockDeletion(*this).deleteByExtending(BlockDeletion::Way::Backward, TextMovement::LineStart);
}

void MarkdownTextView::deleteToEndOfLine()
{
    BlockDeletion(*this).deleteByExtending(BlockDeletion::Way::Forward, TextMovement::LineEnd);
}

void MarkdownTextView::deleteToBeginningOfParagraph()
{
    BlockDeletion(*this).deleteByExtending(
        BlockDeletion::Way::Backward, TextMovement::ParagraphStart);
}

void MarkdownTextView::deleteToEndOfParagraph()
{
    BlockDeletion(*this).deleteByExtending(BlockDeletion::Way::Forward, TextMovement::ParagraphEnd);
}

// Markdown typing sees the key first. A key it takes is accepted and goes no further; the rest get
// the text view's normal handling.
void MarkdownTextView::keyPressEvent(QKeyEvent* event)
{
    if (MarkdownTyping(*this).takeKey(*event)) {
        event->accept();
        return;
    }
    TextView::keyPressEvent(event);
}

// Commands -----------------------------------------------------------------------------------

// Editing commands first, then the drawings' and the formatting ones.
std::optional<CommandState> MarkdownTextView::validateCommand(const Command& command)
{
    // An empty result means the object does not know the command, so the next is asked. A disabled
    // state is still an answer and ends the search.
    if (const std::optional<CommandState> state = EditingCommands(*this).validate(command))
        return state;
    if (const std::optional<CommandState> state = m_drawings->validate(command))
        return state;
    return m_format->validate(command);
}

bool MarkdownTextView::performCommand(const Command& command)
{
    // The command is validated again here, so a caller that skipped validation cannot run a
    // disabled one. A command nobody knows gets a state with both fields false and is refused as
    // well.
    if (!validateCommand(command).value_or(CommandState { false, false }).enabled)
        return false;
    // The calls are joined by "||", so the first object that reports success ends the chain and
    // the command runs once.
    return EditingCommands(*this).perform(command) || m_format->perform(command)
        || m_drawings->perform(command);
}

// Selection ----------------------------------------------------------------------------------

// The caret may stand before the final line feed, never after it.
TextSelection MarkdownTextView::clampedSelection(TextSelection selection) const
{
    // For "ab" and its line feed the length is 3 and the limit 2, just before the line feed. An
    // empty text would give -1, which max() raises to 0 so that the clamps stay valid.
    const int limit = std::max(0, textStorage().length() - 1);
    selection.anchor = std::clamp(selection.anchor, 0, limit);
    selection.head = std::clamp(selection.head, 0, limit);
    return selection;
}

// Inline state -------------------------------------------------------------------------------

std::vector<TextRange> MarkdownTextView::formattableRanges(TextRange range) const
{
    // Each range is cut to its paragraph's content. For a selection from 2 to 14 over plain text
    // at 0 to 5, code at 6 to 10 and plain text at 11 to 20, the result is 2 to 5 and 11 to 14. A
    // bare caret gives an empty list, so callers must treat that as nothing to change.
    std::vector<TextRange> ranges;
    if (range.isEmpty())
        return ranges;
    for (const ParagraphEntry& para : doc().paragraphs(range)) {
        if (!ViewText::isFormattable(*para.info))
            continue;
        const TextRange part = range.intersection(para.content);
        if (part.length > 0)
            ranges.push_back(part);
    }
    return ranges;
}

bool MarkdownTextView::shouldMarkMisspelling(TextRange word) const
{
    // Only the word's first character is tested, and its answer stands for the whole word.
    return m_spelling->isCheckable(word.location);
}

void MarkdownTextView::updatePlaceholder()
{
    auto* manager = qobject_cast<EditorLayoutManager*>(&layoutManager());
    if (!manager)
        return;
    // Starts as none, so any condition that fails below also removes a placeholder shown earlier.
    std::optional<EditorLayoutManager::Placeholder> wanted;
    const TextRange selection = selectedRange();
    // The hint appears only for a focused caret in an empty paragraph or heading. An active
    // composition rules it out, because its preedit text would share the same spot.
    if (selection.isEmpty() && textStorage().length() > 0 && hasFocus()
        && !composition().isActive()) {
        const ParagraphEntry para = doc().para(selection.location);
        if (para.content.isEmpty() && selection.location == para.content.location) {
            const Leaf& leaf = para.info->leaf();
            if (const auto* heading = leaf.as<Leaf::Heading>()) {
                wanted = EditorLayoutManager::Placeholder { selection.location,
                    L(QStringLiteral("placeholder.heading")).arg(heading->level) };
            } else if (leaf.is<Leaf::Paragraph>()) {
                wanted = EditorLayoutManager::Placeholder { selection.location,
                    L(QStringLiteral("placeholder.paragraph")) };
            }
        }
    }
    // This runs on every change of text or selection, so an unchanged placeholder is not set
    // again.
    if (manager->placeholder() == wanted)
        return;
    manager->setPlaceholder(wanted);
}

// Focus --------------------------------------------------------------------------------------

void MarkdownTextView::focusInEvent(QFocusEvent* event)
{
    TextView::focusInEvent(event);
    m_caret.syncSoon(SmoothCaret::Restart::Yes);
    updatePlaceholder();
}

void MarkdownTextView::focusOutEvent(QFocusEvent* event)
{
    TextView::focusOutEvent(event);
    m_caret.syncSoon(SmoothCaret::Restart::No);
    // The placeholder is dropped directly here. Later updates keep it away, since
    // updatePlaceholder() requires the focus.
    if (auto* manager = qobject_cast<EditorLayoutManager*>(&layoutManager()))
        manager->setPlaceholder(std::nullopt);
    viewport()->update();
    // A menu the view opened takes the focus only while it is open.
    if (m_widgets && event->reason() != Qt::PopupFocusReason)
        m_widgets->focusLost();
}

// The mouse ----------------------------------------------------------------------------------

bool MarkdownTextView::takeMouseDown(const QMouseEvent& event, int clickCount)
{
    return ClickEdits(*this).take(event, clickCount);
}

void MarkdownTextView::mouseMoveEvent(QMouseEvent* event)
{
    TextView::mouseMoveEvent(event);
    // Moves with a button held are drags and stay with the text view; the widgets hear only of
    // plain hovering.
    if (m_widgets && event->buttons() == Qt::NoButton)
        m_widgets->mouseMoved(event->position());
}

void MarkdownTextView::mouseReleaseEvent(QMouseEvent* event)
{
    TextView::mouseReleaseEvent(event);
    if (m_widgets && event->button() == Qt::LeftButton)
        m_widgets->mouseReleased();
}

QMenu* MarkdownTextView::menuForEvent(QContextMenuEvent* event)
{
    return m_contextMenu->menuAt(event->pos());
}

void MarkdownTextView::scrollContentsBy(int dx, int dy)
{
    // The base class scrolls first, so the widgets are told once the content is in its new place.
    TextView::scrollContentsBy(dx, dy);
    if (m_widgets)
        m_widgets->scrolled();
}

// Painting -----------------------------------------------------------------------------------

// Our caret is the smooth one; the text view's own stays undrawn.
void MarkdownTextView::drawCaret(QPainter&)
{ }

void MarkdownTextView::drawBackground(QPainter& painter, const QRectF& rect)
{
    TextView::drawBackground(painter, rect);
    // Footnote decoration is painted over the view's background and therefore after it.
    m_footnotes->drawBackground(painter);
}

void MarkdownTextView::drawOverlays(QPainter& painter, const QRectF&)
{
    // The smooth caret is painted here, in the overlay step, because drawCaret() is left empty.
    m_caret.draw(painter);
}

void MarkdownTextView::changeEvent(QEvent* event)
{
    TextView::changeEvent(event);
    // This event arrives both when the window becomes active and when it stops being so, hence the
    // isActiveWindow() test before the widgets are told of a deactivation.
    if (event->type() == QEvent::ActivationChange) {
        m_caret.sync(SmoothCaret::Restart::Yes);
        if (m_widgets && !isActiveWindow())
            m_widgets->windowDeactivated();
    } else if (event->type() == QEvent::PaletteChange)
        m_caret.setColor(Palette::brand()->resolved(isDarkAppearance()));
}

} // namespace wendroft
