/*
 * Pins down how the info string of a code fence maps to a language: which entries the table holds,
 * which entry an info string selects and what name it shows, and how the string changes when
 * another language is picked. The functions work on plain strings, so the tests need no view and
 * run through tables of cases.
 */
#include "EditorView/Widgets/CodeLanguage.h"

#include "Support/Localization.h"
#include "Support/QtPrinters.h"

#include <gtest/gtest.h>

#include <optional>

namespace wendroft {
namespace {

TEST(CodeLanguage, MenuListsThirtySevenLanguagesInOrderWithTheirNames)
{
    // The rows are sorted by identifier, not by name, which is why C++ (cpp) comes before C#
    // (csharp). A new language needs a row at its sorted place here.
    const std::pair<const char*, const char*> expected[] = {
        { "bash", "Bash / Shell" },
        { "c", "C" },
        { "cpp", "C++" },
        { "csharp", "C#" },
        { "css", "CSS" },
        { "dart", "Dart" },
        { "diff", "Diff" },
        { "dockerfile", "Dockerfile" },
        { "drawio", "draw.io" },
        { "go", "Go" },
        { "graphql", "GraphQL" },
        { "html", "HTML" },
        { "ini", "INI" },
        { "java", "Java" },
        { "javascript", "JavaScript" },
        { "json", "JSON" },
        { "kotlin", "Kotlin" },
        { "lua", "Lua" },
        { "makefile", "Makefile" },
        { "markdown", "Markdown" },
        { "math", "Math (LaTeX)" },
        { "mermaid", "Mermaid" },
        { "perl", "Perl" },
        { "php", "PHP" },
        { "powershell", "PowerShell" },
        { "protobuf", "Protocol Buffers" },
        { "python", "Python" },
        { "r", "R" },
        { "ruby", "Ruby" },
        { "rust", "Rust" },
        { "scala", "Scala" },
        { "sql", "SQL" },
        { "swift", "Swift" },
        { "toml", "TOML" },
        { "typescript", "TypeScript" },
        { "xml", "XML" },
        { "yaml", "YAML" },
    };
    // An assertion, not an expectation, because the loop uses one index for both arrays and would
    // read past the shorter one if their sizes differed.
    ASSERT_EQ(CodeLanguage::all.size(), std::size(expected));
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE(expected[i].first);
        // STREQ compares the characters; a plain EQ on two C strings would compare their
        // addresses.
        EXPECT_STREQ(CodeLanguage::all[i].id, expected[i].first);
        EXPECT_STREQ(CodeLanguage::all[i].name, expected[i].second);
        // Each language's own identifier selects it and shows its name.
        const QString id = QString::fromLatin1(expected[i].first);
        EXPECT_EQ(CodeLanguage::selectedID(id), id);
        EXPECT_EQ(CodeLanguage::displayName(id), QString::fromUtf8(expected[i].second));
    }
}

TEST(CodeLanguage, InfoSelectsAnEntryDirectlyOrThroughTheHighlightersAliases)
{
    struct Case
    {
        const char* info;
        // Empty when the info matches no entry; the shown name then falls back to the first word
        // as typed, or to the plain-text label if there is no word.
        std::optional<QString> selected;
        QString shown;
    };
    // Matching takes the first word and ignores case: "PY title=x.py" is cut to PY and selects
    // python. An alias may lead to a broader entry, as svg does to html, while xml has an entry of
    // its own.
    const Case cases[] = {
        { "js", QStringLiteral("javascript"), QStringLiteral("JavaScript") },
        { "PY title=x.py", QStringLiteral("python"), QStringLiteral("Python") },
        { "yml", QStringLiteral("yaml"), QStringLiteral("YAML") },
        { "svg", QStringLiteral("html"), QStringLiteral("HTML") },
        { "xml", QStringLiteral("xml"), QStringLiteral("XML") },
        { "draw.io", QStringLiteral("drawio"), QStringLiteral("draw.io") },
        { "drawio", QStringLiteral("drawio"), QStringLiteral("draw.io") },
        { "Mermaid", QStringLiteral("mermaid"), QStringLiteral("Mermaid") },
        { "{.class}", std::nullopt, QStringLiteral("{.class}") },
        { "Brainfuck extra", std::nullopt, QStringLiteral("Brainfuck") },
        { " \t ", std::nullopt, L(QStringLiteral("code.plainText")) },
        { "", std::nullopt, L(QStringLiteral("code.plainText")) },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.info);
        const QString info = QString::fromUtf8(c.info);
        EXPECT_EQ(CodeLanguage::selectedID(info), c.selected);
        EXPECT_EQ(CodeLanguage::displayName(info), c.shown);
    }
}

TEST(CodeLanguage, ReplacingTheLanguageKeepsWhatFollowsTheFirstWord)
{
    struct Case
    {
        const char* info;
        // An empty id stands for plain text and removes the language word.
        const char* id;
        const char* expected;
    };
    // Removing the word also removes the space after it, so "js {.line-numbers}" leaves
    // "{.line-numbers}" with no leading blank. White space around a lone word goes too: "  go" and
    // its tab become just "rust".
    const Case cases[] = {
        { "js {.line-numbers}", "ruby", "ruby {.line-numbers}" },
        { "js {.line-numbers}", "", "{.line-numbers}" },
        { "ruby title=x", "", "title=x" },
        { "  go\t", "rust", "rust" },
        { "", "c", "c" },
        { "", "", "" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.info);
        EXPECT_EQ(
            CodeLanguage::infoReplacingLanguage(QString::fromUtf8(c.info), QString::fromUtf8(c.id)),
            QString::fromUtf8(c.expected));
    }
}

} // namespace
} // namespace wendroft
