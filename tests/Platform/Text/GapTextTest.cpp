#include "Platform/Text/GapText.h"
#include "Platform/Text/AttributedString.h"
#include "Support/TextPrinters.h"

#include <gtest/gtest.h>

#include <atomic>
#include <random>
#include <thread>

namespace wendroft {
namespace {

QString longText(int length)
{
    QString text;
    text.reserve(length);
    for (int i = 0; text.size() < length; ++i)
        text += QStringLiteral("line %1 of words\n").arg(i);
    return text;
}

// Typing as people do: runs of edits near one place, now and then a jump, a read of the whole
// text or a copy, checked against a plain string after each step; in a text loaded as it is and
// in one whose characters were narrowed to a byte each first.
TEST(GapText, EditsReadsAndCopiesAgreeWithAPlainString)
{
    for (unsigned round = 0; round < 8; ++round) {
        const unsigned seed = round % 4 + 1;
        const bool narrowed = round >= 4;
        SCOPED_TRACE(testing::Message() << "seed " << seed << (narrowed ? ", narrowed" : ""));
        std::mt19937 random(seed);
        const auto below = [&](int n) { return n <= 0 ? 0 : int(random() % unsigned(n)); };
        QString expected = longText(100 * 1024);
        GapText text(narrowed ? QString(expected.constData(), expected.size()) : expected);
        if (narrowed) {
            ASSERT_EQ(text.narrow(), GapText::Narrowing::Narrowed);
        }
        int caret = below(int(expected.size()));
        bool opened = false;
        for (int step = 0; step < 3000; ++step) {
            SCOPED_TRACE(step);
            const int what = below(100);
            if (what < 5)
                caret = below(int(expected.size()) + 1);
            caret = std::clamp(caret + below(9) - 4, 0, int(expected.size()));
            if (what < 60) {
                const QString typed(below(3) + 1, QChar(u'a' + below(26)));
                text.replace({ caret, 0 }, typed);
                expected.insert(caret, typed);
                caret += int(typed.size());
            } else if (what < 80) {
                const TextRange removed
                    = TextRange { caret, below(4) }.clamped(int(expected.size()));
                text.replace(removed, {});
                expected.remove(removed.location, removed.length);
            } else if (what < 85) {
                const TextRange replaced
                    = TextRange { caret, below(6) }.clamped(int(expected.size()));
                const QString pasted(below(5000), u'p');
                text.replace(replaced, pasted);
                expected.replace(replaced.location, replaced.length, pasted);
            } else if (what < 95) {
                // A view stays what it was through later reads until the next edit.
                const TextRange first = TextRange { caret - 20, 40 }.clamped(int(expected.size()));
                const QStringView view = text.view(first);
                const TextRange later
                    = TextRange { below(int(expected.size())), 300 }.clamped(int(expected.size()));
                ASSERT_EQ(
                    text.view(later), QStringView(expected).sliced(later.location, later.length));
                ASSERT_EQ(view, QStringView(expected).sliced(first.location, first.length));
                if (what == 94) {
                    ASSERT_EQ(text.string(), expected);
                }
                ASSERT_EQ(view, QStringView(expected).sliced(first.location, first.length));
            } else if (what < 97) {
                const GapText copy = text;
                const QString before = expected;
                text.replace({ caret, 0 }, QStringLiteral("x"));
                expected.insert(caret, u'x');
                ASSERT_EQ(copy.string(), before);
            } else {
                ASSERT_EQ(text.string(), expected);
            }
            opened = opened || text.hasGap();
            ASSERT_EQ(text.size(), expected.size());
            for (int probe :
                { 0, caret - 1, caret, below(int(expected.size())), int(expected.size()) - 1 }) {
                if (probe >= 0 && probe < expected.size()) {
                    ASSERT_EQ(text.at(probe), expected.at(probe)) << probe;
                }
            }
        }
        if (!narrowed) {
            EXPECT_TRUE(opened); // the runs of typing did open a gap
        }
        EXPECT_EQ(text.string(), expected);
        EXPECT_FALSE(text.hasGap());
    }
}

// Characters of text as read piece by piece, with where each piece lies in memory.
struct Pieces
{
    QString joined;
    std::vector<QStringView> pieces;
};

Pieces piecesOf(const GapText& text)
{
    Pieces read;
    text.read({ 0, text.size() }, [&](QStringView piece) {
        read.joined.append(piece);
        read.pieces.push_back(piece);
        return true;
    });
    return read;
}

// How many of text's characters lie in buffer, shared rather than copied.
qsizetype sharedWith(const GapText& text, const QString& buffer)
{
    qsizetype shared = 0;
    for (QStringView piece : piecesOf(text).pieces) {
        if (piece.data() >= buffer.constData() && piece.data() < buffer.constData() + buffer.size())
            shared += piece.size();
    }
    return shared;
}

// A copy taken before an edit keeps its text, and the edit copies only a bounded stretch around
// itself: the rest of the text stays in the loaded buffer, shared by the copy and the edited text.
// Edits across chunk borders, a chunk emptied and inserts longer than a chunk agree with a plain
// string, in the text and in every copy taken on the way.
TEST(GapText, CopiesShareTheChunksAnEditDoesNotTouch)
{
    constexpr int kWindow = 64 * 1024; // the most characters an edit of shared text copies
    const QString loaded = longText(1024 * 1024);
    const int middle = int(loaded.size()) / 2;
    struct Step
    {
        const char* name;
        TextRange range;
        QString text;
    };
    const std::vector<Step> steps = {
        { "TypeInTheMiddle", { middle, 0 }, QStringLiteral("typed") },
        { "TypeOn", { middle + 5, 0 }, QStringLiteral(" more") },
        { "TypeNearTheStart", { 10, 0 }, QStringLiteral("early") },
        { "DeleteAcrossTheCopiedStretch", { middle - 2 * kWindow, 3 * kWindow }, {} },
        { "ReplaceAcrossChunks", { 5, 3 * kWindow }, QStringLiteral("joined") },
        { "InsertLongerThanAChunk", { 200 * 1000, 0 }, QString(3 * kWindow + 17, u'p') },
        { "EmptyTheInsertedChunk", { 200 * 1000 + kWindow, kWindow }, {} },
        { "DeleteTheEnd", { 700 * 1000, 0 }, {} },
        { "TypeAtTheEnd", { -1, 0 }, QStringLiteral("!") },
    };
    GapText text(loaded);
    QString expected = loaded;
    std::vector<std::pair<GapText, QString>> copies;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        copies.emplace_back(text, expected);
        TextRange range = step.range;
        if (range.location < 0)
            range.location = int(expected.size());
        if (QStringLiteral("DeleteTheEnd") == QLatin1String(step.name))
            range.length = int(expected.size()) - range.location;
        const qsizetype sharedBefore = sharedWith(text, loaded);
        text.replace(range, step.text);
        expected.replace(range.location, range.length, step.text);
        EXPECT_GE(sharedWith(text, loaded), sharedBefore - range.length - kWindow)
            << "the edit copied more than the stretch it touched";
        ASSERT_EQ(text.size(), expected.size());
        EXPECT_EQ(piecesOf(text).joined, expected);
        for (const int probe :
            { 0, range.location - 1, range.location, int(expected.size()) - 1 }) {
            if (probe >= 0 && probe < expected.size()) {
                ASSERT_EQ(text.at(probe), expected.at(probe)) << probe;
            }
        }
        const TextRange around = TextRange { range.location - 3, 9 }.clamped(int(expected.size()));
        EXPECT_EQ(text.mid(around), expected.mid(around.location, around.length));
        EXPECT_EQ(text.view(around), QStringView(expected).sliced(around.location, around.length));
        for (const auto& [copy, was] : copies) {
            ASSERT_EQ(piecesOf(copy).joined, was);
        }
    }
    EXPECT_GT(text.chunkCount(), 1);
    EXPECT_EQ(text.string(), expected);
    EXPECT_EQ(text.chunkCount(), 1) << "a whole read leaves the text in one piece";
    for (auto& [copy, was] : copies) {
        ASSERT_EQ(copy.string(), was);
    }
}

// How many of text's characters lie in memory that copy reads too.
qsizetype sharedWithCopy(const GapText& text, const GapText& copy)
{
    const std::vector<QStringView> copied = piecesOf(copy).pieces;
    qsizetype shared = 0;
    for (QStringView piece : piecesOf(text).pieces) {
        for (QStringView other : copied) {
            const QChar* from = std::max(piece.data(), other.data());
            const QChar* to = std::min(piece.data() + piece.size(), other.data() + other.size());
            shared += std::max<qsizetype>(0, to - from);
        }
    }
    return shared;
}

// A copy taken at a pause in typing of a loaded text shares the characters around the caret as
// they lie, and the keys typed after it copy a few lines at most, not the stretch around them:
// typing alone, and with the line read after each key as the editor's layout does. Backspacing
// over what was typed and deleting forward included; every copy keeps its text.
TEST(GapText, KeysTypedAfterACopyCopyAFewLinesAtMost)
{
    struct Case
    {
        const char* name;
        bool readsTheLine;
        int mostCopied; // characters the key after a copy may copy
    };
    // Typing alone goes on in the gap; a read of the line moves it, and the next key copies a
    // small window, then only the line.
    for (const Case& test :
        { Case { "TypingAlone", false, 16 }, Case { "ReadsTheLine", true, 8 * 1024 } }) {
        SCOPED_TRACE(test.name);
        const bool readsTheLine = test.readsTheLine;
        QString expected = longText(1024 * 1024);
        GapText text(GapText::privateBuffer(expected));
        int caret = int(expected.size()) / 2;
        std::vector<std::pair<GapText, QString>> copies;
        const auto key = [&](TextRange range, const QString& typed) {
            text.replace(range, typed);
            expected.replace(range.location, range.length, typed);
            caret = range.location + int(typed.size());
            if (!readsTheLine)
                return;
            const int from = int(expected.lastIndexOf(u'\n', caret - 1)) + 1;
            const int to = int(expected.indexOf(u'\n', caret));
            ASSERT_EQ(
                text.view({ from, to - from }), QStringView(expected).sliced(from, to - from));
        };
        for (int pause = 0; pause < 30; ++pause) {
            SCOPED_TRACE(pause);
            for (int typed = 0; typed < 8; ++typed)
                key({ caret, 0 }, QStringLiteral("w"));
            key({ caret - 1, 1 }, {}); // backspace
            key({ caret - 1, 1 }, {});
            key({ caret, 1 }, {}); // delete
            copies.emplace_back(text, expected);
            key({ caret, 0 }, QStringLiteral("k"));
            EXPECT_GE(sharedWithCopy(text, copies.back().first), text.size() - test.mostCopied)
                << "the key after the copy copied more than it needs";
        }
        EXPECT_EQ(text.mid({ 0, text.size() }), expected);
        for (const auto& [copy, was] : copies) {
            ASSERT_EQ(copy.mid({ 0, copy.size() }), was);
        }
    }
}

// Copies taken at the pauses of typing keep their text through later runs of typing,
// backspacing and deleting forward, in one place or with reads around the caret and jumps (which
// move the gap), and while another thread reads them.
TEST(GapText, CopiesTakenAtPausesInTypingKeepTheirText)
{
    for (const bool movesAround : { false, true }) {
        SCOPED_TRACE(movesAround ? "ReadsAroundTheCaretAndJumps" : "TypingInOnePlace");
        std::mt19937 random(7);
        const auto below = [&](int n) { return n <= 0 ? 0 : int(random() % unsigned(n)); };
        QString expected = longText(512 * 1024);
        GapText text(GapText::privateBuffer(expected));
        int caret = int(expected.size()) / 2;
        std::vector<std::pair<GapText, QString>> copies;
        const auto typeAtRandom = [&](int keys) {
            for (; keys > 0; --keys) {
                if (movesAround && below(3) == 0) {
                    const TextRange line = TextRange { caret - below(50), below(100) + 1 }.clamped(
                        int(expected.size()));
                    ASSERT_EQ(
                        text.view(line), QStringView(expected).sliced(line.location, line.length));
                }
                const int what = below(10);
                if (what < 7) {
                    const QString typed(1, QChar(u'a' + below(26)));
                    text.replace({ caret, 0 }, typed);
                    expected.insert(caret++, typed);
                } else if (what < 9 && caret > 0) {
                    text.replace({ caret - 1, 1 }, {});
                    expected.remove(--caret, 1);
                } else if (caret < expected.size()) {
                    text.replace({ caret, 1 }, {});
                    expected.remove(caret, 1);
                }
            }
        };
        for (const QChar typed : QStringLiteral("opens a gap")) {
            text.replace({ caret, 0 }, QString(typed));
            expected.insert(caret++, typed);
        }
        for (int pause = 0; pause < 300; ++pause) {
            if (movesAround && below(10) == 0)
                caret = std::clamp(caret + below(400) - 200, 0, int(expected.size()));
            if (movesAround && below(30) == 0)
                caret = below(int(expected.size()) + 1);
            typeAtRandom(below(15) + 1);
            copies.emplace_back(text, expected);
            if (below(3) == 0)
                copies.erase(copies.begin() + below(int(copies.size())));
        }
        EXPECT_EQ(text.mid({ 0, text.size() }), expected);
        for (const auto& [copy, was] : copies) {
            ASSERT_EQ(copy.mid({ 0, copy.size() }), was);
        }

        const auto& [copy, was] = copies.back();
        std::atomic<bool> typed = false;
        std::atomic<int> reads = 0;
        std::atomic<bool> readOtherThanCopied = false;
        std::thread reader([&, &copy = copy, &was = was] {
            while (!typed.load() || reads.load() == 0) {
                if (copy.mid({ 0, copy.size() }) != was)
                    readOtherThanCopied = true;
                ++reads;
            }
        });
        typeAtRandom(3000);
        typed = true;
        reader.join();
        EXPECT_FALSE(readOtherThanCopied);
        EXPECT_EQ(text.string(), expected);
        for (const auto& [copy, was] : copies) {
            ASSERT_EQ(copy.mid({ 0, copy.size() }), was);
        }
    }
}

// A view over several chunks joins only its own range, and stays what it was through later
// views and reads until the next edit.
TEST(GapText, AViewOverChunksJoinsOnlyItsRange)
{
    const QString loaded = longText(512 * 1024);
    GapText text(loaded);
    const GapText copy = text; // shared: the edits below copy what they touch
    QString expected = loaded;
    for (const int at : { 1000, 300 * 1000 }) {
        text.replace({ at, 0 }, QStringLiteral("x"));
        expected.insert(at, u'x');
    }
    const int chunks = text.chunkCount();
    const TextRange across { 900, 400 * 1000 };
    const QStringView view = text.view(across);
    EXPECT_EQ(view, QStringView(expected).sliced(across.location, across.length));
    EXPECT_LT(text.chunkCount(), chunks);
    EXPECT_EQ(sharedWith(text, loaded), text.size() - across.end()) << "more than the range joined";
    EXPECT_EQ(text.view({ 10, 20 }), QStringView(expected).sliced(10, 20));
    EXPECT_EQ(text.mid({ 0, text.size() }), expected);
    EXPECT_EQ(view, QStringView(expected).sliced(across.location, across.length));
    EXPECT_EQ(copy.mid({ 0, copy.size() }), loaded);
}

// A text of Latin-1 characters alone, held by no one else, keeps them a byte each; one that a copy
// shares waits for the copy to go, and one with other characters stays as it is. Reads of the
// narrowed text give its characters back; a view or an edit widens only a window around itself,
// and a read of the whole text widens all of it.
TEST(GapText, ALatin1TextKeepsItsCharactersAByteEachUntilReadWhole)
{
    constexpr int kWindow = 3 * 4096; // the most a short view or a key widens, on both sides
    struct Case
    {
        const char* name;
        QString text;
        GapText::Narrowing narrowing;
    };
    const QString latin1 = longText(256 * 1024) + QStringLiteral("caf\u00e9 \u00ff\u00a0end");
    const Case cases[] = {
        { "ASCII", longText(256 * 1024), GapText::Narrowing::Narrowed },
        { "longer than a step", longText(2500 * 1024), GapText::Narrowing::Narrowed },
        { "Latin-1 letters", latin1, GapText::Narrowing::Narrowed },
        { "beyond Latin-1", latin1 + QStringLiteral("\u0101"), GapText::Narrowing::Unsuitable },
        { "a surrogate pair", latin1 + QStringLiteral("\U0001F600"),
            GapText::Narrowing::Unsuitable },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QString expected(c.text.constData(), c.text.size());
        GapText text(expected);
        EXPECT_EQ(text.narrow(), GapText::Narrowing::Shared) << "the plain string holds it too";
        expected.detach();
        GapText::Narrowing narrowing = text.narrow();
        for (; narrowing == GapText::Narrowing::Continuing; narrowing = text.narrow()) {
            // Between steps the text reads as it was; a copy holds the narrowing until it goes.
            ASSERT_GT(text.narrowLength(), 0);
            ASSERT_EQ(text.mid({ 0, text.size() }), expected);
            const GapText copy = text;
            ASSERT_EQ(text.narrow(), GapText::Narrowing::Shared);
            ASSERT_EQ(copy.mid({ 0, copy.size() }), expected);
        }
        ASSERT_EQ(narrowing, c.narrowing);
        if (c.narrowing != GapText::Narrowing::Narrowed) {
            EXPECT_EQ(text.narrowLength(), 0);
            EXPECT_EQ(text.string(), expected);
            continue;
        }
        const int size = int(expected.size());
        EXPECT_EQ(text.narrowLength(), size);
        EXPECT_EQ(text.narrow(), GapText::Narrowing::Unsuitable) << "already narrow";
        for (const int at : { 0, size / 3, size - 1 })
            EXPECT_EQ(text.at(at), expected.at(at)) << at;
        EXPECT_EQ(text.mid({ 0, size }), expected);
        EXPECT_EQ(piecesOf(text).joined, expected);
        EXPECT_EQ(text.narrowLength(), size) << "reads widen nothing";

        const TextRange middle { size / 2, 100 };
        const QStringView view = text.view(middle);
        EXPECT_EQ(view, QStringView(expected).sliced(middle.location, middle.length));
        EXPECT_GE(text.narrowLength(), size - kWindow);
        const TextRange end { size - 10, 10 };
        EXPECT_EQ(text.view(end), QStringView(expected).sliced(end.location, end.length));
        EXPECT_EQ(view, QStringView(expected).sliced(middle.location, middle.length));

        const GapText copy = text;
        EXPECT_EQ(copy.narrowLength(), text.narrowLength()) << "a copy shares the narrow chunks";
        text.replace({ size / 4, 0 }, QStringLiteral("typed \u00e9\u0101"));
        expected.insert(size / 4, QStringLiteral("typed \u00e9\u0101"));
        text.replace({ size / 4 + 20, 3 }, {});
        expected.remove(size / 4 + 20, 3);
        EXPECT_GE(text.narrowLength(), size - 3 * kWindow);
        EXPECT_EQ(text.mid({ 0, text.size() }), expected);
        EXPECT_EQ(copy.mid({ 0, copy.size() }), c.text);
        EXPECT_EQ(text.string(), expected);
        EXPECT_EQ(text.narrowLength(), 0);
        EXPECT_EQ(copy.string(), c.text);
    }
}

// A short text or one read whole after every edit is edited in one piece, as a plain string.
TEST(GapText, OpensNoGapForShortTextsOrTextsReadAfterEachEdit)
{
    GapText text(QStringLiteral("short"));
    for (int i = 0; i < 10; ++i)
        text.replace({ 2, 0 }, QStringLiteral("ab"));
    EXPECT_FALSE(text.hasGap());

    GapText read(longText(100 * 1024));
    for (int i = 0; i < 10; ++i) {
        read.replace({ 500, 0 }, QStringLiteral("ab"));
        EXPECT_FALSE(read.hasGap());
        EXPECT_EQ(read.string().mid(500, 2), QStringLiteral("ab"));
    }
}

// Copies handed to other threads share closed text: editing the original leaves them alone.
TEST(GapText, AttributedCopiesOfATypedTextStayAsTheyWere)
{
    const QString original = longText(200 * 1024);
    AttributedString text(original, { { QStringLiteral("k"), 1 } });
    const int middle = int(original.size()) / 2;
    for (int i = 0; i < 5; ++i)
        text.replaceCharacters({ middle + i, 0 }, QStringLiteral("x"));
    const AttributedString copy = text;
    QString expected = original;
    expected.insert(middle, QStringLiteral("xxxxx"));
    for (int i = 0; i < 5; ++i)
        text.replaceCharacters({ middle + 5 + i, 0 }, QStringLiteral("y"));
    EXPECT_EQ(copy.string(), expected);
    EXPECT_EQ(copy.string({ middle, 10 }), expected.mid(middle, 10));
    EXPECT_EQ(text.string({ middle - 2, 14 }),
        expected.mid(middle - 2, 7) + QStringLiteral("yyyyy") + expected.mid(middle + 5, 2));
    const TextRange paragraph = text.paragraphRange({ middle, 0 });
    EXPECT_EQ(text.string(paragraph),
        QStringView(text.string()).sliced(paragraph.location, paragraph.length));
    EXPECT_EQ(text.attributedSubstring({ middle, 3 }).string(), QStringLiteral("xxx"));
}

} // namespace
} // namespace wendroft
