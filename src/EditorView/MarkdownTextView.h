#pragma once

#include "BlockModel/InlineStyle.h"
#include "Editor/EditorController.h"
#include "Editor/EditorViewHooks.h"
#include "Editor/Layout/AttachmentHost.h"
#include "Editor/Operations/EditorOps.h"
#include "EditorView/LinkTarget.h"
#include "EditorView/SmoothCaret.h"
#include "EditorView/TextViewWidgets.h"
#include "Platform/Text/TextView.h"
#include "Support/CommandResponder.h"

#include <QByteArray>
#include <QPointer>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

class QAction;
class QMimeData;

namespace wendroft {

class ImageAttachment;
class MathAttachment;
class SpellChecker;
class SpellDocument;
class TrackedRange;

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
    static constexpr qreal kMinimumColumn = 280;
    static constexpr qreal kSideMargins = 112; // both sides together
    static constexpr qreal kColumnGrowth = 160; // above the theme's content width
    static constexpr qreal kColumnShare = 0.78; // of the view's width
    static constexpr int kQuietTypingLimit = 16; // UTF-16 units typed as a quiet edit

    // The inline style the next character typed at exactly location takes.
    struct TypingOverride
    {
        int location = 0;
        InlineStyle style;
        friend bool operator==(const TypingOverride&, const TypingOverride&) = default;
    };
    struct InlineState
    {
        InlineStyle style;
        std::optional<QString> link;
        std::optional<QString> title;
        friend bool operator==(const InlineState&, const InlineState&) = default;
    };
    struct LinkRun
    {
        TextRange range;
        QString url;
    };
    // The link drawn under a point: its whole run, its target and the character hit.
    struct LinkHit
    {
        TextRange range;
        QString url;
        int anchor = 0;
        friend bool operator==(const LinkHit&, const LinkHit&) = default;
    };
    // A footnote token in the text: "[^label]", a definition when it opens its paragraph and
    // ":" follows.
    struct FootnoteHit
    {
        TextRange range; // "[" through "]"
        QString label;
        bool isDefinition = false;
        friend bool operator==(const FootnoteHit&, const FootnoteHit&) = default;
    };
    // An attachment character and its object.
    template <typename T> struct AttachmentHit
    {
        int index = 0;
        std::shared_ptr<const T> attachment;
    };
    using ImageHit = AttachmentHit<ImageAttachment>;
    using MathHit = AttachmentHit<MathAttachment>;
    // One image to insert: a file on disk, or encoded bytes stored under an extension.
    struct ImageFile
    {
        QString path;
        friend bool operator==(const ImageFile&, const ImageFile&) = default;
    };
    struct ImageData
    {
        QByteArray bytes;
        QString ext; // "png" or "jpg"
        friend bool operator==(const ImageData&, const ImageData&) = default;
    };
    using ImageSource = std::variant<ImageFile, ImageData>;
    // What the formula popover is opened with; exactly one callback ends it.
    struct MathPopoverRequest
    {
        QRectF anchor; // the range's rect, viewport coordinates
        QString initial;
        bool hasExisting = false;
        std::function<void(const QString& latex)> onCommit;
        std::function<void()> onRemove;
        std::function<void()> onClose;
    };
    // What the link popover is opened with; exactly one callback ends it, or none when the user
    // clicks elsewhere.
    struct LinkPopoverRequest
    {
        QRectF anchor; // the target's rect, viewport coordinates
        std::optional<QString> existingURL; // offers removing when set
        std::function<void(const QString& text)> onCommit;
        std::function<void()> onRemove;
        std::function<void()> onClose;
    };
    // The dialogs and services the view asks for; the defaults are the system's own, tests put
    // their own in.
    struct Services
    {
        // Lets the user choose image files; the answer arrives later, empty when cancelled.
        std::function<void(std::function<void(const QStringList& paths)>)> chooseImages;
        // A window-modal alert with a message and its details.
        std::function<void(const QString& message, const QString& details)> alert;
        // Shows the formula popover; none: no popover opens.
        std::function<void(const MathPopoverRequest&)> presentMathPopover;
        // Shows the link popover; none: no popover opens.
        std::function<void(const LinkPopoverRequest&)> presentLinkPopover;
        // Opens dropped Markdown files and folders in the workspace; true when a window took one.
        std::function<bool(const QString& path)> openDropped;
        // The system's default application for an image, the file manager for a file.
        std::function<void(const QUrl& url)> openImage;
        std::function<void(const QString& path)> revealFile;
        // The clipboard: the system's unless set; setting takes ownership of the data.
        std::function<const QMimeData*()> clipboard;
        std::function<void(QMimeData* data)> setClipboard;
        // Opens the drawing editor over the window on a drawing's XML ("" for a new one); onSave
        // gets the finished XML. The shared drawing editor by default.
        std::function<void(
            QWidget* window, const QString& xml, std::function<void(const QString& xml)> onSave)>
            editDrawing;
    };

