#pragma once

#include "Editor/Operations/EditorOps.h"
#include "Markdown/Baseline.h"
#include "Markdown/SourceMeta.h"

#include <functional>

namespace wendroft::opstest {

// Operation tests in Markdown: the document is imported and saved by the real importer and
// exporter. In the Markdown, "¦" marks the caret, "«" and "»" a selection.
struct MarkdownDocument
{
    AttributedString text;
    SourceMeta meta;
    TextRange selection;
    Baseline baseline;
};
MarkdownDocument importMarked(const QString& markdown);

// The Markdown the editor would save, with the selection marked: blocks an edit changed are
// written anew, the others as they were.
QString exportMarked(const MarkdownDocument& document);

// Runs the operation on the marked Markdown, checks the block model's rules on the result, and
// answers the marked Markdown after the edit, or "noop", "system" or "moveCaret" and the marked
// Markdown with the caret moved.
QString runMarkdown(
    const QString& markdown, const std::function<OpResult(const EditorOps::Doc&, TextRange)>& op);

} // namespace wendroft::opstest
