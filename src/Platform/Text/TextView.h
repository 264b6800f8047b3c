#pragma once

#include "Platform/Text/AttributedString.h"
#include "Platform/Text/CaretBlink.h"
#include "Platform/Text/IdleLayout.h"
#include "Platform/Text/InputMethodComposition.h"
#include "Platform/Text/MouseSelection.h"
#include "Platform/Text/Preedit.h"
#include "Platform/Text/SelectionMover.h"
#include "Platform/Text/TextColors.h"
#include "Platform/Text/TextDamage.h"
#include "Platform/Text/TextDrag.h"
#include "Platform/Text/TextEditing.h"
#include "Platform/Text/TextFindCommands.h"
#include "Platform/Text/TextFinder.h"
#include "Platform/Text/TextGeometry.h"
#include "Platform/Text/TextMarks.h"
#include "Platform/Text/TextPasteboard.h"
#include "Platform/Text/TextRange.h"
#include "Platform/Text/TextScrolling.h"
#include "Platform/Text/TextSelection.h"
#include "Platform/Text/TypingAttributes.h"
#include "Platform/Text/TypingDamage.h"
#include "Platform/Text/UndoRecording.h"

#include <QAbstractScrollArea>

#include <functional>
#include <optional>
#include <vector>

class QMenu;
class QMimeData;

namespace wendroft {

class LayoutManager;
class TextContainer;
class TextStorage;
struct TextStorageEdit;

// Why the selection changed: user navigation breaks undo coalescing, an edit's own caret move
// does not.
enum class SelectionReason { Programmatic, Navigation, Mouse, Edit };

// The editing view of one text storage laid out by one layout manager in one container. It owns
// the selection (one range with an affinity) and changes it only through setSelection. Every
// edit it makes asks shouldChangeText first (which records undo) and calls didChangeText after;
// subclasses override both, and the editing commands, to add their rules. Main thread only.
class TextView : public QAbstractScrollArea
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TextView)

public:
    TextView(TextStorage& storage, LayoutManager& layoutManager, TextContainer& container,
        QWidget* parent = nullptr);
    ~TextView() override;

    TextStorage& textStorage() const { return m_storage; }
    LayoutManager& layoutManager() const { return m_layoutManager; }
    TextContainer& textContainer() const { return m_container; }
    // The undo history the view records into (its manager), and its typing groups.
    UndoRecording& undoRecording() { return m_undoRecording; }

    // Geometry. The container's origin is in document coordinates (the view's content before
    // scrolling down, moved left by scrolling sideways); by default the column is centred, below
    // the top inset.
    virtual QPointF textContainerOrigin() const;
    void setTextContainerInset(QSizeF inset);
    const TextGeometry& textGeometry() const { return m_geometry; }
    void scrollRangeToVisible(TextRange range) { m_scrolling.scrollRangeToVisible(range); }

    // Selection.
    TextSelection selection() const { return m_selection; }
    TextRange selectedRange() const { return m_selection.range(); }
    void setSelection(
        TextSelection selection, SelectionReason reason = SelectionReason::Programmatic);
    void setSelectedRange(TextRange range, SelectionReason reason = SelectionReason::Programmatic);
    void moveSelection(TextMovement movement, bool extend);
    virtual void selectAll();

    // Editing.
    bool isEditable() const { return m_editable; }
    void setEditable(bool editable) { m_editable = editable; }
    TypingAttributes& typing() { return m_typing; }
    // Asks before text in range is replaced (nullopt: only attributes change); records undo.
    virtual bool shouldChangeText(TextRange range, const std::optional<QString>& replacement);
    // Announces a finished change: closes the undo record and emits textChanged.
    virtual void didChangeText();

    // Standard commands; subclasses add their rules and fall back on these.
    virtual void insertText(const QString& text, std::optional<TextRange> replacementRange = {});
    virtual void insertNewline();
    virtual void insertLineBreak();
    virtual void insertTab();
    virtual void insertBacktab();
    virtual void deleteBackward();
    virtual void deleteForward();
    virtual void deleteWordBackward();
    virtual void deleteWordForward();
    virtual void deleteToBeginningOfLine();
    virtual void deleteToEndOfLine();
    virtual void deleteToBeginningOfParagraph();
    virtual void deleteToEndOfParagraph();
    // Replaces range with text through the change path as one undo step; false when refused.
    bool replaceCharacters(TextRange range, const AttributedString& text, TextSelection after);
    virtual void undo();
    virtual void redo();

    // Input method composition, kept out of the storage until it is committed; its finish() ends
    // a composition the user leaves (a click, the focus going, undo), keeping what it shows.
    const InputMethodComposition& composition() const { return m_composition; }
    InputMethodComposition& composition() { return m_composition; }
    virtual void setMarkedText(const Preedit& preedit, std::optional<TextRange> replacementRange);
    virtual void unmarkText();
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;

    // Clipboard and drags.
    virtual void copy();
    virtual void cut();
    virtual void paste();
    virtual QMimeData* createMimeDataFromSelection() const;
    virtual bool canInsertFromMimeData(const QMimeData& data) const;
    // A drop of data at index; moving when it is this view's own drag without the copy modifier.
    virtual bool dropMimeData(const QMimeData& data, int index, bool moving);
    TextDrag& textDrag() { return m_drag; }

    // Display-only marks over the text, never stored or recorded: find matches and the
    // misspellings continuous spell checking reports.
    TextMarks& marks() { return m_marks; }
    // Find and replace, the menu's find commands and the place for the find bar.
    TextFindCommands& findCommands() { return m_find; }

    TextColors& colors() { return m_colors; }
    virtual bool isDarkAppearance() const;

