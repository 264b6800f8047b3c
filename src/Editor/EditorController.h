#pragma once

#include "BlockModel/OutlineItem.h"
#include "Editor/DocumentMarkdown.h"
#include "Editor/DocumentOutline.h"
#include "Editor/EditorRendering.h"
#include "Editor/EditorScrolling.h"
#include "Editor/EditorStyling.h"
#include "Editor/Layout/DiagramRenderOwner.h"
#include "Editor/Layout/EditorLayoutManager.h"
#include "Editor/MarkdownApplier.h"
#include "Editor/Theme/BlockStyler.h"
#include "Markdown/MarkdownImporter.h"
#include "Markdown/SourceMeta.h"
#include "Platform/Text/TextContainer.h"
#include "Platform/Text/TextStorage.h"
#include "Platform/Text/TextView.h"
#include "Platform/Text/UndoManager.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

namespace wendroft {

class AttachmentOwner;
class DiagramRenderer;
class EditorAttachmentOwner;
class RenderClock;

// The editing engine of one document in rich mode: owns its text stack and loads Markdown into
// it. Its collaborators own the rest: keeping the text styled as it loads and is edited
// (EditorStyling), the Markdown a save writes (documentMarkdown), the rendered pictures
// (rendering), the view's position (scrolling) and the assistant's Markdown lines
// (markdownApplier). Main thread only.
class EditorController : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(EditorController)

public:
    static constexpr int kUndoLevels = 500;

    // Makes the editing view over the controller's storage, layout manager and container.
    using TextViewFactory = std::function<TextView*(EditorController& controller)>;

    // The shared renderer and real timers; without a factory the view is a plain TextView.
    explicit EditorController(QObject* parent = nullptr);
    explicit EditorController(TextViewFactory makeView, QObject* parent = nullptr);
    EditorController(DiagramRenderer& renderer, RenderClock& clock, QObject* parent = nullptr);
    EditorController(TextViewFactory makeView, DiagramRenderer& renderer, RenderClock& clock,
        QObject* parent = nullptr);
    ~EditorController() override;

    TextStorage& storage() { return m_storage; }
    EditorLayoutManager& layoutManager() { return m_layoutManager; }
    TextContainer& container() { return m_container; }
    // The view scrolls itself: it is also what the host puts on screen.
    TextView* textView() const { return m_textView; }
    UndoManager& undo() { return m_undo; }
    BlockStyler& styler() { return m_styler; }
    // What the attachment cells laid out in this editor's view report to.
    AttachmentOwner& attachmentOwner() const;
    EditorRendering& rendering() { return *m_rendering; }
    const EditorScrolling& scrolling() const { return m_scrolling; }
    const DocumentMarkdown& documentMarkdown() const { return m_markdown; }
    MarkdownApplier& markdownApplier() { return m_applier; }

    // Installs a Markdown text as a new document: no undo history, revision 0, the caret at the
    // start. prepared: an import already made of markdown for baseURL, elsewhere.
    void load(const QString& markdown, const std::optional<QUrl>& baseURL = std::nullopt,
        std::optional<MarkdownImporter::Result> prepared = std::nullopt);
    // The document's Markdown at this revision, rendered when the closure first runs (on any
    // thread, any number of times); an unedited document answers the loaded text.
    std::function<QString()> markdownSnapshot();
    // The same Markdown read block by block, for writing it out without a whole copy.
    std::function<TextPieces()> markdownPieces();
    int revision() const { return m_revision; }

    // Restyles what was edited since the last restyle, the neighbouring paragraphs with
    // Neighbors::Included; the view leaves them out for a quiet single-paragraph keystroke.
    void restylePending(BlockStyler::Neighbors neighbors) { m_styling.restylePending(neighbors); }
    void reloadTheme();
    void appearanceDidChange();

    const std::optional<QUrl>& baseURL() const { return m_baseURL; }
    void setBaseURL(const std::optional<QUrl>& url);
    // Runs fn with the document's folder; an untitled document first asks requestSaveLocation,
    // and nothing runs when the user gives it no file.
    void withDocumentDirectory(const std::function<void(const QString& folder)>& fn);
    std::function<void(std::function<void(bool saved)>)> requestSaveLocation;

    // Forced appearance (the PDF export sets light), diagram focus and off-screen rendering; set
    // before the first load.
    std::optional<bool> darkOverride;
    bool tracksDiagramFocus = true;
    bool rendersOffscreen = false;

    // What the window and the view ask of the collaborators.
    void setRenderingActive(bool active) { m_rendering->setRenderingActive(active); }
    void containerWidthDidChange() { m_rendering->containerWidthDidChange(); }
    void scroll(int location) { m_scrolling.scroll(location); }
    static QList<OutlineItem> outline(const AttributedString& text)
    {
        return DocumentOutline::outline(text);
    }

    // The whole drawing block at location (clamped into the text).
    std::optional<TextRange> drawioRange(int location) const;

signals:
    void textChanged();
    void selectionChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    EditorController(const TextViewFactory& makeView, DiagramRenderer& renderer, RenderClock* clock,
        QObject* parent);

    void configureTextView();
    void releaseDocument();
    void textDidChange();
    void textViewDidChangeSelection();

    TextStorage m_storage;
    EditorLayoutManager m_layoutManager;
    TextContainer m_container;
    UndoManager m_undo;
    QPointer<TextView> m_textView; // may be deleted by a parent widget first
    BlockStyler m_styler;
    EditorAttachmentOwner* m_attachmentOwner; // a child
    DocumentMarkdown m_markdown;
    MarkdownApplier m_applier;
    EditorScrolling m_scrolling;
    std::unique_ptr<EditorRendering> m_rendering;
    EditorStyling m_styling;

    std::optional<QUrl> m_baseURL;
    int m_revision = 0;
    bool m_drawioWasSelected = false;
};

} // namespace wendroft
