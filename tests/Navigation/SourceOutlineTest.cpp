#include "Navigation/SourceEditor.h"

#include <gtest/gtest.h>

#include <ostream>

namespace wendroft {

inline void PrintTo(const OutlineItem& item, std::ostream* os)
{
    *os << "{" << item.level << ", \"" << item.title.toStdString() << "\", " << item.location
        << "}";
}

namespace {

struct OutlineCase
{
    const char* name;
    const char16_t* markdown;
    QList<OutlineItem> expected;
};

const QList<OutlineCase> kOutlineCases = {
    { "HeadingsInOrder", u"# A\ntext\n## B\n",
        { { 1, QStringLiteral("A"), 0 }, { 2, QStringLiteral("B"), 9 } } },
    { "FrontMatterIsSkipped", u"---\ntitle: a\n---\n# Intro\n",
        { { 1, QStringLiteral("Intro"), 17 } } },
    { "DotsCloseFrontMatter", u"---\n# no\n...\n# Yes", { { 1, QStringLiteral("Yes"), 13 } } },
    { "UnclosedFrontMatterHidesEverything", u"---\ntitle: a\n# Intro\n", {} },
    { "DashesLaterAreNoFrontMatter", u"a\n---\n# B\n", { { 1, QStringLiteral("B"), 6 } } },
    { "HeadingInsideAFenceIsSkipped", u"```\n# A\n```\n## B\n",
        { { 2, QStringLiteral("B"), 12 } } },
    { "ShorterRunDoesNotCloseAFence", u"````\n```\n# A\n````\n# B",
        { { 1, QStringLiteral("B"), 18 } } },
    { "UnclosedFenceHidesTheRest", u"# A\n~~~\n# B\n", { { 1, QStringLiteral("A"), 0 } } },
    { "ClosingHashesAreDropped", u"### C ###", { { 3, QStringLiteral("C"), 0 } } },
    { "SetextHeadingsDoNotCount", u"Title\n=====\nSub\n---\n", {} },
    { "LoneHashIsAnEmptyHeading", u"#\n", { { 1, QString(), 0 } } },
    { "CarriageReturnsAreNoPartOfTitles", u"# A\r\n## B\r\n",
        { { 1, QStringLiteral("A"), 0 }, { 2, QStringLiteral("B"), 5 } } },
    { "LoneCarriageReturnsEndLines", u"# A\r## B\r\r# C",
        { { 1, QStringLiteral("A"), 0 }, { 2, QStringLiteral("B"), 4 },
            { 1, QStringLiteral("C"), 10 } } },
    { "ParagraphSeparatorsEndLines", u"text\u2029## B", { { 2, QStringLiteral("B"), 5 } } },
    { "NoHeadings", u"plain\ntext", {} },
    { "EmptyText", u"", {} },
};

TEST(SourceOutline, AtxHeadingsOutsideFrontMatterAndFencesAreListed)
{
    for (const OutlineCase& c : kOutlineCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SourceEditor::outline(QString::fromUtf16(c.markdown)), c.expected);
    }
}

} // namespace
} // namespace wendroft