    explicit MarkdownTextView(EditorController& controller, QWidget* parent = nullptr);
    ~MarkdownTextView() override;
    // The factory that makes a controller's view this one.
    static TextView* make(EditorController& controller);

    EditorController* controller() const { return m_controller; }
    SmoothCaret& smoothCaret() { return m_caret; }

    // Column.
    QPointF textContainerOrigin() const override;
    void updateContainerWidth() override;
    // The column width for a viewport of that width and the theme's content width.
    static qreal columnWidth(qreal viewportWidth, qreal contentWidth);

    // Applying an operation's answer: true when handled (noop included; system is not).
    bool handle(const OpResult& result);
    void didChangeText() override;
    void selectionDidChange() override;
    void resetForNewDocument() override;
    void overlaysNeedRelayout() override;

    // Inline state at a range (the selection when none) and the typing attributes from it.
    InlineState currentInlineState(std::optional<TextRange> selection = std::nullopt) const;
    void prepareTypingAttributes(TextRange replacing);
    const std::optional<TypingOverride>& typingOverride() const { return m_typingOverride; }
    void setTypingOverride(std::optional<TypingOverride> value) { m_typingOverride = value; }
    // The parts of range that lie in headings, table cells and plain paragraphs, in text order.
    std::vector<TextRange> formattableRanges(TextRange range) const;
    bool isSpellCheckable(int index) const;
    void updatePlaceholder();

    // Called after every change of the text and of the selection.
    std::function<void()> onSelectionChange;

    // The floating widgets, which the view drives; none until installed.
    void setWidgets(std::unique_ptr<TextViewWidgets> widgets);
    TextViewWidgets* widgets() const { return m_widgets.get(); }
    // Where a character range is drawn, in viewport coordinates: at least 2 wide, so that a caret
    // gives an anchor too; a range at or past the end measures at the last character. Empty for
    // an empty text.
    QRectF viewRect(TextRange range);

    // Typing and deletion.
    void insertText(const QString& text, std::optional<TextRange> replacementRange = {}) override;
    void setMarkedText(const Preedit& preedit, std::optional<TextRange> replacementRange) override;
    void unmarkText() override;
    void insertNewline() override;
    void insertLineBreak() override;
    void insertHardBreak();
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
    // Deletes a non-empty selection block by block; false when refused.
    bool deleteSelectionContents();
    // Inserts text literally: lines become paragraphs (in a table cell, hard breaks).
    void insertPlainText(const QString& text);
    void selectCell(int location);

    // Formatting, blocks and tables.
    std::optional<LinkRun> link(int index) const;
    bool isInTable() const;
    static QString normalizedURL(const QString& target);
    void openLink(const QString& target);
    void toggleInline(InlineStyleFlag style);
    void clearInlineFormatting();
    void removeLink();
    // The link command: opens the popover for the link at the caret or the selection, or beeps.
    void editLink();
    void showLinkPopover(TextRange target, const std::optional<QString>& existingURL);
    // Removes "md.link" and its title from the formattable parts of target, as one undo step.
    void removeLink(TextRange target);
    std::optional<CommandState> validateCommand(const Command& command) override;
    bool performCommand(const Command& command) override;
    // Where followed links go; the system opener and the file manager by default.
    LinkOpener linkOpener;

    // Mouse.
    std::optional<LinkHit> linkHit(QPointF viewportPoint);

