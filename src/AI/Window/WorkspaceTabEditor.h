#pragma once

#include "AI/Integration/AgentTabEditor.h"

#include <QStringView>

#include <memory>
#include <utility>

namespace wendroft {

class DocumentTab;
class EditorViewController;

// The assistant's hold on one workspace tab's editor pane, in rich or in source mode: Markdown
// lines for the caret and the selection, and replacements as single undoable edits named for the
// assistant. The pane is made when first needed. Main thread only.
class WorkspaceTabEditor final : public AgentTabEditor
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(WorkspaceTabEditor)

public:
    explicit WorkspaceTabEditor(std::weak_ptr<DocumentTab> tab);

    bool isSourceMode() const override;
    EditorController& richEditor() override;
    QString sourceText() const override;
    void replaceSource(const QString& text) override;
    QString applyMarkdown(const QString& markdown) override;
    int revision() const override;
    TextRange selectedRange() const override;
    std::optional<int> caretLine() const override;
    std::optional<AgentSelectionState> selection() const override;
    void replaceRange(TextRange range, const QString& markdown) override;
    void scrollToLine(int line) override;

    // Pure: 1 plus the line feeds before the UTF-16 location (clamped into the text).
    static int lineNumber(int location, QStringView text);
    // Pure: the old text's range that differs from the new text and the new text for it, never
    // splitting a surrogate pair.
    static std::pair<TextRange, QString> changedMiddle(const QString& old, const QString& text);
    // Pure: the lines the selected Markdown really occupies within the block lines `lines`.
    static std::pair<int, int> narrowed(
        std::pair<int, int> lines, const QString& selection, const QString& document);

private:
    EditorViewController& pane() const;
    void replaceSource(TextRange range, const QString& text);

    std::weak_ptr<DocumentTab> m_tab;
};

} // namespace wendroft
