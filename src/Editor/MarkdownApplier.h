#pragma once

#include "Platform/Text/TextRange.h"

#include <QString>

#include <optional>
#include <utility>

namespace wendroft {

class AttributedString;
class DocumentMarkdown;
class EditorController;

// What applyMarkdown did: the document's Markdown afterwards (before, when nothing changed).
struct MarkdownApplyResult
{
    QString markdown;
    bool changed = false;
    friend bool operator==(const MarkdownApplyResult&, const MarkdownApplyResult&) = default;
};

// The assistant's view of the document as Markdown lines: it reads line numbers of the export
// and writes a whole new Markdown text, of which only the differing blocks enter the editor, as
// one undoable step the reader is shown.
class MarkdownApplier
{
public:
    static constexpr int kHighlightMs = 1200; // of a block applyMarkdown replaced
    static constexpr int kMaxHighlightLength = 6000;

    MarkdownApplier(EditorController& editor, DocumentMarkdown& markdown);

    MarkdownApplyResult applyMarkdown(const QString& markdown);
    // The first and last Markdown line of the blocks range touches (1-based).
    std::optional<std::pair<int, int>> markdownLines(TextRange range) const;
    // Where the block holding markdownLine starts in the text.
    std::optional<int> location(int markdownLine) const;

private:
    bool replaceStorage(TextRange range, const AttributedString& text);
    void reveal(TextRange range);

    EditorController& m_editor;
    DocumentMarkdown& m_markdown;
};

} // namespace wendroft
