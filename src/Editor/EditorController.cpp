#include "Editor/EditorController.h"

#include "BlockModel/AttributeKeys.h"
#include "BlockModel/BlockOrigin.h"
#include "BlockModel/ImageAttachment.h"
#include "Editor/EditorAttachmentOwner.h"
#include "Editor/EditorViewHooks.h"
#include "Editor/Layout/DiagramRenderer.h"
#include "Editor/Layout/ImageLoading.h"
#include "Editor/Layout/RenderClock.h"
#include "Editor/MarkdownSnapshot.h"
#include "Editor/Operations/EditorOps.h"
#include "Editor/Theme/DiagramKind.h"
#include "Editor/Theme/EditorTheme.h"
#include "Editor/Theme/Palette.h"
#include "Platform/Text/TextAttachment.h"
#include "Platform/Text/TextView.h"
#include "Platform/Widgets/FindBar.h"
#include "Support/Localization.h"
#include "Support/LowPriorityCall.h"
#include "Support/UserDefaults.h"

#include <QEvent>
#include <QFontDatabase>
#include <QScrollBar>

#include <utility>

namespace wendroft {

namespace {

const QString kSpellCheckKey = QStringLiteral("editor.spellCheck");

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

// The union of two edits' dirty ranges: the old end moves with the edit when it lies after it.
TextRange widened(std::optional<TextRange> dirty, const TextStorageEdit& edit)
{
    if (!dirty)
        return edit.range;
    const int editedEnd = edit.range.end();
    int dirtyEnd = dirty->end();
    if (dirtyEnd >= editedEnd - edit.changeInLength)
        dirtyEnd += edit.changeInLength;
    const int start = std::min(dirty->location, edit.range.location);
    return { start, std::max(0, std::max(editedEnd, dirtyEnd) - start) };
}

// The view paints plain colours: they are resolved again whenever its appearance changes.
void applyColours(TextView& view, bool dark)
{
    view.setBackgroundColor(Palette::canvas()->resolved(dark));
    view.setInsertionPointColor(Palette::brand()->resolved(dark));
    view.setSelectionColor(Palette::selection()->resolved(dark));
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
                      restyle(ranges, BlockStyler::Neighbors::Included);
                  },
              .prepare = [this] { prepareStyler(); },
              .isLoading = [this] { return m_isLoading; },
          },
          renderer, clock))
{
    m_layoutManager.setTextContainer(&m_container);
    m_layoutManager.setTextStorage(&m_storage);
    m_layoutManager.setRenderRequest([this](const DiagramRenderRequest& request) {
        m_rendering->renderDiagram(request, DiagramRenderPriority::Urgent);
    });
    m_textView = makeView ? makeView(*this) : new TextView(m_storage, m_layoutManager, m_container);
    m_textView->resize(800, 600);
    m_undo.setLevelsOfUndo(kUndoLevels);
    m_textView->setUndoManager(&m_undo);
    configureTextView();

    connect(&m_storage, &TextStorage::didProcessEditing, this, &EditorController::trackEdit);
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
    view.setContinuousSpellCheckingEnabled(
        UserDefaults::standard().boolean(kSpellCheckKey).value_or(false));
    applyColours(view, isDark());
    new FindBar(view);
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setPixelSize(int(std::round(theme.bodySize)));
    view.setFont(font);
    view.setAccessibleName(L(QStringLiteral("editor.accessibility")));
}

bool EditorController::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_textView && event->type() == QEvent::PaletteChange)
        appearanceDidChange();
    return QObject::eventFilter(watched, event);
}

// Loading ------------------------------------------------------------------------------------