    // Clipboard and dragging.
    static constexpr int kRichTextLimit = 200'000; // UTF-16 units; longer selections go as text
    void copy() override;
    void cut() override;
    void paste() override;
    void pasteAsPlainText();
    // The selection's Markdown: inline Markdown within a paragraph, the characters of code,
    // otherwise whole blocks.
    QString markdown(TextRange selection) const;
    // The selection's look for other programs; formulas as "$" + TeX + "$".
    QByteArray richText(TextRange selection) const;
    void pasteText(const QString& text, bool plain);
    bool dropText(const QString& text, int index, bool moving);
    QMimeData* createMimeDataFromSelection() const override;
    bool canInsertFromMimeData(const QMimeData& data) const override;
    bool dropMimeData(const QMimeData& data, int index, bool moving) override;

    // Footnotes.
    std::optional<FootnoteHit> footnote(QPointF viewportPoint);
    std::optional<FootnoteHit> footnote(int index) const;
    std::optional<FootnoteHit> footnoteDestination(const FootnoteHit& hit) const;
    bool jumpToFootnote(const FootnoteHit& hit);
    // The token a footnote jump landed on, marked for a moment so that the eye finds it.
    std::optional<TextRange> landingMark() const { return m_landingMark; }
    void insertFootnote();
    // The character whose attributes seed typing at index: before a footnote reference that
    // ends there, so typing after it does not continue it.
    int typingSourceIndex(int index, TextRange paragraph) const;

    // Images.
    void insertImage();
    void insertImages(const std::vector<ImageSource>& sources);
    static std::vector<ImageSource> imageSources(const QMimeData& data);
    std::optional<ImageHit> imageAttachment(QPointF viewportPoint);
    void openImage(const ImageAttachment& image);

    // Inline math.
    void insertInlineMath();
    std::optional<MathHit> selectedMath() const;
    void editMath(int index);
    std::optional<MathHit> mathAttachment(QPointF viewportPoint);
    bool expandMathBeforeCaret();
    bool expandMathAfterCaret();

    // Spelling: the checker that marks words and whose guesses the context menu offers; the
    // shared one unless set, opened on first use. Ignored words belong to this document.
    void setSpellChecker(SpellChecker* checker) { m_spellChecker = checker; }
    SpellChecker& spellChecker() const;
    QMenu* contextMenu(QPointF viewportPoint);

    Services services;

    // The application's shared menu items, made fresh for each context menu. The shell installs
    // them, since its menus lie above this library; adopt makes a menu's items validate and
    // perform through the application's commands.
    struct MenuItems
    {
        using Factory = std::function<QList<QAction*>(QObject* parent)>;
        Factory inlineFormat;
        Factory blockTypes;
        Factory insert;
        Factory table;
        std::function<void(QMenu& menu)> adopt;
    };
    static void setMenuItems(MenuItems items);

    // Markdown fragments.
    void insertMarkdown(const QString& markdown);
    void insertPieces(const std::vector<EditorOps::Piece>& pieces,
        const std::optional<QString>& fallback = std::nullopt);
    static std::optional<QString> singleLineURL(const QString& text);

    // Drawings: fenced "drawio" blocks edited in the drawing editor.
    // The trimmed text when it is a draw.io document (mxfile or mxGraphModel).
    static std::optional<QString> drawioSource(const QString& text);
    // The whole drawing block at a character index (the text's length included).
    std::optional<TextRange> drawioRange(int index) const;
    // The drawing whose picture holds the point.
    std::optional<TextRange> drawioBlock(QPointF viewportPoint);
    void editDrawio(TextRange range);
    // A new drawing block at the caret, selected afterwards.
    void insertDrawioSource(const QString& xml);
    void insertDrawioBlock();
    void editDrawioBlock();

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
    // The caret paragraph while a quiet edit runs: where its bottom and the scroll stood.
    struct QuietEdit
    {
        int paragraph = 0;
        qreal bottom = 0;
        qreal scroll = 0;
    };
    struct CaretParagraph
    {
        TextRange range;
        qreal bottom = 0;
        QRectF band; // viewport coordinates
    };
    enum class Way { Backward, Forward };