signals:
    void selectionChanged();
    void textChanged();

protected:
    // Clamps a proposed selection; subclasses narrow it further.
    virtual TextSelection clampedSelection(TextSelection selection) const;
    // Spell checking may mark the word at range (code and raw text are excluded by subclasses).
    virtual bool shouldMarkMisspelling(TextRange word) const;
    // Drawn behind the text, in viewport coordinates.
    virtual void drawBackground(QPainter& painter, const QRectF& rect);
    // Drawn over the text and marks, before the caret.
    virtual void drawOverlays(QPainter& painter, const QRectF& rect);
    virtual void drawCaret(QPainter& painter);
    // What a keystroke redraws: the whole paragraph unless turned on.
    TypingDamage& typingDamage() { return m_typingDamage; }
    // Redraws the viewport as the view scrolls by dx, dy: all of it. A view that draws nothing
    // fixed to the viewport may move what is on screen instead.
    virtual void redrawScrolled(int dx, int dy);
    // The menu for a secondary click, or nullptr for none; the caller shows and deletes it.
    virtual QMenu* menuForEvent(QContextMenuEvent* event);
    // Offered every primary press first, with its click count (1, 2, 3); true takes the press
    // from the standard handling (caret placement, drag selection).
    virtual bool takeMouseDown(const QMouseEvent& event, int clickCount);

    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    TextStorage& m_storage;
    LayoutManager& m_layoutManager;
    TextContainer& m_container;
    TextSelection m_selection;
    bool m_editable = true;
    TextColors m_colors { *this };

    // The collaborators, each with its own state; they reach the view through its public side.
    SelectionMover m_mover { *this };
    InputMethodComposition m_composition { *this };
    MouseSelection m_mouseSelection { *this };
    TextDrag m_drag { *this };
    CaretBlink m_caretBlink { *this };
    TextMarks m_marks { *this, [this](TextRange word) { return shouldMarkMisspelling(word); } };
    IdleLayout m_idleLayout { *this };
    TextScrolling m_scrolling { *this, m_idleLayout };
    TextGeometry m_geometry { *this, m_scrolling };
    TypingAttributes m_typing { *this };
    TextDamage m_damage { *this };
    TypingDamage m_typingDamage { *this, m_damage };
    UndoRecording m_undoRecording { *this };
    TextFindCommands m_find { *this, m_marks,
        [this](int height) { setViewportMargins(0, height, 0, 0); } };
    TextEditing m_editing { *this, m_undoRecording, m_mover, m_typingDamage };
    TextPasteboard m_pasteboard { *this };
};

} // namespace wendroft
