/*
 * Builds one document's text stack, connects its parts and runs the steps of loading, editing and
 * moving a document. An edit arrives through the view's textChanged, which restyles what is
 * pending, then raises the revision, tells the Markdown side and emits the controller's own
 * signal. A selection change updates the diagram focus before it is passed on. textDidChange and
 * the selection handler return early while the styling side reports a load. The view works on the
 * controller's storage, layout manager and container, so it is torn down before them.
 */
#include "Editor/EditorController.h"

#include "Appearance/Palette.h"
#include "BlockModel/AttributeKeys.h"
#include "BlockModel/BlockOrigin.h"
#include "BlockModel/ImageAttachment.h"
#include "Editor/EditorAttachmentOwner.h"
#include "Editor/EditorViewHooks.h"
#include "Editor/Layout/DiagramRenderer.h"
#include "Editor/Layout/ImageLoading.h"
#include "Editor/Layout/RenderClock.h"
#include "Editor/MarkdownSnapshot.h"
#include "Editor/Theme/DiagramKind.h"
#include "Editor/Theme/EditorTheme.h"
#include "Platform/Text/TextAttachment.h"
#include "Platform/Text/TextView.h"
#include "Platform/Widgets/FindBar.h"
#include "Support/Localization.h"
#include "Support/UserDefaults.h"

#include <QEvent>
#include <QFontDatabase>
#include <QScrollBar>

#include <utility>

