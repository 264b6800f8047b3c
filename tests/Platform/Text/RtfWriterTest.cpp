/*
 * Writes five styled runs as RTF and looks for the expected fragments in the bytes, then counts
 * braces to see that each group closes.
 */
#include "Platform/Text/RtfWriter.h"

#include <gtest/gtest.h>

namespace wendroft {
namespace {

RtfRun run(const QString& text, const QString& family, double size)
{
    RtfRun result;
    result.text = text;
    result.fontFamily = family;
    result.pointSize = size;
    return result;
}

TEST(RtfWriter, WritesFontsStylesLinksAndEscapes)
{
    RtfRun plain = run(QStringLiteral("Plain {x} \\ é 😀\n"), QStringLiteral("Sans"), 14);
    RtfRun bold = run(QStringLiteral("bold"), QStringLiteral("Sans"), 13);
    bold.bold = true;
    RtfRun code = run(QStringLiteral("code"), QStringLiteral("Mono"), 13);
    code.italic = code.underline = code.strikethrough = true;
    RtfRun raised = run(QStringLiteral("2"), QStringLiteral("Sans"), 10);
    raised.baselineOffset = 3;
    RtfRun link = run(QStringLiteral("site"), QStringLiteral("Sans"), 13);
    // The quote must come out as %22, or it would end the quoted HYPERLINK argument early.
    link.link = QStringLiteral("https://example.org/a\"b");
    const QByteArray rtf = writeRtf({ plain, bold, code, raised, link });

    EXPECT_TRUE(rtf.startsWith("{\\rtf1\\ansi"));
    EXPECT_TRUE(rtf.endsWith("}"));
    EXPECT_TRUE(rtf.contains("{\\fonttbl{\\f0\\fnil Sans;}{\\f1\\fnil Mono;}}"));
    EXPECT_TRUE(rtf.contains("{\\f0\\fs28 Plain \\{x\\} \\\\ \\u233?"));
    // U+1F600 is the pair 55357 and 56832; less 65536 each, that gives -10179 and -8704.
    EXPECT_TRUE(rtf.contains("\\u-10179?\\u-8704?\\par")); // a surrogate pair, each half signed
    EXPECT_TRUE(rtf.contains("{\\f0\\fs26\\b bold}"));
    EXPECT_TRUE(rtf.contains("{\\f1\\fs26\\i\\ul\\strike code}"));
    EXPECT_TRUE(rtf.contains("{\\f0\\fs20\\up6 2}"));
    EXPECT_TRUE(rtf.contains("{\\field{\\*\\fldinst{HYPERLINK "
                             "\"https://example.org/a%22b\"}}{\\fldrslt {\\f0\\fs26 site}}}"));
    int depth = 0;
    // A backslash skips the character after it, so the escaped braces of {x} do not count as
    // groups.
    for (qsizetype i = 0; i < rtf.size(); ++i) {
        if (rtf[i] == '\\')
            ++i;
        else if (rtf[i] == '{')
            ++depth;
        else if (rtf[i] == '}')
            --depth;
        ASSERT_GE(depth, 0) << "at " << i;
    }
    EXPECT_EQ(depth, 0);
}

} // namespace
} // namespace wendroft
