#pragma once

#include "AI/Core/AgentEnvironment.h"
#include "Platform/Text/TextRange.h"

#include <QObject>
#include <QString>

#include <optional>

namespace wendroft {

class EditorController;

// The assistant's hold on the editor of one document tab, in rich or source mode: Markdown lines
// for the caret and selection, and whole-text or range replacements as undoable edits. The window
// implements it for each tab's editor; main thread only.
class AgentTabEditor : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AgentTabEditor)

public:
    using QObject::QObject;

    virtual bool isSourceMode() const = 0;
    virtual EditorController& richEditor() = 0;
    virtual QString sourceText() const = 0;
    // Replaces the whole source text as one undoable edit that touches only the changed middle.
    virtual void replaceSource(const QString& text) = 0;
    // Puts a whole Markdown text into the rich editor as one undoable edit of the blocks that
    // differ; answers the document's Markdown afterwards.
    virtual QString applyMarkdown(const QString& markdown) = 0;
    // Grows with every edit in either mode.
    virtual int revision() const = 0;
    // Of the active text view, in UTF-16 units of its text.
    virtual TextRange selectedRange() const = 0;
    virtual std::optional<int> caretLine() const = 0;
    virtual std::optional<AgentSelectionState> selection() const = 0;
    // Replaces a range of the active text view with Markdown as one undoable edit.
    virtual void replaceRange(TextRange range, const QString& markdown) = 0;
    virtual void scrollToLine(int line) = 0;
};

} // namespace wendroft
