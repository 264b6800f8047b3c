#include "LayoutFixture.h"

namespace wendroft {

namespace {

// Shaping may split at the composition's edges, so kerning there may differ a little.
constexpr qreal kTolerance = 0.75;

void expectNear(const QRectF& actual, const QRectF& expected)
{
    EXPECT_NEAR(actual.left(), expected.left(), kTolerance);
    EXPECT_NEAR(actual.top(), expected.top(), 1e-6);
    EXPECT_NEAR(actual.height(), expected.height(), 1e-6);
}

// A second text stack holding the text with the composition written into it: what the
// composition must look like.
struct Committed
{
    explicit Committed(const AttributedString& text)
    {
        manager.setTextContainer(&container);
        manager.setTextStorage(&storage);
        storage.setAttributedString(text);
    }
    ~Committed() { manager.setTextStorage(nullptr); }

    TextStorage storage;
    TextContainer container { QSizeF(400, TextContainer::kUnlimited) };
    LayoutManager manager;
};

struct Case
{
    const char* name;
    AttributedString text;
    int location;
    QString preedit;
};

AttributedString styled(std::initializer_list<std::pair<QString, qreal>> pieces)
{
    AttributedString text;
    for (const auto& [string, size] : pieces)
        text.append(AttributedString(string, { { kFontAttribute, testFont(size) } }));
    return text;
}

// The composition continues the character before it, or the one at its place at a paragraph's
// start; after the text's final break, the last character.
AttributedString withComposition(const AttributedString& text, int location, const QString& preedit)
{
    const bool paragraphStart
        = location == 0 || text.string().at(location - 1) == QLatin1Char('\n');
    const int source = paragraphStart ? std::min(location, text.length() - 1) : location - 1;
    AttributedString result = text;
    result.replaceCharacters({ location, 0 },
        AttributedString(preedit, source >= 0 ? text.attributes(source) : Attributes()));
    return result;
}

} // namespace

using LayoutManagerPreeditTest = LayoutFixture;

// Every position of the text is where it would be with the composition committed, and the
// composition's caret stops are the committed text's.
TEST_F(LayoutManagerPreeditTest, CompositionIsLaidOutAsIfItWereText)
{
    const Case cases[] = {
        { "AtStart", styled({ { QStringLiteral("Hello world\n"), 16 } }), 0,
            QStringLiteral("xyz") },
        { "Middle", styled({ { QStringLiteral("Hello world\n"), 16 } }), 5, QStringLiteral("xyz") },
        { "EndOfParagraph", styled({ { QStringLiteral("Hello world\n"), 16 } }), 11,
            QStringLiteral("xyz") },
        { "BeforeLargerRun",
            styled({ { QStringLiteral("ab"), 16 }, { QStringLiteral("CD\n"), 28 } }), 2,
            QStringLiteral("xy") },
        { "InsideLargerRun",
            styled({ { QStringLiteral("ab"), 16 }, { QStringLiteral("CD\n"), 28 } }), 3,
            QStringLiteral("xy") },
        { "SecondParagraph", styled({ { QStringLiteral("one\ntwo\nthree\n"), 16 } }), 4,
            QStringLiteral("xyz") },
        { "TextWithoutFinalBreak", styled({ { QStringLiteral("open end"), 16 } }), 8,
            QStringLiteral("xyz") },
        { "PushesWordsToNewLine",
            styled({ { QString(QStringLiteral("word ")).repeated(8) + QStringLiteral("\nnext\n"),
                16 } }),
            10, QStringLiteral("composition") },
        { "AfterFinalBreak", styled({ { QStringLiteral("one\n"), 20 } }), 4,
            QStringLiteral("xyz") },
        { "EmptyText", AttributedString(), 0, QStringLiteral("xyz") },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        storage.setAttributedString(c.text);
        const int length = storage.length();
        std::vector<QRectF> plain;
        for (int i = 0; i <= length; ++i)
            plain.push_back(manager.insertionRect(i));
        const qreal plainHeight = manager.documentHeight();

        const int n = int(c.preedit.size());
        manager.setPreedit(c.location, { c.preedit, n, {} });
        EXPECT_EQ(storage.string(), c.text.string()) << "the storage never holds the composition";
        Committed committed(withComposition(c.text, c.location, c.preedit));
        for (int i = 0; i < length; ++i) {
            SCOPED_TRACE(i);
            const int shifted = i < c.location ? i : i + n;
            expectNear(
                manager.boundingRect({ i, 1 }), committed.manager.boundingRect({ shifted, 1 }));
            expectNear(manager.insertionRect(i),
                committed.manager.insertionRect(i <= c.location ? i : i + n));
        }
        for (int k = 0; k <= n; ++k)
            expectNear(
                manager.preeditInsertionRect(k), committed.manager.insertionRect(c.location + k));
        EXPECT_DOUBLE_EQ(manager.documentHeight(), committed.manager.documentHeight());

        // A point on the composition hits its place; past it, the text after it.
        const QRectF inside = committed.manager.boundingRect({ c.location + n / 2, 1 });
        if (c.location < length) {
            EXPECT_EQ(manager.insertionIndexForPoint(inside.center()), c.location);
            EXPECT_EQ(manager.glyphIndexForPoint(inside.center()), c.location);
        }
        if (c.location + 1 < length && c.text.string().at(c.location) != QLatin1Char('\n')) {
            const QRectF after = committed.manager.boundingRect({ c.location + n, 1 });
            EXPECT_EQ(manager.glyphIndexForPoint(after.center()), c.location);
            EXPECT_EQ(
                manager.insertionIndexForPoint(QPointF(after.right() - 0.5, after.center().y())),
                c.location + 1);
        }

        manager.clearPreedit();
        for (int i = 0; i <= length; ++i)
            EXPECT_EQ(manager.insertionRect(i), plain[std::size_t(i)]) << "at " << i;
        EXPECT_DOUBLE_EQ(manager.documentHeight(), plainHeight);
    }
}

// The composition stays at its caret while the text around it changes, and a commit at the
// caret leaves it after the committed text.
TEST_F(LayoutManagerPreeditTest, CompositionFollowsEdits)
{
    setText(QStringLiteral("abc def\n"), attributes(testFont(16)));
    manager.setPreedit(4, { QStringLiteral("xy"), 2, {} });
    const qreal before = manager.preeditInsertionRect(0).left();

    storage.replaceCharacters({ 0, 0 }, QStringLiteral("123"));
    EXPECT_NEAR(manager.preeditInsertionRect(0).left(), manager.insertionRect(7).left(), 1e-6);
    EXPECT_GT(manager.preeditInsertionRect(0).left(), before);

    storage.replaceCharacters({ 7, 0 }, QStringLiteral("xy"));
    EXPECT_NEAR(manager.preeditInsertionRect(0).left(), manager.insertionRect(9).left(), 1e-6)
        << "a commit at the caret leaves the composition after it";

    storage.replaceCharacters({ 5, 6 }, QStringLiteral("-"));
    EXPECT_NEAR(manager.preeditInsertionRect(0).left(), manager.insertionRect(6).left(), 1e-6)
        << "a replacement around it leaves it at its end";
}

// A composition that moves between the line after the final break and a paragraph leaves
// nothing behind on the line it left.
TEST_F(LayoutManagerPreeditTest, CompositionMovesBetweenParagraphAndExtraLine)
{
    setText(QStringLiteral("ab\n"), attributes(testFont(16)));
    const QRectF extra = manager.extraLineFragmentRect();
    const qreal plainX = manager.insertionRect(1).left();
    const Preedit preedit { QStringLiteral("xy"), 2, {} };

    manager.setPreedit(3, preedit);
    EXPECT_EQ(manager.preeditInsertionRect(0).top(), extra.top());
    manager.setPreedit(1, preedit);
    EXPECT_EQ(manager.preeditInsertionRect(0).top(), 0);
    EXPECT_GT(manager.insertionRect(2).left(), manager.preeditInsertionRect(2).left() - 0.5);
    manager.setPreedit(3, preedit);
    EXPECT_EQ(manager.preeditInsertionRect(0).top(), extra.top());
    EXPECT_DOUBLE_EQ(manager.insertionRect(1).left(), plainX) << "the paragraph is plain again";
    manager.clearPreedit();
    EXPECT_TRUE(manager.preeditInsertionRect(0).isNull());
    EXPECT_EQ(manager.extraLineFragmentRect(), extra);
}

} // namespace wendroft