void EditorController::load(const QString& markdown, const std::optional<QUrl>& baseURL,
    std::optional<MarkdownImporter::Result> prepared)
{
    m_isLoading = true;
    m_rendering->reset();
    m_baseURL = baseURL;
    releaseDocument();
    MarkdownImporter::Result imported
        = prepared ? std::move(*prepared) : MarkdownImporter(baseURL).importDocument(markdown);
    m_markdown.willLoad(markdown, imported.meta);
    applyTrailingParagraphRule(imported.content);

    // Styled before it is installed, so the view takes it in one edit.
    m_styler.reset();
    prepareStyler();
    TextStorage styling;
    // Handed over, not shared: styling the first screen then edits the imported runs in place.
    styling.setAttributedString(std::exchange(imported.content, {}));
    const int length = styling.length();
    ++m_loads;
    m_unstyledFrom = length;
    if (length > 0) {
        // A long document shows its first screen before the rest is styled.
        const int first = rendersOffscreen ? length : std::min(length, kStyledBeforeShowing);
        m_styler.restyle(
            styling, TextRange { 0, first }, std::nullopt, BlockStyler::Neighbors::Included);
        m_unstyledFrom = styling.text().paragraphRange(TextRange { first - 1, 0 }).end();
    }
    m_storage.setAttributedString(styling.text());
    // The capture holds the text as loaded until it is done; styling the rest meanwhile would
    // keep its attributes and the styled ones alive side by side.
    m_awaitsBaseline = true;
    m_markdown.didLoad(m_storage.text(), [self = QPointer(this), load = m_loads] {
        if (!self || self->m_loads != load)
            return;
        self->m_awaitsBaseline = false;
        self->styleRemainderSoon();
    });

    m_dirtyRange.reset();
    m_rendering->scheduleDiagramRenders();
    m_isLoading = false;
    m_revision = 0;
    styleRemainderSoon();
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
    m_undo.removeAllActions();
    m_markdown.release();
    if (m_storage.length() > 0)
        m_storage.setAttributedString(AttributedString());
}

void EditorController::styleRemainderSoon()
{
    // Behind any paint already waiting, so the first screen shows before the rest is styled.
    if (!m_awaitsBaseline && m_unstyledFrom < m_storage.length())
        afterPendingEvents(this, [this, load = m_loads] { styleRemainderStep(load); });
}

void EditorController::styleRemainderStep(quint64 load)
{
    const int length = m_storage.length();
    if (load != m_loads || m_unstyledFrom >= length)
        return;
    const int end = std::min(length, m_unstyledFrom + kStylingStep);
    m_isStylingRemainder = true;
    restyle(
        { TextRange { m_unstyledFrom, end - m_unstyledFrom } }, BlockStyler::Neighbors::Excluded);
    m_isStylingRemainder = false;
    m_unstyledFrom = m_storage.text().paragraphRange(TextRange { end - 1, 0 }).end();
    styleRemainderSoon();
}

bool EditorController::needsTrailingParagraph(const AttributedString& text)
{
    if (text.isEmpty() || text.string().back() != u'\n')
        return true;
    const Leaf& last = blockInfo(text, text.length() - 1)->leaf();
    return !last.is<Leaf::Paragraph>() && !last.is<Leaf::Heading>();
}

void EditorController::applyTrailingParagraphRule(AttributedString& text)
{
    if (needsTrailingParagraph(text))
        text.append(EditorOps::newlineString(BlockInfo::plain(), std::nullopt));
}

void EditorController::ensureTrailingParagraph()
{
    if (!needsTrailingParagraph(m_storage.text()))
        return;
    m_undo.disableRegistration();
    m_storage.append(EditorOps::newlineString(BlockInfo::plain(), std::nullopt));
    m_undo.enableRegistration();
    restylePending(BlockStyler::Neighbors::Included);
}

// Styling ------------------------------------------------------------------------------------

bool EditorController::isDark() const
{
    if (darkOverride)
        return *darkOverride;
    return m_textView && m_textView->isDarkAppearance();
}

void EditorController::prepareStyler()
{
    m_styler.setDark(isDark());
    m_styler.setContainerWidth(m_container.width());
    m_styler.setExpandedDiagram(m_isLoading ? std::nullopt : m_rendering->focusedDiagram());
}

void EditorController::trackEdit(const TextStorageEdit& edit)
{
    // Every change counts for the snapshots: the styler's own, too, may touch the block model.
    // Styling a loaded text for the first time does not: loading styles without counting.
    if ((edit.mask & (TextEditFlag::Characters | TextEditFlag::Attributes))
        && !m_isStylingRemainder)
        m_markdown.noteEdit(edit.range, edit.changeInLength);
    if (m_isRestyling || !(edit.mask & (TextEditFlag::Characters | TextEditFlag::Attributes)))
        return;
    // Text before the unstyled rest moves it; an edit across its start is restyled on its own.
    if (!m_isLoading && edit.range.location < m_unstyledFrom) {
        const int replacedEnd = edit.range.end() - edit.changeInLength;
        m_unstyledFrom = replacedEnd <= m_unstyledFrom ? m_unstyledFrom + edit.changeInLength
                                                       : edit.range.location;
    }
    const int length = m_storage.length();
    if (!m_isLoading && length > 0) {
        // One character on each side: an edit at a block's edge also changes its neighbour.
        const int from = std::max(0, std::min(length - 1, edit.range.location - 1));
        const int to = std::min(edit.range.end() + 1, length);
        m_markdown.noteChangedOrigins(m_storage.text(), TextRange { from, std::max(1, to - from) });
    }
    m_dirtyRange = widened(m_dirtyRange, edit);
}

