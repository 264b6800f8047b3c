#include "AI/Tools/ToolSupport.h"

#include "AI/Core/AITestSupport.h"

namespace wendroft {
namespace {

using namespace Qt::StringLiterals;

QString linesText(const QString& prefix, int from, int to)
{
    QString text;
    for (int n = from; n <= to; ++n)
        text += prefix + QString::number(n) + u'\n';
    return text;
}

TEST(ToolSupport, DisplayNameIsTheFileNameOrTheCurrentDocument)
{
    testing::useEnglish();
    EXPECT_EQ(ToolSupport::displayName(std::nullopt), u"current document"_s);
    EXPECT_EQ(ToolSupport::displayName(u""_s), u"current document"_s);
    EXPECT_EQ(ToolSupport::displayName(u"notes/drafts/plan.md"_s), u"plan.md"_s);
    EXPECT_EQ(ToolSupport::displayName(u"plan.md"_s), u"plan.md"_s);
    EXPECT_EQ(ToolSupport::displayName(u"notes/drafts/"_s), u"drafts"_s);
    EXPECT_EQ(ToolSupport::displayName(u"/home/me/Untitled 2"_s), u"Untitled 2"_s);
}

TEST(ToolSupport, FeedbackMatchesItsGoldenTexts)
{
    struct Case
    {
        const char* golden;
        QString old;
        QString newText;
        QString path;
        std::optional<LineRange> focus;
        QString message;
        QString detail;
    };
    QString focusedNew = linesText(u"line "_s, 1, 100);
    focusedNew.replace(u"line 10\nline 11\nline 12\n"_s, u"ten\neleven\ntwelve\n"_s);
    const Case cases[] = {
        { "Tools/messages/FeedbackFocused.txt", linesText(u"line "_s, 1, 100), focusedNew,
            u"notes/doc.md"_s, LineRange { 10, 12 }, u"Replaced lines 10–12"_s, u"+3 −3"_s },
        { "Tools/messages/FeedbackSnippetTruncated.txt", linesText(u"line "_s, 1, 200),
            linesText(u"new "_s, 1, 100) + linesText(u"line "_s, 101, 200), u"a.md"_s,
            LineRange { 1, 100 }, u"Rewrote the start"_s, u"+100 −100"_s },
        { "Tools/messages/FeedbackFocusBeyondEnd.txt", linesText(u"line "_s, 1, 160),
            linesText(u"line "_s, 1, 149), u"a.md"_s, LineRange { 150, 150 },
            u"Deleted lines 150–160"_s, u"+0 −11"_s },
        { "Tools/messages/FeedbackOpensFence.txt", u"# A\n\ntext\n"_s, u"# A\n\n```js\ntext\n"_s,
            u"a.md"_s, std::nullopt, u"Inserted a fence"_s, u"+1 −0"_s },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.golden);
        const ToolResult result = ToolSupport::feedback(
            c.old, AgentWriteReceipt { c.path, false, c.newText }, c.focus, c.message);
        EXPECT_EQ(result.text, testing::golden(QString::fromUtf8(c.golden)));
        EXPECT_EQ(result.detail, c.detail);
        EXPECT_FALSE(result.isError || result.isDeclined);
        EXPECT_EQ(result.reason, std::nullopt);
        // The card opens the focus's lower bound as given, even beyond the end.
        EXPECT_EQ(result.target,
            (OpenTarget { c.path, c.focus ? std::optional(c.focus->lower) : std::nullopt }));
        ASSERT_TRUE(result.diff);
        EXPECT_GT(result.diff->added + result.diff->removed, 0);
    }
}

TEST(ToolSupport, FenceOpenBeforeTheEditGivesNoWarning)
{
    const ToolResult result = ToolSupport::feedback(u"```\ncode\n"_s,
        AgentWriteReceipt { u"a.md"_s, false, u"```\ncode\nmore\n"_s }, LineRange { 3, 3 },
        u"Inserted a line"_s);
    EXPECT_FALSE(result.text.contains(u"Warning"_s));
}

TEST(ToolSupport, UnchangedLinesGiveAnEmptyDiff)
{
    const ToolResult result = ToolSupport::feedback(
        u"same\n"_s, AgentWriteReceipt { u"a.md"_s, false, u"same"_s }, std::nullopt, u"Wrote"_s);
    EXPECT_EQ(result.detail, u"+0 −0"_s);
    EXPECT_EQ(result.diff, DiffPreview {});
    EXPECT_EQ(result.text, u"OK: Wrote in a.md.\nThe document now has 1 lines."_s);
}

TEST(ToolSupport, EmptyNewTextHasNoLinesPart)
{
    const ToolResult result = ToolSupport::feedback(u"gone\n"_s,
        AgentWriteReceipt { u"a.md"_s, false, u""_s }, LineRange { 1, 1 }, u"Cleared"_s);
    EXPECT_EQ(result.text, u"OK: Cleared in a.md.\nThe document now has 0 lines."_s);
    EXPECT_EQ(result.target, (OpenTarget { u"a.md"_s, 1 }));
}

} // namespace
} // namespace wendroft
