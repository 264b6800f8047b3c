/*
 * Runs three InlineMath functions over short literals. The scan test passes one line at a time
 * through the formulas helper, which turns the byte spans it gets back into strings to compare
 * with a table. The other two tests call sources and isDelimiterRow directly, so each case stands
 * alone.
 */
#include "Markdown/InlineMath.h"

#include <gtest/gtest.h>

namespace wendroft {

using namespace Qt::StringLiterals;

namespace {

// Spans are offsets into the UTF-8 bytes, dollars included, so the slice is cut before decoding.
// In the Multibyte case "é" takes bytes 0 and 1, and the formula runs from 3 to 7; those offsets
// would miss it in the QString.
QStringList formulas(const char* line)
{
    const QByteArray bytes(line);
    QStringList result;
    for (const InlineMath::ByteSpan span : InlineMath::scan(bytes))
        result << QString::fromUtf8(bytes.sliced(span.begin, span.end - span.begin));
    return result;
}

} // namespace

TEST(InlineMath, ScanFindsFormulasAndSkipsPricesCodeAndEscapes)
{
    struct Case
    {
        const char* name;
        const char* line;
        QStringList expected;
    };
    // An empty expected list means that every dollar in the line stays plain text.
    const Case cases[] = {
        { "Single", "$x$", { u"$x$"_s } },
        { "SpaceAfterOpener", "$ x$", {} },
        { "SpaceBeforeCloser", "$x $", {} },
        { "DigitAfterCloser", "$x$2", {} },
        { "Prices", "$5 and $6", {} },
        { "PriceThenFormula", "cost $5, area $x^2$", { u"$x^2$"_s } },
        { "DisplayDelimiters", "$$x$$", {} },
        { "InsideCodeSpan", "`$x$`", {} },
        { "EscapedOpener", "\\$x$", {} },
        { "EscapedDollarInside", "$a\\$b$", { u"$a\\$b$"_s } },
        { "LongerCodeSpan", "``a ` $x$`` $y$", { u"$y$"_s } },
        { "UnclosedCodeSpan", "`a $x$", { u"$x$"_s } },
        { "TwoFormulas", "$a*b$ and $c*d$", { u"$a*b$"_s, u"$c*d$"_s } },
        { "LoneDollarAtEnd", "a $", {} },
        { "Multibyte", "é $\xCE\xB1$", { u"$α$"_s } },
        { "LinkTextAndAddress", "[$http service](https://x.org/service/$http)", {} },
        { "FormulaAfterALink", "[a](u) $x$", { u"$x$"_s } },
        { "ImageAddress", "![$a](p/$b.png) $y$", { u"$y$"_s } },
        { "NestedBracketsInLinkText", "[a [$b] c](u/$d) $y$", { u"$y$"_s } },
        { "ReferenceLink", "[$a][x$] $y$", { u"$y$"_s } },
        { "Autolink", "<https://x.org/$a/$b> $y$", { u"$y$"_s } },
        { "BracketsWithoutALink", "[$a$, $b$]", { u"$a$"_s, u"$b$"_s } },
        { "UnclosedLinkAddress", "[a]($x$", { u"$x$"_s } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(formulas(c.line), c.expected);
    }
}

TEST(InlineMath, SourcesOfAWholeText)
{
    // Unlike scan, sources takes several paragraphs at once and drops the dollars, keeping text
    // order.
    EXPECT_EQ(InlineMath::sources(u"a $x$\n\n$y$ b"_s), (QStringList { u"x"_s, u"y"_s }));
    EXPECT_EQ(InlineMath::sources(u"no dollars"_s), QStringList());
}

TEST(InlineMath, DelimiterRowMatchesTableSeparators)
{
    // Outer pipes are optional. Four leading spaces pass before a dash here, while the refused
    // list below has four before a pipe.
    for (const QString& row :
        { u"|---|:-:|"_s, u"--- | ---"_s, u"   | :--- |"_s, u"|\t-\t|"_s, u"|-|"_s, u"-|-"_s,
            u"  :-: | -: |  "_s, u"|---|\r"_s, u"    ---|---"_s, u"|\v---|\f"_s })
        EXPECT_TRUE(InlineMath::isDelimiterRow(row)) << row.toStdString();
    // Four spaces before the pipe, a cell without a dash, words, a dash inside a cell, two
    // pipes in a row, no pipe (a thematic break or an underline).
    for (const QString& row : { u"    |---|"_s, u"| a | b |"_s, u"text"_s, u"|:-:|-x-|"_s,
             u"| :: |"_s, u""_s, u"| - - |"_s, u"|---||---|"_s, u"---"_s, u"|\u00a0---|"_s })
        EXPECT_FALSE(InlineMath::isDelimiterRow(row)) << row.toStdString();
}

} // namespace wendroft
