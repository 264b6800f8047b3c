// Random documents through import, baseline and untouched export come back byte for byte. The
// suite checks a bounded number; WENDROFT_RANDOM_DOCUMENTS and WENDROFT_RANDOM_SEED set how many
// and the first seed, so long runs can be split into shards.
#include "ExportTestSupport.h"
#include "RandomMarkdown.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>

namespace wendroft {
namespace {

using namespace test;

std::uint64_t setting(const char* name, std::uint64_t fallback)
{
    bool ok = false;
    const qulonglong value = qEnvironmentVariable(name).toULongLong(&ok);
    return ok ? value : fallback;
}

std::string escaped(const QString& text)
{
    QString out = text;
    out.replace(u'\\', QStringLiteral("\\\\"))
        .replace(u'\r', QStringLiteral("\\r"))
        .replace(u'\n', QStringLiteral("\\n"))
        .replace(u'\t', QStringLiteral("\\t"));
    return out.toStdString();
}

TEST(RandomRoundTrip, UntouchedRandomDocumentsExportByteForByte)
{
    const std::uint64_t count = setting("WENDROFT_RANDOM_DOCUMENTS", 10000);
    const std::uint64_t first = setting("WENDROFT_RANDOM_SEED", 1);
    // The shortest differing documents are the easiest to read.
    std::map<qsizetype, std::uint64_t> shortest;
    std::uint64_t differences = 0;
    for (std::uint64_t seed = first; seed < first + count; ++seed) {
        const QString markdown = RandomMarkdown(seed).document();
        if (untouchedRoundTrip(markdown) == markdown)
            continue;
        ++differences;
        shortest.emplace(markdown.size(), seed);
        if (shortest.size() > 5)
            shortest.erase(std::prev(shortest.end()));
    }
    for (const auto& [size, seed] : shortest) {
        const QString markdown = RandomMarkdown(seed).document();
        ADD_FAILURE() << "seed " << seed << "\ninput:    " << escaped(markdown)
                      << "\nexported: " << escaped(untouchedRoundTrip(markdown));
    }
    RecordProperty("documents", int(count));
    EXPECT_EQ(differences, 0u);
}

// The shortest documents that once came back different, each reduced to what it takes.
TEST(RandomRoundTrip, OnceDifferingDocumentsExportByteForByte)
{
    struct Case
    {
        const char* name;
        const char16_t* markdown;
    };
    const Case cases[] = {
        { "FenceInsideHtmlAboveAListAndALazyLine", u"<b>\n```\n\n-\n ]\n[^1]:" },
        { "ListClosedAtTheEndOverCrlfBlankLines", u"-\n * \u00fc\n\r\n\r" },
        { "DividerClosedAtTheEndOverCrlfBlankLines", u"-\n ---\n\r\n\r" },
        { "OpenFenceAfterAnEmptyItemOverCrlfBlankLines", u"+\n ```\n\r\n\r" },
        { "FootnoteBelowAListWhileADefinitionStandsAbove", u"[o]:\r\n1. *\n\r\n [^1]:" },
        { "FootnoteBelowAListWhileADefinitionStandsBelow", u"2)\n\r\n [^1]:\n[f]:h" },
        { "CarriageReturnInsideALine", u"\r-\n1. t\nk\n4)\n" },
        { "FootnoteAfterALoneCarriageReturn", u"x\n\r[^1]: a\n  - b\n\n  - c\n" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString markdown = QString::fromUtf16(c.markdown);
        EXPECT_EQ(escaped(untouchedRoundTrip(markdown)), escaped(markdown));
    }
}

} // namespace
} // namespace wendroft
