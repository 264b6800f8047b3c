#pragma once

#include "Editor/Theme/BlockStyler.h"
#include "Platform/Text/AttributedString.h"
#include "Platform/Text/TextStorage.h"

#include <QList>
#include <QObject>

#include <optional>

namespace wendroft {

class DocumentMarkdown;
class EditorController;

// Keeps one rich editor's text styled: a loaded text styled as far as its first screen and the
// rest in steps from the event loop, every edit followed to know what to restyle and which blocks
// a save writes anew, and the paragraph a document always ends in. Main thread only.
class EditorStyling : public QObject
{
    Q_DISABLE_COPY_MOVE(EditorStyling)

public:
    // A long document is styled at once, in steps of kFirstScreenStep, only as far as its first
    // screen reaches; the rest follows in steps from the event loop. An editor that renders off
    // screen styles all at once.
    static constexpr int kFirstScreenStep = 2 * 1024;
    static constexpr int kStylingStep = 32 * 1024;

    EditorStyling(EditorController& editor, DocumentMarkdown& markdown);

    // While a document loads, its edits change no block and nothing is restyled.
    bool isLoading() const { return m_isLoading; }
    void willLoad() { m_isLoading = true; }
    // Styles the imported text as far as the first screen and makes it the editor's, then
    // captures it as the document's baseline.
    void install(AttributedString content);
    // The load is done: the rest of the text is styled from the event loop.
    void didLoad();

    bool isDark() const;
    // The styler follows the editor's appearance, width and focused diagram.
    void prepareStyler();
    // Follows one edit of the storage.
    void trackEdit(const TextStorageEdit& edit);
    // Restyles what was edited since the last restyle.
    void restylePending(BlockStyler::Neighbors neighbors);
    void restyle(const QList<TextRange>& ranges, BlockStyler::Neighbors neighbors);
    // Every block again, in the restyle's own batch: no edit of any block.
    void restyleWhole();
    // An edit left the document without its closing paragraph: one is added outside the undo
    // history.
    void ensureTrailingParagraph();

private:
    static bool needsTrailingParagraph(const AttributedString& text);
    // The end of the table whose cell holds the character before end, or end outside tables.
    static int pastTable(const AttributedString& text, int end);
    static void applyTrailingParagraphRule(AttributedString& text);
    AttributedString styledStart(AttributedString content);
    void styleFirstScreen();
    void styleRemainderSoon();
    void styleRemainderStep(quint64 load);
    // Styles about characters more of the unstyled rest, from its start.
    void styleNext(int characters);

    EditorController& m_editor;
    DocumentMarkdown& m_markdown;
    bool m_isLoading = false;
    bool m_isRestyling = false;
    int m_unstyledFrom = 0; // the text from here on awaits its first styling
    bool m_isStylingRemainder = false;
    quint64 m_loads = 0;
    bool m_awaitsBaseline = false; // the rest is styled once the load's capture is done
    std::optional<TextRange> m_dirtyRange; // edited since the last restyle
};

} // namespace wendroft
