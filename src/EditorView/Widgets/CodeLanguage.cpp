/*
 * Maps the free text after a code fence to an entry of a fixed language list, and back. Lookups
 * start from the first word: selectedID() compares it with the ids and then falls back on the
 * highlighter, and displayName() builds on that result. Blanks are spaces and tabs throughout, so
 * reading a language and replacing it agree on where the first word ends.
 */
#include "EditorView/Widgets/CodeLanguage.h"

#include "Editor/Theme/SyntaxHighlighter.h"
#include "Support/Localization.h"

#include <algorithm>

namespace wendroft::CodeLanguage {

// Ids must be lower case, since they are compared with the lowered first word. The size is
// repeated in the header, and both must change with the number of entries.
const std::array<Entry, 37> all { {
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
} };

namespace {

bool isBlank(QChar c)
{
    return c == u' ' || c == u'\t';
}

// The result is a view into the caller's text and is valid only as long as that text.
QStringView trimmedBlanks(QStringView text)
{
    while (!text.isEmpty() && isBlank(text.front()))
        text = text.sliced(1);
    while (!text.isEmpty() && isBlank(text.back()))
        text.chop(1);
    return text;
}

// The first word as written and where it ends.
QStringView firstWordAsWritten(QStringView info)
{
    info = trimmedBlanks(info);
    const auto end = std::ranges::find_if(info, isBlank);
    // For "swift title" the blank is at index 5, giving "swift"; with no blank the whole text is
    // the word.
    return info.first(end - info.begin());
}

} // namespace

QString firstWord(QStringView info)
{
    return firstWordAsWritten(info).toString().toLower();
}

std::optional<QString> selectedID(QStringView info)
{
    const QString word = firstWord(info);
    if (word == u"draw.io")
        return QStringLiteral("drawio");
    for (const Entry& entry : all)
        if (word == QLatin1StringView(entry.id))
            return word;
    // No id matched, so the word may be another spelling: the first entry the highlighter maps to
    // the same language wins.
    const std::optional<QString> language = SyntaxHighlighter::language(info);
    if (!language)
        return std::nullopt;
    for (const Entry& entry : all) {
        const QString id = QString::fromLatin1(entry.id);
        // A drawing is chosen by its own name alone, never through a shared highlighter language.
        if (id != u"drawio" && SyntaxHighlighter::language(id) == language)
            return id;
    }
    return std::nullopt;
}

QString displayName(QStringView info)
{
    if (const std::optional<QString> id = selectedID(info)) {
        for (const Entry& entry : all)
            if (*id == QLatin1StringView(entry.id))
                return QString::fromUtf8(entry.name);
    }
    const QStringView word = firstWordAsWritten(info);
    return word.isEmpty() ? L(QStringLiteral("code.plainText")) : word.toString();
}

QString infoReplacingLanguage(QStringView info, QStringView id)
{
    info = trimmedBlanks(info);
    const auto blank = std::ranges::find_if(info, isBlank);
    // "swift linenos" with id "c" becomes "c linenos"; "swift" with an empty id becomes "".
    QString result = id.toString();
    result += info.sliced(blank - info.begin());
    return trimmedBlanks(result).toString();
}

} // namespace wendroft::CodeLanguage
