#pragma once

#include "BlockModel/InlineStyle.h"
#include "Editor/EditorController.h"
#include "Editor/EditorViewHooks.h"
#include "Editor/Layout/AttachmentHost.h"
#include "Editor/Operations/EditorOps.h"
#include "EditorView/EditApplier.h"
#include "EditorView/QuietEdit.h"
#include "EditorView/SmoothCaret.h"
#include "EditorView/TextColumn.h"
#include "EditorView/TextViewWidgets.h"
#include "EditorView/TypingStyle.h"
#include "EditorView/ViewServices.h"
#include "Platform/Text/TextView.h"
#include "Support/CommandResponder.h"

#include <QByteArray>
#include <QPointer>
#include <QRectF>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QAction;
class QMimeData;

namespace wendroft {

class Clipboard;
class ContextMenu;
class Drawings;
class Footnotes;
class FormatCommands;
class Images;
class InlineMath;
class Links;
class Spelling;

// The editing view of one rich document: the controller's storage, EditorLayoutManager and
// container shown in a centred column. Every structural edit is an EditorOps answer applied by
// handle() as one undo step; short typing inside a paragraph runs as a quiet edit that restyles
// and redraws that paragraph only. The text always ends with a line feed that the selection never
// reaches. Main thread only.
class MarkdownTextView : public TextView,
                         public AttachmentHost,
                         public EditorViewHooks,
                         public CommandResponder
{
    Q_OBJECT

public:
    explicit MarkdownTextView(EditorController& controller, QWidget* parent = nullptr);
    ~MarkdownTextView() override;
    // The factory that makes a controller's view this one.
    static TextView* make(EditorController& controller);

    EditorController* controller() const { return m_controller; }
    SmoothCaret& smoothCaret() { return m_caret; }

    // The column the text is laid out in.
    QPointF textContainerOrigin() const override { return m_column.origin(); }
    void updateContainerWidth() override { m_column.fitContainer(); }

    // Applying operations' answers.
    EditApplier& edits() { return m_edits; }
    EditorOps::Doc doc() const { return EditorOps::Doc(textStorage().text()); }
    void didChangeText() override;
    void selectionDidChange() override;
    void resetForNewDocument() override;
    void overlaysNeedRelayout() override;
    void clearTypingOverride() override;

    // The inline style typing continues, and the typing attributes from it.
    TypingStyle& typingStyle() { return m_typingStyle; }
    const TypingStyle& typingStyle() const { return m_typingStyle; }
    // The parts of range that lie in headings, table cells and plain paragraphs, in text order.
    std::vector<TextRange> formattableRanges(TextRange range) const;
    void updatePlaceholder();

    // Called after every change of the text and of the selection.
    std::function<void()> onSelectionChange;

    // The floating widgets, which the view drives; none until installed.
    void setWidgets(std::unique_ptr<TextViewWidgets> widgets);
    TextViewWidgets* widgets() const { return m_widgets.get(); }

    // Typing and deletion, by the block rules of MarkdownTyping and BlockDeletion.
    void insertText(const QString& text, std::optional<TextRange> replacementRange = {}) override;
    void setMarkedText(const Preedit& preedit, std::optional<TextRange> replacementRange) override;
    void unmarkText() override;
    void insertNewline() override;
    void insertLineBreak() override;
    void insertTab() override;
    void insertBacktab() override;
    void deleteBackward() override;
    void deleteForward() override;
    void deleteWordBackward() override;
    void deleteWordForward() override;
    void deleteToBeginningOfLine() override;
    void deleteToEndOfLine() override;
    void deleteToBeginningOfParagraph() override;
    void deleteToEndOfParagraph() override;
    // Runs short typing and deletion so that only the caret's paragraph is styled again.
    QuietEdit& quietEdit() { return m_quietEdit; }

    // Commands: the editing, drawings' and formatting ones, each in their objects.
    std::optional<CommandState> validateCommand(const Command& command) override;
    bool performCommand(const Command& command) override;

    // Clipboard and dragging, which the clipboard feature does.
    void copy() override;
    void cut() override;
    void paste() override;
    QMimeData* createMimeDataFromSelection() const override;
    bool canInsertFromMimeData(const QMimeData& data) const override;
    bool dropMimeData(const QMimeData& data, int index, bool moving) override;

    // The feature objects, each with its own state, working through the view's public members.
    Footnotes& footnotes() { return *m_footnotes; }
    InlineMath& math() { return *m_math; }
    Images& images() { return *m_images; }
    Drawings& drawings() { return *m_drawings; }
    Links& links() { return *m_links; }
    Clipboard& clipboard() { return *m_clipboard; }
    const Clipboard& clipboard() const { return *m_clipboard; }
    Spelling& spelling() { return *m_spelling; }
    ContextMenu& contextMenu() { return *m_contextMenu; }
    FormatCommands& formatting() { return *m_format; }

    ViewServices services;

    // AttachmentHost.
    AttachmentOwner* attachmentOwner() const override;
    bool isDarkAppearance() const override;

signals:
    // A followed link names a Markdown file: the window opens it, then scrolls to the heading
    // whose anchor is fragment (when not empty).
    void openDocumentRequested(const QString& path, const QString& fragment);

protected:
    TextSelection clampedSelection(TextSelection selection) const override;
    bool shouldMarkMisspelling(TextRange word) const override;
    void resizeEvent(QResizeEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void drawCaret(QPainter& painter) override;
    void drawBackground(QPainter& painter, const QRectF& rect) override;
    void drawOverlays(QPainter& painter, const QRectF& rect) override;
    bool takeMouseDown(const QMouseEvent& event, int clickCount) override;
    QMenu* menuForEvent(QContextMenuEvent* event) override;

private:
    QPointer<EditorController> m_controller;
    TypingStyle m_typingStyle { *this };
    EditApplier m_edits { *this };
    TextColumn m_column { *this };
    SmoothCaret m_caret;
    QuietEdit m_quietEdit { *this };
    std::unique_ptr<Footnotes> m_footnotes;
    std::unique_ptr<InlineMath> m_math;
    std::unique_ptr<Images> m_images;
    std::unique_ptr<Drawings> m_drawings;
    std::unique_ptr<Links> m_links;
    std::unique_ptr<Clipboard> m_clipboard;
    std::unique_ptr<Spelling> m_spelling;
    std::unique_ptr<ContextMenu> m_contextMenu;
    std::unique_ptr<FormatCommands> m_format;
    std::unique_ptr<TextViewWidgets> m_widgets; // last: goes first, while the view is whole
};

} // namespace wendroft