void EditorController::restylePending(BlockStyler::Neighbors neighbors)
{
    if (!m_dirtyRange || m_isRestyling)
        return;
    const TextRange dirty = *std::exchange(m_dirtyRange, std::nullopt);
    const int length = m_storage.length();
    if (length == 0)
        return;
    restyle({ dirty.clamped(length) }, neighbors);
}

void EditorController::restyle(const QList<TextRange>& ranges, BlockStyler::Neighbors neighbors)
{
    if (m_isRestyling || m_storage.length() == 0)
        return;
    m_isRestyling = true;
    const std::optional<TextRange> marked = m_textView && m_textView->hasMarkedText()
        ? std::optional(m_textView->markedRange())
        : std::nullopt;
    prepareStyler();
    m_storage.beginEditing();
    for (const TextRange range : ranges)
        m_styler.restyle(m_storage, range, marked, neighbors);
    m_storage.endEditing();
    m_rendering->scheduleDiagramRenders();
    m_isRestyling = false;
}

void EditorController::reloadTheme()
{
    m_styler.reset();
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setPixelSize(int(std::round(EditorTheme::current().bodySize)));
    m_textView->setFont(font);
    // Restyled in the restyle's own batch: its attribute changes are no edit of any block.
    m_dirtyRange.reset();
    m_unstyledFrom = m_storage.length();
    if (m_storage.length() > 0)
        restyle({ TextRange { 0, m_storage.length() } }, BlockStyler::Neighbors::Included);
    if (EditorViewHooks* hooks = EditorViewHooks::of(m_textView)) {
        hooks->updateContainerWidth();
        hooks->overlaysNeedRelayout();
    }
}

void EditorController::appearanceDidChange()
{
    applyColours(*m_textView, isDark());
    if (isDark() != m_styler.isDark())
        m_rendering->relayoutDiagrams();
}

// Changes --------------------------------------------------------------------------------------

void EditorController::textDidChange()
{
    if (m_isLoading)
        return;
    ensureTrailingParagraph();
    ++m_revision;
    m_markdown.textDidChange();
    emit textChanged();
}

std::optional<TextRange> EditorController::drawioRange(int location) const
{
    const AttributedString& text = m_storage.text();
    if (text.isEmpty())
        return std::nullopt;
    location = std::clamp(location, 0, text.length() - 1);
    const BlockInfoPtr info = blockInfo(text, location);
    if (diagramKind(info->leaf()) != DiagramKind::Drawio)
        return std::nullopt;
    return BlockStyler::groupRange(text, text.paragraphRange(TextRange { location, 0 }), *info);
}

void EditorController::textViewDidChangeSelection()
{
    if (m_isLoading)
        return;
    m_rendering->updateDiagramFocus();
    const TextRange selection = m_textView->selectedRange();
    const bool wholeDrawing = !selection.isEmpty() && drawioRange(selection.location) == selection;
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
    return m_markdown.snapshot(m_storage.text(), m_revision);
}

// Location -----------------------------------------------------------------------------------

void EditorController::setBaseURL(const std::optional<QUrl>& url)
{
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
                ImageLoading::reload(*image, m_baseURL);
                images.append(range);
            }
        });
    if (!images.isEmpty())
        m_rendering->relayoutAttachments(images);
}

void EditorController::withDocumentDirectory(const std::function<void(const QString&)>& fn)
{
    if (m_baseURL && !isFolderLocation(*m_baseURL)) {
        fn(baseFolder(m_baseURL)->toLocalFile());
        return;
    }
    if (!requestSaveLocation)
        return;
    requestSaveLocation([self = QPointer(this), fn](bool saved) {
        if (!saved || !self || !self->m_baseURL || isFolderLocation(*self->m_baseURL))
            return;
        fn(baseFolder(self->m_baseURL)->toLocalFile());
    });
}

} // namespace wendroft
