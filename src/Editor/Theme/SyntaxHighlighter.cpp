/*
 * Turns a fence's info string into a canonical language name, and a code text into colour tokens.
 * One alias table feeds the first step through a hash built on first use, and the name found there
 * picks the scanner in the second. Six languages have a scanner of their own; any other name goes
 * to the generic scanner if a definition exists for it. The chosen scanner writes into one
 * emitter, whose tokens are handed over when the scan is done.
 */
#include "Editor/Theme/SyntaxHighlighter.h"

#include "Editor/Theme/LanguageDefinition.h"
#include "Editor/Theme/SyntaxScanning.h"

#include <QHash>

namespace wendroft::SyntaxHighlighter {

const std::vector<LanguageAliases>& languageAliases()
{
    static const std::vector<LanguageAliases> rows = {
        { "js", { "js", "javascript", "jsx", "mjs", "cjs", "node" } },
        { "ts", { "ts", "typescript", "tsx" } },
        { "json", { "json", "jsonc", "json5", "geojson" } },
        { "html",
            { "html", "htm", "xml", "svg", "xhtml", "plist", "vue", "xaml", "rss", "atom", "drawio",
                "draw.io" } },
        { "css", { "css", "scss", "less", "sass", "stylus" } },
        { "yaml", { "yaml", "yml" } },
        { "ini", { "ini", "toml", "conf", "cfg", "properties", "env", "dotenv" } },
        { "diff", { "diff", "patch" } },
        { "python", { "python", "py", "python3", "py3", "pyi" } },
        { "ruby", { "ruby", "rb", "rake", "gemfile" } },
        { "shell",
            { "sh", "bash", "zsh", "shell", "console", "fish", "ksh", "shellscript", "terminal" } },
        { "powershell", { "powershell", "ps1", "pwsh" } },
        { "sql",
            { "sql", "mysql", "pgsql", "postgresql", "postgres", "sqlite", "plsql", "tsql",
                "hql" } },
        { "swift", { "swift" } },
        { "java", { "java" } },
        { "kotlin", { "kotlin", "kt", "kts" } },
        { "go", { "go", "golang" } },
        { "rust", { "rust", "rs" } },
        { "c", { "c", "h" } },
        { "cpp",
            { "cpp", "c++", "cc", "cxx", "hpp", "hh", "hxx", "objc", "objective-c", "objectivec",
                "mm", "m" } },
        { "csharp", { "csharp", "cs", "c#", "dotnet" } },
        { "php", { "php" } },
        { "dart", { "dart" } },
        { "scala", { "scala", "sbt" } },
        { "lua", { "lua" } },
        { "perl", { "perl", "pl" } },
        { "r", { "r" } },
        { "dockerfile", { "dockerfile", "docker" } },
        { "makefile", { "makefile", "make", "mk" } },
        { "graphql", { "graphql", "gql" } },
        { "proto", { "proto", "protobuf" } },
    };
    return rows;
}

namespace {

// Fence info names to canonical language names.
QHash<QString, QString> makeAliases()
{
    // Each alias belongs in one row only: insert replaces an earlier value, so a name listed twice
    // would end up with the later language. It must be lower case too, because the lookup
    // lower-cases the word it searches for.
    QHash<QString, QString> aliases;
    for (const auto& [language, names] : languageAliases()) {
        for (const char* name : names)
            aliases.insert(QString::fromLatin1(name), QString::fromLatin1(language));
    }
    return aliases;
}

bool isInfoSeparator(QChar c)
{
    return c == u' ' || c == u'\t' || c == u',';
}

bool isTrimmed(QChar c)
{
    return c == u'{' || c == u'}' || c == u'.';
}

} // namespace

std::optional<QString> language(QStringView info)
{
    static const QHash<QString, QString> aliases = makeAliases();

    // Only the first word counts. "js,linenos" stops at the comma and gives "js"; "{.python}"
    // loses "{." in front and "}" behind and gives "python".
    qsizetype start = 0;
    while (start < info.size() && isInfoSeparator(info[start]))
        ++start;
    qsizetype end = start;
    while (end < info.size() && !isInfoSeparator(info[end]))
        ++end;
    while (start < end && isTrimmed(info[start]))
        ++start;
    while (end > start && isTrimmed(info[end - 1]))
        --end;
    QString name = info.sliced(start, end - start).toString().toLower();
    // Cuts off a value glued to the word, so "py=x" looks up "py". A word that starts with "="
    // becomes empty and, like an empty info string, matches no alias.
    if (const qsizetype equals = name.indexOf(u'='); equals >= 0)
        name.truncate(equals);
    const auto it = aliases.constFind(name);
    if (it == aliases.cend())
        return std::nullopt;
    return *it;
}

QList<SyntaxToken> tokens(QStringView code, QStringView language)
{
    // The size limit also keeps every index within int, the type the scanners count in.
    if (code.isEmpty() || code.size() > kMaxCodeLength)
        return {};
    const syntax::Units units { code.utf16(), int(code.size()) };
    syntax::Emitter out(units);
    // Names are compared exactly, so an alias such as "yml" has to go through language() first to
    // reach its scanner.
    if (language == u"json")
        syntax::scanJSON(units, out);
    else if (language == u"html")
        syntax::scanMarkup(units, out);
    else if (language == u"css")
        syntax::scanCSS(units, out);
    else if (language == u"yaml")
        syntax::scanYAML(units, out);
    else if (language == u"ini")
        syntax::scanINI(units, out);
    else if (language == u"diff")
        syntax::scanDiff(units, out);
    else if (const syntax::LanguageDefinition* definition = syntax::languageDefinition(language))
        syntax::scanGeneric(units, *definition, out);
    return out.takeTokens();
}

} // namespace wendroft::SyntaxHighlighter