    qreal viewWidth() const;
    EditorOps::Doc doc() const { return EditorOps::Doc(textStorage().text()); }
    InlineStyle inlineStyle(int index) const;
    std::optional<std::pair<QString, std::optional<QString>>> linkAt(int index) const;
    bool isFormattable(const BlockInfo& info) const;
    static bool isCodeOrRaw(const Leaf& leaf);
    // CR LF and lone CRs become LFs.
    static QString withLineFeeds(QString text);

    // Applying results.
    bool applyEdit(const Edit& edit);
    void applyCaretMove(int location);
    // An edit or caret move applied; false for anything else or a refused edit.
    bool applyEditOrMove(const OpResult& result);
    void applyOrBeep(const OpResult& result);
    void replaceWhole(TextRange range, const AttributedString& text, int caret);

    // Quiet edits.
    std::optional<CaretParagraph> caretParagraph();
    void quietly(const std::function<void()>& edit);

    // Typing.
    void typeText(const QString& text, std::optional<TextRange> replacementRange);
    void showMarkedText(const Preedit& preedit, std::optional<TextRange> replacementRange);
    bool mayTriggerInputRule(QChar typed) const;
    void applyInputRule(QChar typed);
    void deleteOne(Way way);
    void deleteByExtending(Way way, TextMovement movement);
    void addTableRow(const EditorOps::TableContext& context, int index);

    // Commands.
    std::optional<CommandState> validateFormat(const Command& command) const;
    bool performFormat(const Command& command);
    bool performBlock(const Command& command);
    bool performTable(const Command& command);
    void changeInline(const std::vector<TextRange>& ranges,
        const std::function<void(TextStorage&, TextRange)>& change);
    void scrollToHeading(const QString& anchor);
    std::optional<CommandState> validateEditing(const Command& command) const;
    bool performEditing(const Command& command);

    // Hit tests and the mouse.
    std::optional<int> characterIndex(QPointF viewportPoint, qreal slop) const;
    template <typename T> std::optional<AttachmentHit<T>> attachmentAt(int index) const;
    bool appendParagraphBelowContent(QPointF viewportPoint);
    bool toggleTaskAt(QPointF viewportPoint);

    // One undoable replacement with the caret put after it and an empty typing style there.
    bool replaceWithCaret(TextRange range, const AttributedString& replacement, int caret);
    void showMathPopover(TextRange range, const std::optional<QString>& latex,
        const std::optional<QString>& initial);
    void commitMath(const QString& latex, const TrackedRange& range);
    // Links the target to the normalised text; an empty text removes the link.
    void commitLink(const QString& text, TextRange target);
    void insertLinkedURL(const QString& url, int caret);
    void removeMath(const TrackedRange& range);

    // Images.
    void insertImages(const std::vector<ImageSource>& sources, const QString& folder);
    // The block at the selection's start is code or raw; false for an empty text.
    bool isCodeOrRawAtSelection() const;

    // Clipboard.
    void pasteFromMimeData(const QMimeData& data, bool plain);
    bool isLiteralPasteTarget() const;
    bool linkSelection(const QString& url);
    bool dropFiles(const QMimeData& data, int index);
    static std::optional<QString> drawioFile(const QString& path);
    bool moveText(const QString& text, int index, TextRange source);

    // Drawings.
    void replaceDrawio(int group, const QString& xml);
    std::optional<CommandState> validateDrawing(const Command& command) const;
    bool performDrawing(const Command& command);

    // Footnotes.
    void showLandingMark(TextRange range);
    void clearLandingMark();
    void drawLandingMark(QPainter& painter);

    // Context menu.
    void placeSelection(QPointF viewportPoint, const std::optional<ImageHit>& image);
    QList<QAction*> spellingItems(QPointF viewportPoint, QObject* parent);
    QList<QAction*> imageItems(const ImageHit& image, QObject* parent);

    QPointer<EditorController> m_controller;
    std::optional<TypingOverride> m_typingOverride;
    qreal m_lastLayoutWidth = 0;
    SmoothCaret m_caret;
    std::optional<QuietEdit> m_quietEdit;
    std::optional<TextRange> m_landingMark;
    QTimer m_landingTimer;
    SpellChecker* m_spellChecker = nullptr;
    std::unique_ptr<SpellDocument> m_spellDocument;
    std::unique_ptr<TextViewWidgets> m_widgets; // last: goes first, while the view is whole
};

} // namespace wendroft
