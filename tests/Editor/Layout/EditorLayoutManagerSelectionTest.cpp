/*
 * Checks the geometry behind coloured inline runs and the text selection, in numbers and without
 * painting. The fixture builds one line of styled runs straight in the text storage. The tests
 * then pass rectangles to chipFrames(), or send a range through the selection() helper, and
 * compare the edges that come back. Expected edges are mostly worked out from the line's own
 * layout through x() and the used rectangle, so they follow the font's real widths. The last test
 * uses a text of its own with an image on a line by itself.
 */
#include "DrawingFixture.h"

#include "BlockModel/ImageAttachment.h"
#include "BlockModel/InlineStyle.h"
#include "Platform/Text/LayoutFixture.h"
#include "Platform/Text/ParagraphStyle.h"
#include "Platform/Text/TextAttachment.h"
#include "Platform/Text/TextAttributes.h"

namespace wendroft::test {

namespace {

const QColor kChipColor(230, 230, 236);
const QColor kSelectionColor(180, 210, 250);

} // namespace

// Hand-made runs in the bundled test font: plain text, a code chip, a key chip and a highlight.
class EditorLayoutSelection : public DrawingFixture
{
protected:
    void SetUp() override
    {
        // The base fixture is set up first. A failed assertion here ends SetUp, and GoogleTest
        // then skips the test's body, so no test measures with a substitute font.
        DrawingFixture::SetUp();
        ASSERT_FALSE(testFont(16).family().isEmpty()) << "test font missing";
        style = makeStyle([](ParagraphStyle& s) { s.lineSpacing = 3; });
    }
    Attributes plain() const
    {
        return { { kFontAttribute, testFont(16) }, { kParagraphStyleAttribute, style } };
    }
    // A chip needs the inline style as well as the background colour. The first test shows that a
    // run is framed only if the colour being filled is the chip's own.
    Attributes chip(InlineStyle inlineStyle) const
    {
        Attributes attributes = plain();
        attributes.insert(kInlineAttribute, inlineStyle.toInt());
        attributes.insert(kBackgroundColorAttribute, kChipColor);
        return attributes;
    }
    void append(AttributedString& text, const QString& string, const Attributes& attributes)
    {
        text.append(AttributedString(string, attributes));
    }
    // "Run code then KEY and mark\n"
    void loadChips()
    {
        // The characters lie at these positions: "code" 4 to 7, "KEY" 14 to 16, "mark" 22 to 25
        // and the line feed at 26, 27 in all.
        AttributedString text;
        append(text, QStringLiteral("Run "), plain());
        append(text, QStringLiteral("code"), chip(InlineStyleFlag::Code));
        append(text, QStringLiteral(" then "), plain());
        append(text, QStringLiteral("KEY"), chip(InlineStyleFlag::Kbd));
        append(text, QStringLiteral(" and "), plain());
        append(text, QStringLiteral("mark"), chip(InlineStyleFlag::Highlight));
        append(text, QStringLiteral("\n"), plain());
        storage.setAttributedString(text);
    }
    // A glyph's location is relative to its line fragment, so the fragment's left edge is added.
    qreal x(int index)
    {
        return manager.lineFragmentRect(index).left() + manager.locationForGlyph(index).x();
    }
    // Follows the steps of a painted selection: the enclosing rectangles come in the text's own
    // coordinates, are moved by the origin, and then go to selectionRects() for adjustment. The
    // context is a copy, and its selection and colour are overwritten here, so a caller sets just
    // origin and pixel ratio.
    QList<QRectF> selection(TextRange range, PaintContext context = {})
    {
        context.selection = range;
        context.selectionColor = kSelectionColor;
        QList<QRectF> rects = manager.enclosingRects(range);
        for (QRectF& rect : rects)
            rect.translate(context.origin);
        return manager.selectionRects(rects, range, context);
    }