namespace wendroft {

namespace {

// Only a trailing slash marks a folder: /docs/ is one, while /docs/notes.md and an empty path are
// not.
bool isFolderLocation(const QUrl& url)
{
    return url.path().endsWith(u'/');
}

// The folder of a document location: the location itself when it names a folder.
std::optional<QUrl> baseFolder(const std::optional<QUrl>& url)
{
    if (!url)
        return std::nullopt;
    return isFolderLocation(*url) ? *url : url->adjusted(QUrl::RemoveFilename);
}

// The view paints plain colours: they are resolved again whenever its appearance changes.
void applyColours(TextView& view, bool dark)
{
    view.colors().setBackground(Palette::canvas()->resolved(dark));
    view.colors().setCaret(Palette::brand()->resolved(dark));
    view.colors().setSelection(Palette::selection()->resolved(dark));
}

} // namespace

EditorController::EditorController(QObject* parent)
    : EditorController(TextViewFactory(), parent)
{ }

EditorController::EditorController(TextViewFactory makeView, QObject* parent)
    : EditorController(makeView, DiagramRenderer::shared(), nullptr, parent)
{ }

EditorController::EditorController(DiagramRenderer& renderer, RenderClock& clock, QObject* parent)
    : EditorController(TextViewFactory(), renderer, clock, parent)
{ }

EditorController::EditorController(
    TextViewFactory makeView, DiagramRenderer& renderer, RenderClock& clock, QObject* parent)
    : EditorController(makeView, renderer, &clock, parent)
{ }

EditorController::EditorController(
    const TextViewFactory& makeView, DiagramRenderer& renderer, RenderClock* clock, QObject* parent)
    : QObject(parent)
    , m_layoutManager(
          [&renderer](const DiagramRenderRequest& request) { return renderer.cached(request); })
    , m_container(QSizeF(EditorTheme::current().contentWidth, TextContainer::kUnlimited))
    , m_undo(m_storage)
    , m_styler(
          [&renderer](const DiagramRenderRequest& request) { return renderer.cached(request); })
    , m_attachmentOwner(new EditorAttachmentOwner(*this))
    , m_markdown(m_undo)
    , m_applier(*this, m_markdown)
    , m_scrolling(*this)
    , m_rendering(std::make_unique<EditorRendering>(*this, m_scrolling,
          EditorRendering::Styling {
              .restyle =
                  [this](const QList<TextRange>& ranges) {
                      // m_styling is declared after m_rendering, so it does not exist yet when
                      // these callbacks are handed over. They may only be called once construction
                      // is complete.
                      m_styling.restyle(ranges, BlockStyler::Neighbors::Included);
                  },
              .prepare = [this] { m_styling.prepareStyler(); },
              .isLoading = [this] { return m_styling.isLoading(); },
          },
          renderer, clock))
    , m_styling(*this, m_markdown)
{
    m_layoutManager.setTextContainer(&m_container);
    m_layoutManager.setTextStorage(&m_storage);
    // A picture the layout manager asks for goes out as urgent, ahead of the normal priority used
    // for renders prepared off screen.
    m_layoutManager.setRenderRequest([this](const DiagramRenderRequest& request) {
        m_rendering->renderDiagram(request, DiagramRenderPriority::Urgent);
    });
    // The factory gets a controller that is still being built: storage, layout manager and
    // container are already joined, but textView() is null until the factory returns.
    m_textView = makeView ? makeView(*this) : new TextView(m_storage, m_layoutManager, m_container);
    m_textView->resize(800, 600);
    m_undo.setLevelsOfUndo(kUndoLevels);
    m_textView->undoRecording().setManager(&m_undo);
    configureTextView();

    connect(&m_storage, &TextStorage::didProcessEditing, &m_styling, &EditorStyling::trackEdit);
    // Restyling comes first, so listeners to the controller's textChanged find the text already
    // styled. Paragraphs the view has restyled itself through restylePending are no longer pending
    // here.
    connect(m_textView, &TextView::textChanged, this, [this] {
        restylePending(BlockStyler::Neighbors::Included);
        textDidChange();
    });
    connect(m_textView, &TextView::selectionChanged, this,
        &EditorController::textViewDidChangeSelection);
    m_textView->installEventFilter(this);
}

EditorController::~EditorController()
{
    // The rendering side works with the view and the layout manager, so it goes while both still
    // exist. The view follows, before the stack it draws from; if a parent widget has deleted it
    // already, the QPointer is null and the delete does nothing.
    m_rendering.reset();
    delete m_textView;
    m_layoutManager.setTextStorage(nullptr);
}

AttachmentOwner& EditorController::attachmentOwner() const
{
    return *m_attachmentOwner;
}

void EditorController::configureTextView()
{
    const EditorTheme& theme = EditorTheme::current();
    TextView& view = *m_textView;
    view.setTextContainerInset(QSizeF(0, 44));
    view.marks().setSpellCheckingEnabled(UserDefaults::standard().value(Settings::kSpellCheck));
    applyColours(view, m_styling.isDark());
    new FindBar(view);
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    // Pixel sizes are whole numbers in QFont, so a body size of 15.6 becomes 16.
    font.setPixelSize(int(std::round(theme.bodySize)));
    view.setFont(font);
    view.setAccessibleName(L(QStringLiteral("editor.accessibility")));
}

bool EditorController::eventFilter(QObject* watched, QEvent* event)
{
    // The palette change is only observed here: the base class answer lets the event travel on to
    // the view.
    if (watched == m_textView && event->type() == QEvent::PaletteChange)
        appearanceDidChange();
    return QObject::eventFilter(watched, event);
}

// Loading ------------------------------------------------------------------------------------

void EditorController::load(const QString& markdown, const std::optional<QUrl>& baseURL,
    std::optional<MarkdownImporter::Result> prepared)
{
    // Loading is announced before the old text is cleared, since clearing and installing both
    // change the storage and must not count as edits by the user.
    m_styling.willLoad();
    m_rendering->reset();
    m_baseURL = baseURL;
    releaseDocument();
    // A prepared result is moved from, and the importer runs only without one. The caller must
    // have imported the same Markdown against the same base URL, as nothing here compares them.
    MarkdownImporter::Result imported
        = prepared ? std::move(*prepared) : MarkdownImporter(baseURL).importDocument(markdown);
    m_markdown.willLoad(markdown, imported.meta);
    m_styling.install(std::move(imported.content));
    m_rendering->scheduleDiagramRenders();
    m_revision = 0;
    m_styling.didLoad();
    // A view with hooks resets itself for the new document; the caret and scroll position below
    // are set only for a view without them.
    if (EditorViewHooks* hooks = EditorViewHooks::of(m_textView)) {
        hooks->resetForNewDocument();
        return;
    }
    m_textView->setSelection(TextSelection::caret(0));
    m_textView->verticalScrollBar()->setValue(0);
}

// The outgoing document goes before the incoming one is imported: the two never take room side
// by side, and the import's many small allocations are not served from the gaps between the old
// text's, which makes it about twice as slow.
void EditorController::releaseDocument()
{
    // Undo actions refer to the outgoing text, so they are dropped before that text is cleared.
    m_undo.removeAllActions();
    m_markdown.release();
    if (m_storage.length() > 0)
        m_storage.setAttributedString(AttributedString());
}

// Appearance ---------------------------------------------------------------------------------

void EditorController::reloadTheme()
{
    // The styler is reset before the whole text is restyled, so that the pass does not run on what
    // it held for the old theme.
    m_styler.reset();
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setPixelSize(int(std::round(EditorTheme::current().bodySize)));
    m_textView->setFont(font);
    m_styling.restyleWhole();
    if (EditorViewHooks* hooks = EditorViewHooks::of(m_textView)) {
        hooks->updateContainerWidth();
        hooks->overlaysNeedRelayout();
    }
}

void EditorController::appearanceDidChange()
{
    // The plain colours are set on each call, but diagrams are laid out again only when the
    // darkness differs from the one the styler last worked with. A palette change within the same
    // appearance costs no restyle.
    applyColours(*m_textView, m_styling.isDark());
    if (m_styling.isDark() != m_styler.isDark())
        m_rendering->relayoutDiagrams();
}

// Changes --------------------------------------------------------------------------------------

void EditorController::textDidChange()
{
    if (m_styling.isLoading())
        return;
    // The trailing paragraph is put in place before the revision rises and the signal goes out, so
    // whoever takes a snapshot on textChanged gets the completed text under its new number.
    m_styling.ensureTrailingParagraph();
    ++m_revision;
    m_markdown.textDidChange();
    emit textChanged();
}

std::optional<TextRange> EditorController::drawioRange(int location) const
{
    const AttributedString& text = m_storage.text();
    if (text.isEmpty())
        return std::nullopt;
    // The empty text has been ruled out, so the upper bound is at least 0. In a text of length 10,
    // a caret at 10 is looked up at 9, the last character.
    location = std::clamp(location, 0, text.length() - 1);
    const BlockInfoPtr info = blockInfo(text, location);
    if (diagramKind(info->leaf()) != DiagramKind::Drawio)
        return std::nullopt;
    // One drawing can span several paragraphs: the search starts from the paragraph at location
    // and widens to the block's whole group.
    return BlockStyler::groupRange(text, text.paragraphRange(TextRange { location, 0 }), *info);
}

void EditorController::textViewDidChangeSelection()
{
    if (m_styling.isLoading())
        return;
    m_rendering->updateDiagramFocus();
    const TextRange selection = m_textView->selectedRange();
    // drawioRange answers nothing outside a drawing, and an empty optional equals no range, so
    // this holds only when the selection covers exactly one whole drawing.
    const bool wholeDrawing = !selection.isEmpty() && drawioRange(selection.location) == selection;
    // The previous state matters too: when the selection leaves a drawing, one more repaint is
    // needed to remove its selected look.
    if (wholeDrawing || m_drawioWasSelected)
        m_textView->viewport()->update();
    m_drawioWasSelected = wholeDrawing;
    if (EditorViewHooks* hooks = EditorViewHooks::of(m_textView))
        hooks->selectionDidChange();
    emit selectionChanged();
}

// Snapshots ----------------------------------------------------------------------------------

std::function<QString()> EditorController::markdownSnapshot()
{
    // Text and revision are handed over together, so the closure describes the document as it is
    // at this call.
    return m_markdown.snapshot(m_storage.text(), m_revision);
}

std::function<TextPieces()> EditorController::markdownPieces()
{
    return m_markdown.pieces(m_storage.text(), m_revision);
}

// Location -----------------------------------------------------------------------------------

void EditorController::setBaseURL(const std::optional<QUrl>& url)
{
    // Folders are compared, not files: going from /docs/a.md to /docs/b.md gives /docs/ both times
    // and reloads nothing. A first location after none counts as a change. The new URL is stored
    // even when nothing reloads.
    const std::optional<QUrl> oldFolder = baseFolder(m_baseURL);
    m_baseURL = url;
    const std::optional<QUrl> newFolder = baseFolder(m_baseURL);
    if (oldFolder == newFolder || m_storage.length() == 0)
        return;
    // Relative addresses now lead elsewhere: every image loads again against the new folder.
    QList<TextRange> images;
    m_storage.text().enumerateAttribute(kAttachmentAttribute, TextRange { 0, m_storage.length() },
        [&images, this](const std::optional<AttributeValue>& value, TextRange range, bool&) {
            if (const auto image = value ? value->as<ImageAttachment>() : nullptr) {
                // m_baseURL already holds the new location here, which is why it is assigned
                // before the images are visited.
                ImageLoading::reload(*image, m_baseURL);
                images.append(range);
            }
        });
    if (!images.isEmpty())
        m_rendering->relayoutAttachments(images);
}

void EditorController::withDocumentDirectory(const std::function<void(const QString&)>& fn)
{
    // A location that names only a folder is treated like an untitled document, because no file
    // has been chosen in it yet.
    if (m_baseURL && !isFolderLocation(*m_baseURL)) {
        fn(baseFolder(m_baseURL)->toLocalFile());
        return;
    }
    if (!requestSaveLocation)
        return;
    // The answer may come after the controller is gone, hence the QPointer. The location is tested
    // again because saved alone does not prove that a file URL has been set.
    requestSaveLocation([self = QPointer(this), fn](bool saved) {
        if (!saved || !self || !self->m_baseURL || isFolderLocation(*self->m_baseURL))
            return;
        fn(baseFolder(self->m_baseURL)->toLocalFile());
    });
}

} // namespace wendroft
