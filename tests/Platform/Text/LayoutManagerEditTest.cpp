/*
 * Checks how a layout manager keeps paragraphs, line heights and damage in step with a text
 * storage, and how little it lays out to do so. Tests on the shared fixture set a text, often
 * settle it with ensureLayout, change it, then compare layout counts, signals or line rectangles.
 * Estimated heights have to be read before ensureLayout replaces them. The paragraph index tests
 * build their own storage, container and manager, and hold indexed ranges against those the text
 * itself gives, after listed and random edits and while a long text is indexed in slices.
 */
#include "LayoutFixture.h"

#include <QRandomGenerator>
#include <QSignalSpy>

namespace wendroft {

using LayoutManagerEditTest = LayoutFixture;

namespace {

QString paragraphs(int count)
{
    QString text;
    for (int i = 0; i < count; ++i)
        text += QStringLiteral("Paragraph %1 with a few words in it.\n").arg(i);
    return text;
}

// Paragraphs of wide words that wrap to between one and several lines: estimates miss them.
QString wideParagraphs(int count)
{
    QString text;
    // As 7 and 40 share no factor, 40 paragraphs in a row take every word count from 1 to 40 once:
    // i = 0 gives 1, i = 5 gives 36 and i = 6 gives 3.
    for (int i = 0; i < count; ++i)
        text += QStringLiteral("WIDE ").repeated(1 + (i * 7) % 40) + QStringLiteral("\n");
    return text;
}

// Answers paragraph lookups from its paragraph index, as a subclass does.
class IndexedLayoutManager : public LayoutManager
{
public:
    using LayoutManager::indexedParagraphRange;
};

} // namespace

TEST_F(LayoutManagerEditTest, IdleRefinementMakesEveryHeightExactAndKeepsTheVisibleTopStill)
{
    setText(wideParagraphs(1200), attributes(testFont(16)));
    // The rectangle starts halfway down the estimated document, so that estimated paragraphs lie
    // on both sides of it.
    QRectF visible(0, manager.documentHeight() / 2, 400, 300);
    const TextRange shown = manager.glyphRangeForBoundingRect(visible); // as a redraw would
    const int anchor = shown.location;
    // How far the first shown line lies from the top of the rectangle; refinement must leave this
    // distance as it is.
    const qreal offset = manager.lineFragmentRect(anchor).top() - visible.top();
    const auto laidOut = [&](int index) {
        // With Avoided the query returns a null rectangle for a paragraph that is only estimated,
        // so the probe does not lay out what it asks about.
        return !manager.lineFragmentRect(index, nullptr, LayoutManager::AdditionalLayout::Avoided)
                    .isNull();
    };
    // The nearest paragraphs still estimated below and above what is shown.
    int below = storage.text().paragraphRange({ shown.end() - 1, 0 }).end();
    while (laidOut(below))
        below = storage.text().paragraphRange({ below, 0 }).end();
    // One before the start of a paragraph is the last character of the paragraph above it.
    const int above = storage.text().paragraphRange({ anchor, 0 }).location - 1;
    ASSERT_TRUE(manager.hasEstimatedHeights());
    ASSERT_FALSE(laidOut(above));

    // Without budget a slice lays out one paragraph; the first two are the nearest estimated
    // ones, below and above.
    const quint64 before = manager.layoutCount();
    LayoutManager::Refinement slice
        = manager.refineEstimatedHeights(visible, std::chrono::nanoseconds(0));
    qreal shifted = slice.shift;
    // Heights above the rectangle may have changed, so it moves by the returned shift before the
    // next slice gets it. Left where it was, it would show other lines and the next slice would
    // work around the wrong place.
    visible.translate(0, slice.shift);
    EXPECT_EQ(manager.layoutCount(), before + 1);
    EXPECT_TRUE(slice.remaining);
    // Unequal means that exactly one of the two is laid out; which side goes first is left open.
    EXPECT_NE(laidOut(below), laidOut(above));
    slice = manager.refineEstimatedHeights(visible, std::chrono::nanoseconds(0));
    shifted += slice.shift;
    visible.translate(0, slice.shift);
    EXPECT_TRUE(laidOut(below));
    EXPECT_TRUE(laidOut(above));
    EXPECT_NE(shifted, 0) << "the paragraph above had an estimated height";

    // The cap ends the loop if refinement never finishes, so that the check after it fails instead
    // of the test hanging.
    for (int slices = 0; slice.remaining && slices < 100000; ++slices) {
        slice = manager.refineEstimatedHeights(visible, std::chrono::milliseconds(2));
        visible.translate(0, slice.shift);
        shifted += slice.shift;
    }
    EXPECT_FALSE(manager.hasEstimatedHeights());
    EXPECT_GT(std::abs(shifted), 100) << "the estimates above were far off";
    EXPECT_NEAR(manager.lineFragmentRect(anchor).top() - visible.top(), offset, 1e-6);

    // The same text laid out in full by another manager.
    TextContainer otherContainer(container.size());
    LayoutManager other;
    other.setTextContainer(&otherContainer);
    other.setTextStorage(&storage);
    other.ensureLayout(TextRange { 0, storage.length() });
    EXPECT_DOUBLE_EQ(manager.documentHeight(), other.documentHeight());
    for (int start = 0; start < storage.length();
         start = storage.text().paragraphRange({ start, 0 }).end()) {
        // The refined side is read with Avoided: a paragraph left estimated gives a null rectangle
        // and fails here, rather than being laid out by the comparison itself.
        ASSERT_EQ(
            manager.lineFragmentRect(start, nullptr, LayoutManager::AdditionalLayout::Avoided),
            other.lineFragmentRect(start))
            << "at " << start;
    }
}

TEST_F(LayoutManagerEditTest, KeystrokeLaysOutOnlyItsParagraph)
{
    setText(paragraphs(200), attributes(testFont(16)));
    // Everything is laid out first, so that the counts below hold only what the edits cause.
    manager.ensureLayout(TextRange { 0, storage.length() });
    struct Case
    {
        const char* name;
        std::function<void()> edit;
        quint64 layouts;
    };
    const int middle = storage.string().indexOf(QStringLiteral("Paragraph 100")) + 5;
    // The cases share one text and depend on their order: Insert adds the x that Delete removes,
    // and SplitParagraph adds the line feed that JoinParagraphs removes. A split leaves two
    // changed paragraphs to lay out, a join only one.
    const Case cases[] = {
        { "Insert",
            [&] {
                storage.replaceCharacters({ middle, 0 }, QStringLiteral("x"));
            },
            1 },
        { "Delete",
            [&] {
                storage.deleteCharacters({ middle, 1 });
            },
            1 },
        { "SplitParagraph",
            [&] {
                storage.replaceCharacters({ middle, 0 }, QStringLiteral("\n"));
            },
            2 },
        { "JoinParagraphs",
            [&] {
                storage.deleteCharacters({ middle, 1 });
            },
            1 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const quint64 before = manager.layoutCount();
        c.edit();
        // Asking for the whole text adds nothing where the layout still holds, so the difference
        // counts the paragraphs the edit made stale, wherever they lie.
        manager.ensureLayout(TextRange { 0, storage.length() });
        EXPECT_EQ(manager.layoutCount() - before, c.layouts);
    }
}

TEST_F(LayoutManagerEditTest, ColourChangeRedrawsWithoutLayout)
{
    setText(paragraphs(3), attributes(testFont(16)));
    manager.ensureLayout(TextRange { 0, storage.length() });
    // The first paragraph takes 36 characters with its line feed, so index 40 is the fifth
    // character of the second.
    const QRectF second = manager.lineFragmentRect(40);
    // The spy starts after the first layout, so that damage from it cannot be counted.
    QSignalSpy damage(&manager, &LayoutManager::displayInvalidated);
    const quint64 before = manager.layoutCount();

    storage.addAttribute(kForegroundColorAttribute, QColor(Qt::red), { 40, 5 });
    manager.ensureLayout(TextRange { 0, storage.length() });
    EXPECT_EQ(manager.layoutCount(), before);
    ASSERT_EQ(damage.count(), 1);
    // The damage is the whole line across the 400 wide container, though just five characters
    // changed colour.
    EXPECT_EQ(damage.first().first().toRectF(), QRectF(0, second.top(), 400, second.height()));

    // A font changes the measures of the characters, so this time the second paragraph does need a
    // new layout.
    storage.addAttribute(kFontAttribute, testFont(20), { 40, 5 });
    manager.ensureLayout(TextRange { 0, storage.length() });
    EXPECT_EQ(manager.layoutCount(), before + 1);
}

TEST_F(LayoutManagerEditTest, QueriesLayOutOnlyWhatTheyReach)
{
    setText(paragraphs(5000), attributes(testFont(16)));
    const qreal estimate = manager.documentHeight();
    EXPECT_GT(estimate, 5000 * 18);

    const int deep = storage.string().indexOf(QStringLiteral("Paragraph 4000"));
    const QRectF rect = manager.lineFragmentRect(deep);
    // This count covers everything since the manager was made: setting the text and asking for the
    // height laid out nothing, and the paragraphs above the deep one are placed by their
    // estimates.
    EXPECT_EQ(manager.layoutCount(), 1u);
    EXPECT_GT(rect.top(), 0);
    EXPECT_TRUE(
        manager.lineFragmentRect(0, nullptr, LayoutManager::AdditionalLayout::Avoided).isNull());

    const TextRange visible = manager.glyphRangeForBoundingRect(QRectF(0, 0, 400, 300));
    EXPECT_EQ(visible.location, 0);
    // At more than 18 a line, a height of 300 takes about 17 paragraphs. The bound leaves some
    // room and includes the one laid out before.
    EXPECT_LT(manager.layoutCount(), 30u);
    // The rectangle was taken before the paragraphs at the top were laid out, so its centre finds
    // the same line only if their real heights come close to the estimates.
    EXPECT_EQ(manager.glyphIndexForPoint(QPointF(1, rect.center().y())), deep);
}

// Short lines cannot wrap, so an estimate that counts line separators is exact for them.
TEST_F(LayoutManagerEditTest, EstimateCountsTheLinesSeparatorsStart)
{
    const QString separator(QChar(QChar::LineSeparator));
    // Separators stand between letters, next to each other, before the line feed and in several
    // paragraphs. EmptyLines has two of them before its line feed, which makes three lines without
    // a letter.
    const struct
    {
        const char* name;
        QString text;
    } cases[] = {
        { "NoSeparator", QStringLiteral("one line\n") },
        { "TwoSeparators",
            QStringLiteral("a") + separator + QStringLiteral("b") + separator
                + QStringLiteral("c\n") },
        { "EmptyLines", separator + separator + QStringLiteral("\n") },
        { "TrailingSeparator", QStringLiteral("end") + separator + QStringLiteral("\n") },
        { "SeveralParagraphs",
            QStringLiteral("x") + separator + QStringLiteral("y\nz\nw") + separator
                + QStringLiteral("v") },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new text for the manager, so that no height laid out before serves as an estimate.
        manager.setTextStorage(nullptr);
        setText(c.text, attributes(testFont(16)));
        manager.setTextStorage(&storage);
        // Read before ensureLayout, this height comes from estimates; afterwards the same call
        // gives the laid out height.
        const qreal estimate = manager.documentHeight();
        manager.ensureLayout(TextRange { 0, storage.length() });
        EXPECT_DOUBLE_EQ(estimate, manager.documentHeight());
    }
}

// Paragraphs whose first runs share one attribute map are estimated from it once; a paragraph
// with a map of its own, even an equal one, is read afresh.
TEST_F(LayoutManagerEditTest, EstimateReadsEachParagraphsOwnStyle)
{
    const Attributes spaced = attributes(testFont(16), makeStyle([](ParagraphStyle& style) {
        style.paragraphSpacingBefore = 10;
        style.paragraphSpacing = 6;
    }));
    const Attributes large = attributes(testFont(24), makeStyle([](ParagraphStyle& style) {
        style.lineSpacing = 4;
        style.minimumLineHeight = 40;
    }));
    // Built anew and given the same style value, this map equals spaced without being the same
    // map.
    Attributes equalToSpaced = attributes(testFont(16));
    equalToSpaced.insert(kParagraphStyleAttribute, spaced.value(kParagraphStyleAttribute));
    // The lists name the map of each paragraph in turn. OtherBetweenShared goes back to its first
    // map after one with other spacing and line height, so an estimate carried over from the wrong
    // map would change the total.
    const struct
    {
        const char* name;
        QList<const Attributes*> paragraphs;
    } cases[] = {
        { "SharedThenOther", { &spaced, &spaced, &large } },
        { "OtherBetweenShared", { &spaced, &large, &spaced } },
        { "EqualButNotShared", { &large, &equalToSpaced, &spaced, &large } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AttributedString text;
        for (const Attributes* paragraph : c.paragraphs)
            text.append(AttributedString(QStringLiteral("short line\n"), *paragraph));
        manager.setTextStorage(nullptr);
        storage.setAttributedString(text);
        manager.setTextStorage(&storage);
        const qreal estimate = manager.documentHeight();
        manager.ensureLayout(TextRange { 0, storage.length() });
        EXPECT_DOUBLE_EQ(estimate, manager.documentHeight());
    }
}

TEST_F(LayoutManagerEditTest, HeightChangeDamagesEverythingBelow)
{
    setText(paragraphs(10), attributes(testFont(16)));
    manager.ensureLayout(TextRange { 0, storage.length() });
    const qreal top = manager.lineFragmentRect(40).top();
    QSignalSpy damage(&manager, &LayoutManager::displayInvalidated);
    QSignalSpy height(&manager, &LayoutManager::usedRectChanged);

    // Thirty times five characters make 150 more, too many for one 400 wide line, so the second
    // paragraph grows and those below it move down.
    storage.replaceCharacters({ 40, 0 }, QString(QStringLiteral("long ")).repeated(30));
    manager.ensureLayout(TextRange { 0, storage.length() });
    ASSERT_GE(damage.count(), 2);
    // The last damage starts at the edited line and reaches at least to the new end of the
    // document, because the lines below have moved though their text is the same.
    const QRectF last = damage.last().first().toRectF();
    EXPECT_DOUBLE_EQ(last.top(), top);
    EXPECT_GE(last.bottom(), manager.documentHeight());
    EXPECT_GE(height.count(), 1);
}

TEST_F(LayoutManagerEditTest, NarrowerContainerWrapsAgain)
{
    setText(QString(QStringLiteral("word ")).repeated(20) + QStringLiteral("\n"),
        attributes(testFont(16)));
    const qreal wide = manager.lineFragmentRect(0).height();
    TextRange firstLine;
    manager.lineFragmentRect(0, &firstLine);
    // No ensureLayout follows the resize: the next query has to wrap the text for the new width by
    // itself. The wide line's height and range are read before this, since they cannot be had
    // afterwards.
    container.setSize(QSizeF(100, TextContainer::kUnlimited));
    TextRange narrowLine;
    EXPECT_DOUBLE_EQ(manager.lineFragmentRect(0, &narrowLine).width(), 100);
    EXPECT_LT(narrowLine.length, firstLine.length);
    EXPECT_GT(manager.documentHeight(), 2 * wide);
}

// Random edits (line feeds, CR, CRLF, paragraph separators) keep the layout's paragraphs equal
// to the text's, and its lines tile the text.
TEST_F(LayoutManagerEditTest, RandomEditsKeepParagraphsInStep)
{
    setText(paragraphs(6), attributes(testFont(12)));
    // A fixed seed gives the same edits in each run, so a failing step can be repeated.
    QRandomGenerator random(7);
    const QString pieces[] = { QStringLiteral("a"), QStringLiteral("\n"), QStringLiteral("\r"),
        QStringLiteral("\r\n"), QString(QChar(0x2029)), QStringLiteral("xy z"), QString() };
    for (int step = 0; step < 300; ++step) {
        const int length = storage.length();
        const int at = int(random.bounded(length + 1));
        // Removes up to four characters but never past the end: with 10 characters and at = 8,
        // min(4, 2) + 1 is 3, and bounded(3) gives 0 to 2.
        const int removed = int(random.bounded(std::min(4, length - at) + 1));
        storage.replaceCharacters({ at, removed }, pieces[random.bounded(int(std::size(pieces)))]);
        // Checking only every tenth step puts several edits between one walk over the lines and
        // the next.
        if (step % 10 != 0)
            continue;
        SCOPED_TRACE(step);
        int index = 0;
        while (index < storage.length()) {
            const TextRange paragraph = storage.text().paragraphRange({ index, 0 });
            // Starts where the text itself says the paragraph does. Each fragment must begin where
            // the one before ended, so a gap or an overlap fails, and the last must end with the
            // paragraph.
            int covered = paragraph.location;
            manager.enumerateLineFragments(
                paragraph, [&](const LayoutManager::LineFragment& f, bool&) {
                    EXPECT_EQ(f.glyphRange.location, covered);
                    covered = f.glyphRange.end();
                });
            ASSERT_EQ(covered, paragraph.end());
            index = paragraph.end();
        }
    }
}

TEST(LayoutManagerParagraphIndex, AnswersAsTheTextDoesAfterEditsThatSplitAndJoinParagraphs)
{
    TextStorage storage;
    TextContainer container { QSizeF(400, TextContainer::kUnlimited) };
    IndexedLayoutManager manager;
    manager.setTextContainer(&container);
    manager.setTextStorage(&storage);
    storage.setAttributedString(AttributedString(
        QStringLiteral("one\ntwo words\nthree"), { { kFontAttribute, testFont(12) } }));
    const auto expectIndexMatchesText = [&] {
        // The loop includes the position after the last character, where typing at the end goes
        // in.
        for (int at = 0; at <= storage.length(); ++at) {
            const std::optional<TextRange> indexed = manager.indexedParagraphRange(at);
            // Stops before an empty optional is dereferenced. In a lambda this returns from the
            // lambda alone, so callers wrap the call in ASSERT_NO_FATAL_FAILURE to end the test as
            // well.
            ASSERT_TRUE(indexed.has_value()) << "at " << at;
            EXPECT_EQ(*indexed, storage.text().paragraphRange({ at, 0 })) << "at " << at;
        }
    };
    // The edits build on one another, so their positions hold only in this order. The carriage
    // return goes in at 2, which puts the line feed that completes it at 3; the ten characters
    // replaced from 1 later take in that pair, another line feed and the paragraph separator.
    const struct
    {
        const char* name;
        TextRange range;
        QString text;
    } edits[] = {
        { "a line feed splits a paragraph", { 6, 0 }, QStringLiteral("\n") },
        { "deleting it joins them again", { 6, 1 }, QString() },
        { "a lone carriage return ends a paragraph", { 2, 0 }, QStringLiteral("\r") },
        { "a line feed after it makes one terminator", { 3, 0 }, QStringLiteral("\n") },
        { "a paragraph separator ends a paragraph", { 8, 0 }, QString(QChar(0x2029)) },
        { "a line separator does not", { 12, 0 }, QString(QChar(0x2028)) },
        { "typing at the very end", { -1, 0 }, QStringLiteral("!") },
        { "a terminator at the end", { -1, 0 }, QStringLiteral("\n") },
        { "terminators replaced across paragraphs", { 1, 10 }, QStringLiteral("x\ny") },
        { "the final terminator deleted", { -2, 1 }, QString() },
    };
    for (const auto& edit : edits) {
        SCOPED_TRACE(edit.name);
        const int end = storage.length();
        // A negative location counts back from the end: -1 is the end itself and -2 the last
        // character. The last edit finds 18 characters, so -2 gives 18 + 1 - 2 = 17.
        const TextRange range = edit.range.location < 0
            ? TextRange { end + 1 + edit.range.location, edit.range.length }
            : edit.range;
        storage.replaceCharacters(range, edit.text);
        ASSERT_NO_FATAL_FAILURE(expectIndexMatchesText());
    }

    // Inside a batch the index has not seen the edit yet: it gives no answer.
    storage.beginEditing();
    storage.replaceCharacters({ 0, 0 }, QStringLiteral("\n"));
    EXPECT_FALSE(manager.indexedParagraphRange(0).has_value());
    // Closing the batch lets the manager take in the line feed, and the index answers again.
    storage.endEditing();
    ASSERT_NO_FATAL_FAILURE(expectIndexMatchesText());

    QRandomGenerator random(11);
    const QString pieces[] = { QStringLiteral("a"), QStringLiteral("\n"), QStringLiteral("\r"),
        QStringLiteral("\r\n"), QString(QChar(0x2029)), QString(QChar(0x2028)), QString() };
    for (int step = 0; step < 200; ++step) {
        const int length = storage.length();
        const int at = int(random.bounded(length + 1));
        const int removed = int(random.bounded(std::min(4, length - at) + 1));
        storage.replaceCharacters({ at, removed }, pieces[random.bounded(int(std::size(pieces)))]);
        // A text emptied by the removals gets one letter back, so the check below does not run on
        // an empty text.
        if (storage.length() == 0)
            storage.replaceCharacters({ 0, 0 }, QStringLiteral("a"));
        SCOPED_TRACE(step);
        ASSERT_NO_FATAL_FAILURE(expectIndexMatchesText());
    }
}

} // namespace wendroft

namespace wendroft {

// A text too long to cut into paragraphs at once is indexed a slice at a time; lookups that
// reach past the slices index that far first, so every answer is the one a whole index gives.
TEST(LayoutManagerParagraphIndex, LongTextIndexedInSlicesAnswersAsAWholeIndex)
{
    const Attributes font { { kFontAttribute, testFont(12) } };
    TextStorage storage;
    TextContainer container { QSizeF(400, TextContainer::kUnlimited) };
    IndexedLayoutManager manager;
    manager.setTextContainer(&container);
    manager.setTextStorage(&storage);
    storage.setAttributedString(AttributedString(paragraphs(40000), font));
    const int length = storage.length();
    // The 40000 paragraphs come to 1588890 characters. The guard keeps the text long enough to be
    // indexed in slices, without which the missing answer expected below would not come about.
    ASSERT_GT(length, 1'200'000);
    EXPECT_TRUE(manager.indexedParagraphRange(10).has_value());
    EXPECT_FALSE(manager.indexedParagraphRange(length - 10).has_value())
        << "the end is not indexed while the text opens";

    // Another manager indexes it whole at once: its last glyph's line reaches the end.
    TextContainer wholeContainer(container.size());
    LayoutManager whole;
    whole.setTextContainer(&wholeContainer);
    whole.setTextStorage(&storage);
    whole.lineFragmentRect(length - 1);
    // The first position makes the index reach three quarters of the way, the second falls inside
    // what is indexed by then, and the third needs the rest.
    for (const int at : { length * 3 / 4, length / 2 + 7, length - 1 }) {
        TextRange line;
        TextRange wholeLine;
        const QRectF rect = manager.lineFragmentRect(at, &line);
        EXPECT_EQ(rect, whole.lineFragmentRect(at, &wholeLine)) << "at " << at;
        EXPECT_EQ(line, wholeLine) << "at " << at;
    }

    // No answer passes here, since a position may not be indexed yet; only a wrong one fails. That
    // is why the places that need a full index ask for has_value themselves.
    const auto expectIndexMatchesText = [&](int at) {
        const std::optional<TextRange> indexed = manager.indexedParagraphRange(at);
        if (indexed) {
            EXPECT_EQ(*indexed, storage.text().paragraphRange({ at, 0 })) << "at " << at;
        }
    };

    // Idle slices index the rest; then every paragraph is found from the index.
    storage.setAttributedString(AttributedString(paragraphs(40000), font));
    const QRectF visible(0, 0, 400, 300);
    for (int slices = 0; slices < 10000 && !manager.indexedParagraphRange(length - 1); ++slices)
        manager.refineEstimatedHeights(visible, std::chrono::milliseconds(2));
    ASSERT_TRUE(manager.indexedParagraphRange(length - 1).has_value());
    // A step of 997 samples about 1600 positions at varying places in their paragraphs, in place
    // of all 1.6 million.
    for (int at = 0; at < length; at += 997)
        expectIndexMatchesText(at);

    // Edits before, inside and across the part not indexed yet keep the paragraphs in step.
    storage.setAttributedString(AttributedString(paragraphs(40000), font));
    // Positions are worked out from the length before the edits, which add only 11 characters
    // before the join. Paragraphs around the middle take 40 characters each, so removing 80 takes
    // out two line feeds and joins three paragraphs.
    const struct
    {
        const char* name;
        int at;
        int removed;
        QString text;
    } edits[] = {
        { "typing near the start", 5, 0, QStringLiteral("typed") },
        { "a line feed near the start", 40, 0, QStringLiteral("\n") },
        { "typing inside the rest", length - 500, 0, QStringLiteral("more") },
        { "a line feed inside the rest", length - 900, 0, QStringLiteral("\n") },
        { "the paragraphs around the middle joined", length / 2, 80, QString() },
    };
    for (const auto& edit : edits) {
        SCOPED_TRACE(edit.name);
        storage.replaceCharacters({ edit.at, edit.removed }, edit.text);
        for (const int at :
            { 0, 45, edit.at, edit.at + 3, storage.length() / 2, storage.length() - 1 })
            expectIndexMatchesText(at);
    }
    ASSERT_TRUE(manager.indexedParagraphRange(storage.length() - 1).has_value());
    // The walk starts about 50 paragraphs before the join, at the start of a paragraph, because
    // the first fragment has to begin exactly at covered. From there it passes the join and both
    // edits near the end.
    int covered = storage.text().paragraphRange({ length / 2 - 2000, 0 }).location;
    manager.enumerateLineFragments({ covered, storage.length() - covered },
        [&](const LayoutManager::LineFragment& fragment, bool&) {
            EXPECT_EQ(fragment.glyphRange.location, covered);
            covered = fragment.glyphRange.end();
        });
    // Catches a walk that stops early, which the checks inside the callback cannot see.
    EXPECT_EQ(covered, storage.length());
}

} // namespace wendroft