    ParagraphStylePtr style;
};

TEST_F(EditorLayoutSelection, ChipsCoverTheirRunsOffTheLineSpacing)
{
    loadChips();
    // A made-up rectangle, 40 to 70 across and 10 to 34 down. chipFrames() takes the geometry from
    // it and the kind of chip from the text range.
    const QRectF run(40, 10, 30, 24);
    struct Case
    {
        const char* name;
        QString needle;
        QRectF frame; // expected; empty when the platform fills the run
    };
    // Code and highlight lose 4 at the top and bottom, so a height of 24 becomes 16. The key loses
    // 3.5 at each end and keeps 17. Sideways, code goes from 40 to 38 and from 70 to 72, the key
    // to 37 and 73.
    const QList<Case> cases {
        { "code grows 2 each side", QStringLiteral("code"), QRectF(38, 14, 34, 16) },
        { "highlight keeps its width", QStringLiteral("mark"), QRectF(40, 14, 30, 16) },
        { "key grows 3 and keeps more height", QStringLiteral("KEY"), QRectF(37, 13.5, 36, 17) },
        { "plain text is no chip", QStringLiteral("then"), QRectF() },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QList<QRectF> frames
            = manager.chipFrames({ run }, { at(c.needle), 2 }, kChipColor, PaintContext {});
        if (c.frame.isNull()) {
            EXPECT_TRUE(frames.isEmpty());
            continue;
        }
        ASSERT_EQ(frames.size(), 1);
        EXPECT_EQ(frames.front(), c.frame);
    }
    EXPECT_TRUE(manager.chipFrames({ run }, { at(QStringLiteral("code")), 2 }, QColor(Qt::red), {})
                    .isEmpty())
        << "a run of another colour is filled by the platform";
    // A highlight 24 high loses 8, which would leave nothing of a run 6 high. The lower limit of 4
    // applies instead, less 2, and gives 2.
    EXPECT_EQ(
        manager
            .chipFrames({ QRectF(0, 0, 10, 6) }, { at(QStringLiteral("mark")), 1 }, kChipColor, {})
            .front()
            .height(),
        4 - 2)
        << "a trimmed chip keeps at least 4 pt";
}

TEST_F(EditorLayoutSelection, SelectionWidensOverChipsAndLineEnds)
{
    loadChips();
    const int code = at(QStringLiteral("code"));
    const int key = at(QStringLiteral("KEY"));
    const int end = storage.length() - 1; // the line feed
    const QRectF used = manager.lineFragmentUsedRect(0);
    struct Case
    {
        const char* name;
        TextRange range;
        qreal left;
        qreal right;
    };
    // An edge moves outward when the chip at that end is covered whole, by 2 for code and 3 for a
    // key. Starting or ending inside a chip leaves the edge at the glyph. A selected line feed
    // adds 4 beyond the used width. Without it the line ends at x(26), unwidened, since the
    // highlight before it does not grow.
    const QList<Case> cases {
        { "a whole code chip", { code, 4 }, x(code) - 2, x(code + 4) + 2 },
        { "from inside a key chip", { key + 1, 4 }, x(key + 1), x(key + 5) },
        { "up to inside a code chip", { 0, code + 2 }, used.left(), x(code + 2) },
        { "a whole key chip", { key, 3 }, x(key) - 3, x(key + 3) + 3 },
        { "the line with its line feed", { 0, storage.length() }, used.left(), used.right() + 4 },
        { "the line without its line feed", { 0, end }, used.left(), x(end) },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QList<QRectF> rects = selection(c.range);
        ASSERT_EQ(rects.size(), 1);
        EXPECT_NEAR(rects.front().left(), c.left, 1e-9);
        EXPECT_NEAR(rects.front().right(), c.right, 1e-9);
    }
}

TEST_F(EditorLayoutSelection, SelectionSnapsToDevicePixelsWithinTheUsedRect)
{
    loadChips();
    const QRectF used = manager.lineFragmentUsedRect(0);
    PaintContext context;
    context.devicePixelRatio = 2;
    // Chosen so that the line's used top lands at 30.3. At 2 pixels per point that is 60.6, which
    // rounds to 61, or 30.5 points.
    context.origin = QPointF(5, 30.3 - used.top());
    const QList<QRectF> rects = selection({ 0, 3 }, context);
    ASSERT_EQ(rects.size(), 1);
    EXPECT_DOUBLE_EQ(rects.front().top(), 30.5);
    const qreal bottom = rects.front().bottom();
    // A bottom edge on a whole device pixel is a multiple of half a point, and it may lie at most
    // half a pixel, 0.25 points, from the true one.
    EXPECT_DOUBLE_EQ(bottom * 2, std::round(bottom * 2));
    EXPECT_LE(std::abs(bottom - (used.bottom() + context.origin.y())), 0.25);
    EXPECT_DOUBLE_EQ(rects.front().left(), 5 + used.left());
}

TEST_F(EditorLayoutSelection, LinesHoldingOnlyAnImageStayUntinted)
{
    AttributedString text;
    append(text, QStringLiteral("Before\n"), plain());
    Attributes image = plain();
    image.insert(kAttachmentAttribute,
        AttributeValue(std::make_shared<ImageAttachment>(
            QStringLiteral("a.png"), QStringLiteral("a"), std::nullopt, std::nullopt)));
    append(text, QString(kAttachmentCharacter), image);
    append(text, QStringLiteral("\nAfter\n"), plain());
    storage.setAttributedString(text);
    const QList<QRectF> rects = selection(everything());
    // Three lines are selected but two rectangles come back, one for "Before" and one for "After".
    // The image's line between them is left out.
    ASSERT_EQ(rects.size(), 2);
    EXPECT_NEAR(rects[0].top(), manager.lineFragmentUsedRect(0).top(), 0.25);
    EXPECT_NEAR(
        rects[1].top(), manager.lineFragmentUsedRect(at(QStringLiteral("After"))).top(), 0.25);
    // The image is at position 7, its line feed at 8 and "After" at 9. Image and line feed count
    // as only images, adding the "A" does not, and a line feed alone does not either, as it holds
    // no image.
    EXPECT_TRUE(manager.coversOnlyImages({ at(QStringLiteral("After")) - 2, 2 }));
    EXPECT_FALSE(manager.coversOnlyImages({ at(QStringLiteral("After")) - 2, 3 }));
    EXPECT_FALSE(manager.coversOnlyImages({ at(QStringLiteral("After")) - 1, 1 }));
}

} // namespace wendroft::test
