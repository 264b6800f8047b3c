/*
 * Checks that the highlighter turns an info string into a language name and a code text into
 * tokens. Fixed tables pin single rules, the golden folders pin one snippet per language, and
 * random and hostile texts check only that the tokens are well formed. Code and a canonical
 * language name go into SyntaxHighlighter::tokens(), and the resulting list is rendered back to
 * text by describe() or listing(), so an expectation is a plain string comparison. kLanguages
 * drives the golden, random and hostile tests, which makes it the list to extend along with the
 * highlighter's alias table.
 */
#include "Editor/Theme/SyntaxHighlighter.h"

#include <QDir>
#include <QFile>
#include <QStringList>

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

using namespace wendroft;

namespace {

// The order matters: EveryAliasNamesItsLanguage compares this list with the rows of
// languageAliases() one by one, so a language added here must stand at the same place there. Each
// name is also a golden folder name and a gtest parameter name, and gtest accepts only letters,
// digits and underscores in the latter.
const QStringList kLanguages = {
    QStringLiteral("js"),
    QStringLiteral("ts"),
    QStringLiteral("json"),
    QStringLiteral("html"),
    QStringLiteral("css"),
    QStringLiteral("yaml"),
    QStringLiteral("ini"),
    QStringLiteral("diff"),
    QStringLiteral("python"),
    QStringLiteral("ruby"),
    QStringLiteral("shell"),
    QStringLiteral("powershell"),
    QStringLiteral("sql"),
    QStringLiteral("swift"),
    QStringLiteral("java"),
    QStringLiteral("kotlin"),
    QStringLiteral("go"),
    QStringLiteral("rust"),
    QStringLiteral("c"),
    QStringLiteral("cpp"),
    QStringLiteral("csharp"),
    QStringLiteral("php"),
    QStringLiteral("dart"),
    QStringLiteral("scala"),
    QStringLiteral("lua"),
    QStringLiteral("perl"),
    QStringLiteral("r"),
    QStringLiteral("dockerfile"),
    QStringLiteral("makefile"),
    QStringLiteral("graphql"),
    QStringLiteral("proto"),
};

// With the variable unset QDir gets an empty path, which Qt takes as the working directory, so the
// golden files are then looked up relative to wherever the test was started.
QString dataPath(const QString& relative)
{
    return QDir(qEnvironmentVariable("WENDROFT_TEST_DATA")).filePath(relative);
}

// Returns a null string when the file can't be opened, so a missing file looks like an empty one.
// The golden test therefore asserts that its input isn't empty, while a missing expected.txt shows
// up as a mismatch against the listing.
QString readUtf8(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

// The tokens as "kind text" pieces joined by " | ", so a failure shows what was coloured how.
std::string describe(const QString& code, const QList<SyntaxToken>& tokens)
{
    QStringList pieces;
    for (const SyntaxToken& token : tokens) {
        pieces.append(
            tokenKindName(token.kind) + u' ' + code.mid(token.range.location, token.range.length));
    }
    return pieces.join(QStringLiteral(" | ")).toStdString();
}

std::string describe(const QString& code, const QString& language)
{
    return describe(code, SyntaxHighlighter::tokens(code, language));
}

// The golden listing: one token a line, "location length kind text", with tab, carriage
// return and backslash escaped in the text.
QString listing(const QString& code, const QList<SyntaxToken>& tokens)
{
    QString out;
    for (const SyntaxToken& token : tokens) {
        QString text = code.mid(token.range.location, token.range.length);
        // The backslash has to be replaced first. A tab becomes a backslash and a t, and a later
        // backslash pass would double that new backslash, making a real tab look the same as an
        // escaped backslash followed by t.
        text.replace(u'\\', QStringLiteral("\\\\"))
            .replace(u'\t', QStringLiteral("\\t"))
            .replace(u'\r', QStringLiteral("\\r"));
        // Kind and text go in through one two-argument arg() call, which fills %3 and %4 in a
        // single pass. Chained calls would search the inserted text again, so code that itself
        // contains something like %1 could not be trusted to come through unchanged if more
        // arguments followed it.
        out += QStringLiteral("%1 %2 %3 %4\n")
                   .arg(token.range.location)
                   .arg(token.range.length)
                   .arg(tokenKindName(token.kind), text);
    }
    return out;
}

// What every tokenisation promises: sorted, disjoint, non-empty, inside the text, no line feed.
void expectWellFormed(const QString& code, const QList<SyntaxToken>& tokens)
{
    // End of the token before, starting at 0 so that the first comparison also rejects a negative
    // location. Tokens may touch, as in a[3] followed directly by a token at its end, because the
    // check is "not less than" and not "greater than".
    int previousEnd = 0;
    for (const SyntaxToken& token : tokens) {
        const TextRange range = token.range;
        // ASSERT macros return from this helper only, not from the test that called it. A caller
        // that loops has to look at HasFatalFailure() itself if it wants to stop.
        ASSERT_GT(range.length, 0) << "at " << range.location;
        ASSERT_GE(range.location, previousEnd) << "at " << range.location;
        ASSERT_LE(range.end(), code.size()) << "at " << range.location;
        // A construct that spans lines must arrive as one token per line, since no token may hold
        // a line feed. This check stands after the range checks because sliced() requires a range
        // that lies inside the text.
        ASSERT_FALSE(QStringView(code).sliced(range.location, range.length).contains(u'\n'))
            << "at " << range.location;
        // The kind must survive the trip to its raw value and back, so a kind that
        // tokenKindFromRawValue() doesn't know fails here even when its range is fine.
        ASSERT_TRUE(tokenKindFromRawValue(rawValue(token.kind)).has_value());
        previousEnd = range.end();
    }
}

// One info string, as it would follow the opening fence of a code block, and the canonical
// language it should give.
struct InfoCase
{
    const char* info;
    const char* language; // null: no language
};

// The rows fix where the first word ends and what is trimmed from it. "js,linenos" and "py=3" end
// at the comma and the equals sign, and "c ++" ends at the blank, so it gives c while "C++" gives
// cpp. Dots and braces go from the outside only: ".yml." is looked up as yml, but "draw.io" keeps
// its inner dot. The whole word must match, so "javascript2" gives nothing, and "lang=python"
// doesn't reach the python after its first word.
constexpr InfoCase kInfoCases[] = {
    { "python", "python" },
    { "Python", "python" },
    { "{.python}", "python" },
    { "py title=x.py", "python" },
    { "js,linenos", "js" },
    { "  \tgo run", "go" },
    { "C++", "cpp" },
    { "objective-c", "cpp" },
    { "c#", "csharp" },
    { "draw.io", "html" },
    { ".yml.", "yaml" },
    { "{r, echo=FALSE}", "r" },
    { "JSON5", "json" },
    { "DOCKERFILE", "dockerfile" },
    { "py=3", "python" },
    { "text", nullptr },
    { "lang=python", nullptr },
    { "", nullptr },
    { " ,\t", nullptr },
    { "{}", nullptr },
    { "javascript2", nullptr },
    { "c ++", "c" },
};

TEST(SyntaxHighlighter, LanguageOfInfoStringIsItsFirstWordTrimmedAndLowerCased)
{
    for (const InfoCase& c : kInfoCases) {
        SCOPED_TRACE(c.info);
        const std::optional<QString> language
            = SyntaxHighlighter::language(QString::fromUtf8(c.info));
        // A null language needs its own branch, because an empty optional is the expected result
        // there and building a QString from null would give an empty string, which is a different
        // value from no language.
        if (c.language)
            EXPECT_EQ(language, QString::fromUtf8(c.language));
        else
            EXPECT_EQ(language, std::nullopt);
    }
}

// Walks the alias table itself, so a new alias is checked without touching this test except for
// the count below. An alias listed under two languages fails for at least one of them, since
// language() can return only one.
TEST(SyntaxHighlighter, EveryAliasNamesItsLanguage)
{
    std::size_t aliasCount = 0;
    QStringList languages;
    for (const SyntaxHighlighter::LanguageAliases& row : SyntaxHighlighter::languageAliases()) {
        const QString language = QString::fromUtf8(row.language);
        languages.append(language);
        // The canonical name has to resolve to itself even where the row doesn't repeat it among
        // its aliases.
        EXPECT_EQ(SyntaxHighlighter::language(language), language) << row.language;
        for (const char* alias : row.names) {
            EXPECT_EQ(SyntaxHighlighter::language(QString::fromUtf8(alias)), language) << alias;
            ++aliasCount;
        }
    }
    // The loop above passes for an alias that was dropped by mistake, as it only sees those still
    // in the table. The total catches that, and has to be changed together with the table.
    EXPECT_EQ(aliasCount, 115u);
    EXPECT_EQ(languages, kLanguages);
}

// Unlike language(), tokens() neither folds case nor resolves other names: "JS" yields nothing
// although "js" does. Code that starts from an info string has to call language() first and pass
// on its result.
TEST(SyntaxHighlighter, OnlyCanonicalLanguageNamesAreScanned)
{
    const QString code = QStringLiteral("let x = 1 // note");
    // Shows that the text does give tokens in js, so the empty results in the loop come from the
    // language name and not from the code.
    EXPECT_NE(describe(code, QStringLiteral("js")), "");
    for (const char* name : { "javascript", "JS", "", "text", "markdown" }) {
        SCOPED_TRACE(name);
        EXPECT_EQ(describe(code, QString::fromUtf8(name)), "");
    }
}

// The limit is inclusive, and a text above it gets no tokens at all instead of tokens for its
// first part.
TEST(SyntaxHighlighter, CodeLongerThanTheLimitIsNotScanned)
{
    EXPECT_TRUE(SyntaxHighlighter::tokens(QString(), QStringLiteral("js")).isEmpty());
    // Each "1 " is two characters and one number token, so a text of the full limit must give half
    // as many tokens as it has characters. The assertion after it also fails if the limit is ever
    // made odd, since the halving would then lose a character.
    const QString atLimit = QStringLiteral("1 ").repeated(SyntaxHighlighter::kMaxCodeLength / 2);
    ASSERT_EQ(atLimit.size(), SyntaxHighlighter::kMaxCodeLength);
    EXPECT_EQ(SyntaxHighlighter::tokens(atLimit, QStringLiteral("js")).size(),
        SyntaxHighlighter::kMaxCodeLength / 2);
    EXPECT_TRUE(SyntaxHighlighter::tokens(atLimit + u'1', QStringLiteral("js")).isEmpty());
}

// One real snippet per language, with its tokens checked by hand, in
// SyntaxHighlighter/<language>/input.txt and expected.txt.
class GoldenSnippet : public ::testing::TestWithParam<std::string>
{
};

// Runs once per language with the language name as parameter, which selects both the folder and
// the scanner. A deliberate change of a scanner needs a matching change of expected.txt, whose
// lines have the form listing() writes, including its escapes and the line feed after the last
// token.
TEST_P(GoldenSnippet, TokensMatchTheReviewedListing)
{
    const QString language = QString::fromStdString(GetParam());
    const QString folder = dataPath(QStringLiteral("Editor/Theme/SyntaxHighlighter/") + language);
    const QString code = readUtf8(folder + QStringLiteral("/input.txt"));
    // Stops when the input can't be read. Otherwise a missing folder would compare an empty
    // listing with an empty expected text and pass.
    ASSERT_FALSE(code.isEmpty()) << folder.toStdString();
    const QList<SyntaxToken> tokens = SyntaxHighlighter::tokens(code, language);
    expectWellFormed(code, tokens);
    // Both sides become std::string so that gtest can print them as readable text and show the
    // differing lines.
    EXPECT_EQ(listing(code, tokens).toStdString(),
        readUtf8(folder + QStringLiteral("/expected.txt")).toStdString());
}

// Converts the names to std::string, the parameter type of GoldenSnippet, which gtest can print on
// its own.
std::vector<std::string> languageNames()
{
    std::vector<std::string> names;
    for (const QString& language : kLanguages)
        names.push_back(language.toStdString());
    return names;
}

// The lambda uses the language as the last part of the test name, so a single one can be picked
// with a filter, for example Languages/GoldenSnippet.TokensMatchTheReviewedListing/python. gtest
// requires these names to be unique.
INSTANTIATE_TEST_SUITE_P(Languages, GoldenSnippet, ::testing::ValuesIn(languageNames()),
    [](const auto& info) { return info.param; });

// Pieces that open, close or nearly open every construct of every scanner.
const QStringList kFragments = {
    QStringLiteral(" "),
    QStringLiteral("\t"),
    QStringLiteral("\r"),
    QStringLiteral("\n"),
    QStringLiteral("\n"),
    QStringLiteral("\""),
    QStringLiteral("'"),
    QStringLiteral("`"),
    QStringLiteral("\\"),
    QStringLiteral("/"),
    QStringLiteral("*"),
    QStringLiteral("#"),
    QStringLiteral("$"),
    QStringLiteral("{"),
    QStringLiteral("}"),
    QStringLiteral("("),
    QStringLiteral(")"),
    QStringLiteral("["),
    QStringLiteral("]"),
    QStringLiteral("<"),
    QStringLiteral(">"),
    QStringLiteral("!"),
    QStringLiteral("?"),
    QStringLiteral("-"),
    QStringLiteral("+"),
    QStringLiteral("="),
    QStringLiteral(":"),
    QStringLiteral(";"),
    QStringLiteral(","),
    QStringLiteral("."),
    QStringLiteral("&"),
    QStringLiteral("@"),
    QStringLiteral("%"),
    QStringLiteral("~"),
    QStringLiteral("0"),
    QStringLiteral("7"),
    QStringLiteral("x"),
    QStringLiteral("e"),
    QStringLiteral("_"),
    QStringLiteral("a"),
    QStringLiteral("Zq"),
    QStringLiteral("if"),
    QStringLiteral("true"),
    QStringLiteral("NULL"),
    QStringLiteral("<!--"),
    QStringLiteral("-->"),
    QStringLiteral("/*"),
    QStringLiteral("*/"),
    QStringLiteral("\"\"\""),
    QStringLiteral("--[["),
    QStringLiteral("]]"),
    QStringLiteral("<#"),
    QStringLiteral("#>"),
    QStringLiteral("@@"),
    QStringLiteral("---"),
    QStringLiteral("+++"),
    QStringLiteral("0x"),
    QStringLiteral("1e"),
    QStringLiteral("&a;"),
    QStringLiteral("- "),
    QStringLiteral("é"),
    QStringLiteral("中"),
    QStringLiteral("😀"),
    QString(QChar(0xD800)),
};

// Strings random fragments together and checks only the promises of expectWellFormed(), because
// the right tokens for such a text aren't known. The fragments include a lone high surrogate, so
// text that isn't valid UTF-16 is covered too.
TEST(SyntaxHighlighter, TokensOfRandomTextAreWellFormedInEveryLanguage)
{
    // A fixed seed makes a failure repeatable with the same standard library. The distributions
    // may map the same random numbers to other values in another library, so the texts can differ
    // between platforms.
    std::mt19937 random(20240131);
    std::uniform_int_distribution<int> fragmentCount(0, 160);
    // Both bounds are inclusive, hence the size less one. The line feed stands twice in kFragments
    // and is drawn twice as often as any other piece, which gives more constructs that are cut by
    // a line end.
    std::uniform_int_distribution<qsizetype> pick(0, kFragments.size() - 1);
    for (int round = 0; round < 500; ++round) {
        QString code;
        // The count is drawn once, when the loop starts, and the loop runs down from it. A count
        // of 0 leaves the code empty, which is a valid case.
        for (int k = fragmentCount(random); k > 0; --k)
            code += kFragments[pick(random)];
        for (const QString& language : kLanguages) {
            // The whole text goes into the trace, so a failing input can be copied from the test
            // output into a table below.
            SCOPED_TRACE(language.toStdString() + " on " + code.toStdString());
            expectWellFormed(code, SyntaxHighlighter::tokens(code, language));
            // Ends the test at the first bad text, since expectWellFormed() could only leave
            // itself and the remaining rounds would go on to add their own failures.
            if (::testing::Test::HasFatalFailure())
                return;
        }
    }
}

// Texts of exactly the length limit made of one construct that never closes, or that makes a
// careless scanner look ahead again and again.
QStringList hostileTexts()
{
    const qsizetype n = SyntaxHighlighter::kMaxCodeLength;
    // Repeats the unit after the head until the text reaches the limit, then cuts off what is too
    // much, so the last unit may be incomplete: with a limit of 8, a head of 3 and a unit of 2
    // characters grow to 9 and are cut to 8. The unit must not be empty, or the loop would never
    // end.
    const auto fill = [n](const QString& head, const QString& unit) {
        QString text = head;
        while (text.size() < n)
            text += unit;
        text.truncate(n);
        return text;
    };
    // The head puts a scanner into a certain state before the repetition begins. "<a" followed by
    // " b" is a tag whose attributes never end, "{" followed by " a:" is a CSS block full of
    // unfinished declarations, and "k: " followed by ones is a YAML value that is one huge number.
    // Entries with an empty head repeat a piece from the start, such as an opening bracket that is
    // never matched.
    return {
        fill(QStringLiteral("\""), QStringLiteral("a")),
        fill(QStringLiteral("`"), QStringLiteral("a\n")),
        fill(QStringLiteral("'''"), QStringLiteral("a\\")),
        fill(QStringLiteral("/*"), QStringLiteral("*")),
        fill(QStringLiteral("<!--"), QStringLiteral("-")),
        fill(QStringLiteral("--[["), QStringLiteral("]")),
        fill(QString(), QStringLiteral("(")),
        fill(QString(), QStringLiteral("{")),
        fill(QString(), QStringLiteral("[")),
        fill(QString(), QStringLiteral("\"")),
        fill(QString(), QStringLiteral("'")),
        fill(QString(), QStringLiteral("\\")),
        fill(QString(), QStringLiteral("<")),
        fill(QStringLiteral("<a"), QStringLiteral(" b")),
        fill(QString(), QStringLiteral("&")),
        fill(QString(), QStringLiteral("${")),
        fill(QStringLiteral("{"), QStringLiteral(" a")),
        fill(QStringLiteral("{"), QStringLiteral(" a:")),
        fill(QStringLiteral("{"), QStringLiteral("#abc")),
        fill(QStringLiteral("k: "), QStringLiteral("1")),
        fill(QStringLiteral("k: -"), QStringLiteral("1.")),
        fill(QStringLiteral("a"), QStringLiteral(" ")),
        fill(QString(), QStringLiteral("a ")),
        fill(QString(), QStringLiteral("a:")),
        fill(QString(), QStringLiteral("@")),
        fill(QString(), QStringLiteral("#")),
        fill(QString(), QStringLiteral("\n")),
        fill(QString(), QStringLiteral("0")),
    };
}

// No clock is read here. A scanner that starts over for each character makes itself known through
// the running time, as each text is as long as tokens() accepts and is scanned once per language.
TEST(SyntaxHighlighter, HostileTextAtTheLengthLimitFinishesWithWellFormedTokens)
{
    const QStringList texts = hostileTexts();
    for (const QString& text : texts) {
        // One character more would make tokens() return an empty list, and the checks below would
        // then pass without scanning anything.
        ASSERT_EQ(text.size(), SyntaxHighlighter::kMaxCodeLength);
        for (const QString& language : kLanguages) {
            // Only the first 8 characters are traced, because the full text is as long as the
            // limit. They cover the head and the start of the repetition, which is enough to find
            // the entry.
            SCOPED_TRACE(language.toStdString() + " on " + text.left(8).toStdString());
            expectWellFormed(text, SyntaxHighlighter::tokens(text, language));
            if (::testing::Test::HasFatalFailure())
                return;
        }
    }
}

// One row of the scanner tables. An empty tokens string means that the code must give no token at
// all, which is how the rows state what a scanner has to leave alone.
struct TokenCase
{
    const char* name;
    const char* language;
    const char* code;
    const char* tokens; // "kind text" pieces joined by " | "
};

// Checks the general promises first and then the exact tokens. The comparison runs even if the
// first check fails, which is harmless because mid() clips a range that reaches past the end of
// the text.
void expectTokens(const TokenCase& c)
{
    SCOPED_TRACE(c.name);
    const QString code = QString::fromUtf8(c.code);
    const QList<SyntaxToken> tokens
        = SyntaxHighlighter::tokens(code, QString::fromUtf8(c.language));
    expectWellFormed(code, tokens);
    EXPECT_EQ(describe(code, tokens), c.tokens);
}

const TokenCase kKeywordScannerCases[] = {
    { "SingleQuotedStringWithDoubledQuote", "js", "let s = 'it''s'",
        "keyword let | string 'it''s'" },
    { "OpenSingleLineStringEndsWithItsLine", "js", "'abc\nx(", "string 'abc | function x" },
    { "BackslashBeforeLineFeedDoesNotContinueString", "js", "\"a\\\nb\"",
        "string \"a\\ | string \"" },
    { "BackquotedStringSpansLines", "js", "`a\nb\nc`", "string `a | string b | string c`" },
    { "EmptyLinesOfCommentGiveNoToken", "js", "/* a\n\n*/", "comment /* a | comment */" },
    { "JsHasNoTypeWords", "js", "string", "" },
    { "TsTypeWords", "ts", "string", "type string" },
    { "GoTypeAndLiteral", "go", "string iota", "type string | literal iota" },
    { "DecoratorWithDottedName", "python", "@app.route('/')", "meta @app.route | string '/'" },
    { "TripleQuotedStringIsOneToken", "python", "\"\"\"doc\"\"\" x", "string \"\"\"doc\"\"\"" },
    { "TripleQuotedStringSkipsEscapes", "python", "'''a\\''''", "string '''a\\''''" },
    { "OpenTripleQuotedStringRunsToTheEnd", "python", "'''a\nb", "string '''a | string b" },
    { "CapitalisedRuleBeforeCallRule", "python", "MyClass(", "type MyClass" },
    { "AllCapitalsOrSingleLetterIsNoType", "swift", "URL A Ab", "type Ab" },
    { "NonAsciiLowerCaseMakesCapitalisedType", "java", "Aé AÉ Ñandú", "type Aé" },
    { "CallMaySkipBlanks", "python", "print (x)", "function print" },
    { "CallMayNotCrossLines", "python", "print\n(x)", "" },
    { "PythonLiteralsKeepCase", "python", "True true None", "literal True | literal None" },
    { "PreprocessorLineAfterIndent", "c", "  #include <stdio.h>\nx", "meta #include <stdio.h>" },
    { "HashInsideLineIsNoPreprocessor", "c", "a # b", "" },
    { "PreprocessorOnlyFirstOnItsLine", "c", "; #define", "" },
    { "LuaBlockCommentSpansLines", "lua", "--[[ a\nb ]] x", "comment --[[ a | comment b ]]" },
    { "LuaLineComment", "lua", "-- x\ny", "comment -- x" },
    { "PowerShellLiteralVariable", "powershell", "$true $TRUE $env",
        "literal $true | literal $TRUE | property $env" },
    { "PowerShellDashEndsWord", "powershell", "Get-Item", "" },
    { "PowerShellBlockCommentNeedsItsOwnClose", "powershell", "<#>x#>", "comment <#>x#>" },
    { "ShellBracedVariable", "shell", "${HOME}x", "property ${HOME}" },
    { "ShellBracedVariableStopsAtLineEnd", "shell", "${A\nB}", "property ${A" },
    { "ShellOpenBraceAtEnd", "shell", "${", "property ${" },
    { "ShellSpecialVariables", "shell", "$1 $? $@", "property $1 | property $? | property $@" },
    { "ShellDollarAloneIsNoVariable", "shell", "$ x", "" },
    { "RustCharacterLiterals", "rust", "'a' '\\n' '\\''",
        "string 'a' | string '\\n' | string '\\''" },
    { "RustLifetime", "rust", "&'static str", "meta 'static | type str" },
    { "RustLoneQuote", "rust", "x '", "meta '" },
    { "SqlFoldsCase", "sql", "SELECT select SeLeCt",
        "keyword SELECT | keyword select | keyword SeLeCt" },
    { "SqlFoldsCaseBeyondAscii", "sql", "CHEC\u212A ÜBER", "keyword CHEC\u212A" },
    { "SqlTypeAndNullKeyword", "sql", "VARCHAR NULL", "type VARCHAR | keyword NULL" },
    { "SqlBackquotedName", "sql", "`order`", "string `order`" },
    { "RLiteralsAreCaseSensitive", "r", "TRUE true", "literal TRUE" },
    { "DockerfileFoldsCase", "dockerfile", "FROM from", "keyword FROM | keyword from" },
    { "MakefileDollarBeforeParenthesisIsCalled", "makefile", "ifeq $(CC)",
        "keyword ifeq | function $" },
    { "CppKeywordBeforeLiteral", "cpp", "nullptr nil", "keyword nullptr | literal nil" },
    { "PhpHashComment", "php", "$a # note", "property $a | comment # note" },
    { "NumberForms", "js", "0x1F 0b_1010 1_000.5e-3f 2e",
        "number 0x1F | number 0b_1010 | number 1_000.5e-3f | number 2e" },
    { "NumberStopsBeforePointWithoutDigit", "js", "1.foo", "number 1" },
    { "WordWithDigitIsNoNumber", "js", "x1", "" },
    { "MinusIsNotPartOfNumber", "js", "-5", "number 5" },
    { "LeadingPointNumber", "js", ".5", "number .5" },
    { "ExponentNeedsDigits", "js", "1e+ 1e-2", "number 1e | number 1e-2" },
};

// A failing row doesn't stop the loop, so one run reports all rows that differ, each under its own
// name.
TEST(SyntaxHighlighter, KeywordScannerFollowsLanguageRules)
{
    for (const TokenCase& c : kKeywordScannerCases)
        expectTokens(c);
}

// Several rows turn on what comes later in the text. In CSS, b:hover before a brace is a selector,
// while in "a b: c;" the semicolon ends the search and b is a property. A JSON string is a key
// only if the colon follows on its line. YAML numbers must stand alone: 12ab is refused but the 3
// after it still counts, and 2024-01-31 gives only -31. An HTML entity name may have nine letters
// but not ten.
const TokenCase kDedicatedScannerCases[] = {
    { "JsonKeysValuesNumbers", "json", "{\"a\": 1, \"b\": \"c\"}",
        "property \"a\" | number 1 | property \"b\" | string \"c\"" },
    { "JsonKeyNeedsColonOnItsLine", "json", "\"a\"\n: 1", "string \"a\" | number 1" },
    { "JsonNegativeExponent", "json", "-0.5e3", "number -0.5e3" },
    { "JsonLiteralsAreCaseSensitive", "json", "True true", "literal true" },
    { "JsonComments", "json", "// x\n/* y */", "comment // x | comment /* y */" },
    { "JsonOpenStringIsString", "json", "\"a: 1", "string \"a: 1" },
    { "MarkupLinkTag", "html", "<a href=\"x\">t</a>",
        "tag <a | property href | string \"x\" | tag > | tag </a | tag >" },
    { "MarkupSelfClosingTag", "html", "<br/>", "tag <br | tag />" },
    { "MarkupDeclaration", "html", "<!DOCTYPE html>", "meta <!DOCTYPE html>" },
    { "MarkupComment", "html", "<!-- x -->", "comment <!-- x -->" },
    { "MarkupLessThanAlone", "html", "a < b", "" },
    { "MarkupEntities", "html", "&amp; &#160; &#x27; & &abcdefghi; &abcdefghij;",
        "meta &amp; | meta &#160; | meta &#x27; | meta &abcdefghi;" },
    { "MarkupAttributeValueSpansLines", "html", "<a t='x\ny'>",
        "tag <a | property t | string 'x | string y' | tag >" },
    { "CssRule", "css", "a:hover { color: #fff; margin: 0 auto; }",
        "tag a | tag :hover | property color | number #fff | property margin | number 0" },
    { "CssColourLengths", "css", "{ a: #abc #abcd #abcdef #abcdef01 #ffff1 #abcg }",
        "property a | number #abc | number #abcd | number #abcdef | number #abcdef01" },
    { "CssMediaQuery", "css", "@media (min-width: 600px) { }",
        "meta @media | property min-width | number 600px" },
    { "CssColonReadAsPrefix", "css", "{color:rgb(0,0,0)",
        "property color | function :rgb | number 0 | number 0 | number 0" },
    { "CssNestedSelectors", "css", "a { .item { } &:hover { } }",
        "tag a | tag .item | tag &:hover" },
    { "CssNestedSelectorWithPseudoClass", "css", "a { b:hover { } }",
        "tag a | tag b | tag :hover" },
    { "CssCustomProperty", "css", "a { --main-color: red; }", "tag a | property --main-color" },
    { "CssImportantAndPercent", "css", "a { b: 50% !important }",
        "tag a | property b | number 50% | keyword !important" },
    { "CssSelectorLookAheadStopsAtEachDeclaration", "css", "{ a b: c; d { e: f } }",
        "property b | tag d | property e" },
    { "CssLonePrefixGivesNothing", "css", "* :", "" },
    { "YamlKey", "yaml", "key: value", "property key" },
    { "YamlSecondColonNeedsBlank", "yaml", "a: b:c", "property a" },
    { "YamlSequenceEntries", "yaml", "- - name: x", "property name" },
    { "YamlLiteralWords", "yaml", "enabled: Yes\nb: ~\nc: Off",
        "property enabled | literal Yes | property b | literal ~ | property c | literal Off" },
    { "YamlTrailingComment", "yaml", "a: b # c", "property a | comment # c" },
    { "YamlHashInsideWordIsNoComment", "yaml", "a: b#c", "property a" },
    { "YamlDocumentMarkerOnly", "yaml", "--- !tag", "meta ---" },
    { "YamlQuotedKey", "yaml", "'a b': \"c\"", "property 'a b' | string \"c\"" },
    { "YamlKeySearchStopsAtComment", "yaml", "a #b: c", "comment #b: c" },
    { "YamlNumbersStandAlone", "yaml", "a: [1, -2.5]\nb: 12ab",
        "property a | number 1 | number -2.5 | property b" },
    { "YamlRefusedNumberLeavesLaterOnes", "yaml", "a: 12ab 3\nd: 2024-01-31",
        "property a | number 3 | property d | number -31" },
    { "YamlTagsAndAnchors", "yaml", "a: !!str &x *y",
        "property a | meta !!str | meta &x | meta *y" },
    { "IniSection", "ini", "[server]", "type [server]" },
    { "IniKeyAndNumber", "ini", "port = 8080", "property port | number 8080" },
    { "IniLiteral", "ini", "debug=on", "property debug | literal on" },
    { "IniTrailingComment", "ini", "name = x ; note", "property name | comment ; note" },
    { "IniSemicolonFirstInValueIsNoComment", "ini", "key=;x", "property key" },
    { "IniKeyTrimmed", "ini", "  a b \t= \"v\" # c", "property a b | string \"v\" | comment # c" },
    { "IniLineWithoutSeparator", "ini", "true 3", "literal true | number 3" },
    { "IniEmptyKey", "ini", " = 1", "number 1" },
    { "DiffHeaderBeforeDeletion", "diff", "--- a/file\n-line\n+line",
        "meta --- a/file | deleted -line | inserted +line" },
    { "DiffHunkHeader", "diff", "@@ -1,3 +1,4 @@", "function @@ -1,3 +1,4 @@" },
    { "DiffContextLine", "diff", " -context", "" },
    { "DiffHeadersAreCaseSensitive", "diff", "Index x\nrename from a", "meta rename from a" },
};

// Covers JSON, HTML, CSS, YAML, INI and diff, none of which occurs in the table of the keyword
// scanner. Both tables go through the same tokens() call, so a row says nothing about which
// scanner runs.
TEST(SyntaxHighlighter, DedicatedScannersFollowTheirFormats)
{
    for (const TokenCase& c : kDedicatedScannerCases)
        expectTokens(c);
}

} // namespace
