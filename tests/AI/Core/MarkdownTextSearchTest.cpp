/*
 * Checks the line search over Markdown text for literal and regular expression queries. A hit is a
 * line number counted from 1 together with the text of that line. Tests that expect hits mostly go
 * through hitsOf, which turns a failed search into a test failure; tests that expect an error or
 * pass a deadline call search directly. The deadline tests on the backtracking line really wait,
 * so each runs at least as long as its deadline.
 */
#include "AI/Core/MarkdownText.h"

#include "AI/Core/AITestSupport.h"

#include <QElapsedTimer>

namespace wendroft {
namespace {

using namespace Qt::StringLiterals;
using MarkdownText::QueryKind;
using MarkdownText::SearchHit;

// Returns the hits, or records a test failure and returns an empty list. A test that expects no
// hits therefore still fails if the search itself reports an error.
QList<SearchHit> hitsOf(QStringView query, QStringView text, QueryKind kind,
    Qt::CaseSensitivity caseSensitivity = Qt::CaseInsensitive, int limit = 50)
{
    const auto hits = MarkdownText::search(query, text, kind, caseSensitivity, limit);
    if (!hits) {
        ADD_FAILURE() << hits.error().message.toStdString();
        return {};
    }
    return *hits;
}

// A line on which "(a+)+$" backtracks for far longer than any deadline here.
QString catastrophicLine()
{
    // The final b keeps $ from matching after the run of a's, so the matcher tries ever more ways
    // to divide the run between the two plus signs.
    return QString(50000, u'a') + u'b';
}

TEST(MarkdownTextSearch, LiteralSearchGivesOneHitPerLineWithTheWholeLine)
{
    const QString longLine = u"cat "_s + QString(5000, u'x') + u" cat cat"_s;
    const QString text = u"intro\n"_s + longLine + u"\nCAT\n"_s;
    // The second line of the text holds three matches but gives one hit, and its 5012 characters
    // come back uncut.
    EXPECT_EQ(hitsOf(u"cat"_s, text, QueryKind::Literal),
        (QList<SearchHit> { { 2, longLine }, { 3, u"CAT"_s } }));
    EXPECT_EQ(hitsOf(u"cat"_s, text, QueryKind::Literal, Qt::CaseSensitive),
        (QList<SearchHit> { { 2, longLine } }));
    EXPECT_TRUE(hitsOf(u""_s, text, QueryKind::Literal).isEmpty());
}

TEST(MarkdownTextSearch, RegularExpressionMatchesEachLineOnItsOwn)
{
    const QString text = u"# One\nbody\n# Two\n"_s;
    EXPECT_EQ(hitsOf(u"^#"_s, text, QueryKind::RegularExpression),
        (QList<SearchHit> { { 1, u"# One"_s }, { 3, u"# Two"_s } }));
    EXPECT_EQ(hitsOf(u"ONE$"_s, text, QueryKind::RegularExpression),
        (QList<SearchHit> { { 1, u"# One"_s } }));
    EXPECT_TRUE(hitsOf(u"ONE$"_s, text, QueryKind::RegularExpression, Qt::CaseSensitive).isEmpty());
    // The empty line after the final line feed is a line too.
    EXPECT_EQ(
        hitsOf(u"^$"_s, text, QueryKind::RegularExpression), (QList<SearchHit> { { 4, u""_s } }));
}

TEST(MarkdownTextSearch, LimitIsTestedAfterEachHit)
{
    const QString text = u"a1\na2\na3\na4\na5"_s;
    for (const QueryKind kind : { QueryKind::Literal, QueryKind::RegularExpression }) {
        SCOPED_TRACE(int(kind));
        EXPECT_EQ(hitsOf(u"a"_s, text, kind, Qt::CaseInsensitive, 2),
            (QList<SearchHit> { { 1, u"a1"_s }, { 2, u"a2"_s } }));
        // The limit is compared only after a hit was added, so 0 still yields the first hit.
        EXPECT_EQ(hitsOf(u"a"_s, text, kind, Qt::CaseInsensitive, 0),
            (QList<SearchHit> { { 1, u"a1"_s } }));
    }
}

TEST(MarkdownTextSearch, InvalidPatternIsReported)
{
    const auto hits = MarkdownText::search(
        u"(unclosed"_s, u"text"_s, QueryKind::RegularExpression, Qt::CaseInsensitive, 50);
    ASSERT_FALSE(hits);
    EXPECT_EQ(hits.error().message, testing::golden(u"Core/messages/SearchInvalidPattern.txt"_s));
}

TEST(MarkdownTextSearch, CatastrophicPatternStopsAtTheDeadline)
{
    // Neither outer line ends in an a, so without the slow line the result would be an empty list
    // of hits and not an error.
    const QString text = u"first a line\n"_s + catastrophicLine() + u"\nlast a line"_s;
    QElapsedTimer clock;
    clock.start();
    const auto hits = MarkdownText::search(u"(a+)+$"_s, text, QueryKind::RegularExpression,
        Qt::CaseSensitive, 50, QDeadlineTimer(200));
    ASSERT_FALSE(hits);
    EXPECT_EQ(hits.error().message, testing::golden(u"Core/messages/SearchTooSlow.txt"_s));
    // The deadline ended it, not an earlier failure.
    EXPECT_GE(clock.elapsed(), 200);
}

TEST(MarkdownTextSearch, DefaultDeadlineIsTwoSeconds)
{
    QElapsedTimer clock;
    clock.start();
    const auto hits = MarkdownText::search(
        u"(a+)+$"_s, catastrophicLine(), QueryKind::RegularExpression, Qt::CaseSensitive, 50);
    ASSERT_FALSE(hits);
    EXPECT_EQ(hits.error().message, testing::golden(u"Core/messages/SearchTooSlow.txt"_s));
    EXPECT_GE(clock.elapsed(), 2000);
}

TEST(MarkdownTextSearch, OneDeadlineIsSharedAcrossTexts)
{
    const QString plain = u"nothing to see\n"_s + QString(2000, u'x') + u"\na match: aaa"_s;
    // A QDeadlineTimer holds a fixed point in time, so the searches that get it share one end, 200
    // ms from here.
    const QDeadlineTimer deadline(200);
    const auto search = [&deadline](const QString& text) {
        return MarkdownText::search(
            u"(a+)+$"_s, text, QueryKind::RegularExpression, Qt::CaseSensitive, 50, deadline);
    };
    ASSERT_TRUE(search(plain)); // before the deadline, the quick text is searched in full
    EXPECT_FALSE(search(catastrophicLine()));
    // The next text gets no fresh budget: the shared deadline has passed.
    const auto late = search(plain);
    ASSERT_FALSE(late);
    EXPECT_EQ(late.error().message, testing::golden(u"Core/messages/SearchTooSlow.txt"_s));
    // With a new default deadline the same text gives its hit, so the failure above came from the
    // spent time and not from the text.
    EXPECT_EQ(hitsOf(u"(a+)+$"_s, plain, QueryKind::RegularExpression),
        (QList<SearchHit> { { 3, u"a match: aaa"_s } }));
}

TEST(MarkdownTextSearch, LiteralSearchIgnoresTheDeadline)
{
    // This deadline has passed before the search starts. The 50000 a's sit on one line and so
    // count as one hit.
    const auto hits = MarkdownText::search(
        u"a"_s, catastrophicLine(), QueryKind::Literal, Qt::CaseSensitive, 50, QDeadlineTimer(0));
    ASSERT_TRUE(hits);
    EXPECT_EQ(hits->size(), 1);
}

} // namespace
} // namespace wendroft
