#include "Editor/Operations/EditorOps.h"

#include "Markdown/MarkdownImporter.h"
#include "MarkdownOpsSupport.h"

#include <gtest/gtest.h>

namespace wendroft {
namespace {

using Op = std::function<OpResult(const EditorOps::Doc&, TextRange)>;

// Operations as the editor runs them on a Markdown document, saved back to Markdown: untouched
// blocks stay as written, edited ones take the exporter's form.
TEST(EditorOpsMarkdown, OperationsOnMarkdownDocuments)
{
    const auto caret = [](OpResult (*op)(const EditorOps::Doc&, int)) {
        return [op](const EditorOps::Doc& doc, TextRange s) { return op(doc, s.location); };
    };
    const std::tuple<const char*, QString, Op, QString> cases[] = {
        {"ReturnInListItem", "- one\u00A6\n- two\n", caret(EditorOps::newline), "- one\n- \u00A6\n- two\n"},
        {"BackspaceDemotesHeading", "# \u00A6Title\n\ntext\n", caret(EditorOps::backspaceAtStart), "\u00A6Title\n\ntext\n"},
        {"ConvertToQuote", "\u00A6para\n",
         [](const EditorOps::Doc& doc, TextRange s) { return EditorOps::convert(doc, s, BlockTarget::of(BlockTarget::Kind::Quote)); },
         "> \u00A6para\n"},
        {"IndentItem", "- a\n- \u00A6b\n", [](const EditorOps::Doc& doc, TextRange s) { return EditorOps::indent(doc, s); }, "- a\n  - \u00A6b\n"},
        {"ToggleTask", "- [ ] \u00A6task\n", caret(EditorOps::toggleTask), "- [x] \u00A6task\n"},
        {"AddColumnRight", "| A | B |\n|---|--:|\n| 1\u00A6 | 2 |\n",
         [](const EditorOps::Doc& doc, TextRange s) { return EditorOps::tableAddColumn(doc, s.location, EditorOps::Side::Right); },
         "| A   |     | B   |\n| --- | --- | --: |\n| 1   | \u00A6   | 2   |\n"},
        {"DeleteBodyRow", "Before\n\n| A |\n|---|\n| 1 |\n| 2\u00A6 |\n", caret(EditorOps::tableDeleteRow), "Before\n\n| A   |\n| --- |\n| \u00A6" "1  |\n"},
        {"MoveBlockDown", "\u00A6First\n\nSecond\n\nThird\n",
         [](const EditorOps::Doc& doc, TextRange s) { return EditorOps::moveBlock(doc, s, true); }, "Second\n\n\u00A6" "First\n\nThird\n"},
        {"InsertCodeAfterParagraph", "text\u00A6\n\nafter\n",
         [](const EditorOps::Doc& doc, TextRange s) {
             return EditorOps::insertCode(doc, s.location, QStringLiteral("js"), {QStringLiteral("let a")}, 0);
         },
         "text\n\n```js\n\u00A6let a\n```\n\nafter\n"},
        {"DeleteAcrossBlocks", "# He\u00ABad\n\npa\u00BBra\n\nend\n",
         [](const EditorOps::Doc& doc, TextRange s) { return EditorOps::deleteRange(doc, s); }, "# He\u00A6ra\n\nend\n"},
        {"PasteListIntoEmptyItem", "- a\n- \u00A6\n",
         [](const EditorOps::Doc& doc, TextRange s) {
             return EditorOps::insertPieces(doc, s.location,
                                            EditorOps::pieces(MarkdownImporter().importFragment(QStringLiteral("- x\n- y"))));
         },
         "- a\n- x\n- y\u00A6\n"},
        {"IndentCodeSelection", "```\n\u00ABa\nb\u00BB\n```\n",
         [](const EditorOps::Doc& doc, TextRange s) { return EditorOps::indentCode(doc, s, EditorOps::Indentation::Indent); },
         "```\n\u00AB    a\n    b\u00BB\n```\n"},
    };
    for (const auto& [name, markdown, op, expected] : cases) {
        SCOPED_TRACE(name);
        EXPECT_EQ(opstest::runMarkdown(markdown, op).toStdString(), expected.toStdString());
    }
}

} // namespace
} // namespace wendroft
