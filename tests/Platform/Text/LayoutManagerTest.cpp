/*
 * Checks the vertical and horizontal arithmetic of line layout, the mapping between points and
 * text positions, the order of the drawing steps and the line that follows a final break. Most
 * tests set a text with one paragraph style on the fixture and compare fragment rects, used rects
 * and baselines with sums of font metrics and spacings. A fragment rect covers everything a line
 * takes up, whereas the used rect leaves out the spacing before and after the paragraph. The
 * drawing test builds its own storage, container and manager, since it needs a subclass that
 * records calls.
 */
#include "LayoutFixture.h"

#include <QImage>
#include <QPainter>

namespace wendroft {

namespace {

struct Metrics
{
    qreal ascent;
    qreal descent;
    qreal height() const { return ascent + descent; }
};

Metrics metricsOf(const QFont& font)
{
    const QFontMetricsF metrics(font);
    // Leading is counted as part of the descent, so ascent plus descent is the full natural line
    // height and extra leading lies below the baseline.
    return { metrics.ascent(), metrics.descent() + metrics.leading() };
}

} // namespace

using LayoutManagerTest = LayoutFixture;

TEST_F(LayoutManagerTest, SpacingBeforeAfterAndBetweenLinesAddUp)
{
    const QFont font = testFont(16);
    const Metrics m = metricsOf(font);
    const auto style = makeStyle([](ParagraphStyle& s) {
        s.paragraphSpacingBefore = 10;
        s.paragraphSpacing = 6;
        s.lineSpacing = 4;
    });
    setText(QStringLiteral("one\ntwo\n"), attributes(font, style));

    TextRange line;
    const QRectF first = manager.lineFragmentRect(0, &line);
    // The line's range includes its break: "one" and the line feed make 4.
    EXPECT_EQ(line, (TextRange { 0, 4 }));
    EXPECT_DOUBLE_EQ(first.top(), 0);
    EXPECT_DOUBLE_EQ(first.height(), 10 + m.height() + 4 + 6);
    EXPECT_DOUBLE_EQ(first.width(), 400);
    const QRectF used = manager.lineFragmentUsedRect(0);
    EXPECT_DOUBLE_EQ(used.top(), 10);
    // The used rect starts below the 10 before the paragraph and omits the 6 after it, but keeps
    // the line spacing of 4.
    EXPECT_DOUBLE_EQ(used.height(), m.height() + 4);
    EXPECT_DOUBLE_EQ(manager.locationForGlyph(0).y(), 10 + m.ascent);

    // Index 5 is the "w" of "two", so this is the second paragraph's line.
    EXPECT_DOUBLE_EQ(manager.lineFragmentRect(5).top(), first.bottom());
    // Two paragraphs and the caret's line after the final line feed.
    EXPECT_DOUBLE_EQ(manager.documentHeight(), 2 * first.height() + m.height());
}

TEST_F(LayoutManagerTest, WrappedParagraphTakesSpacingOnlyAtItsEnds)
{
    const QFont font = testFont(16);
    const Metrics m = metricsOf(font);
    const auto style = makeStyle([](ParagraphStyle& s) {
        s.paragraphSpacingBefore = 10;
        s.paragraphSpacing = 6;
        s.lineSpacing = 4;
    });
    // Two hundred characters are enough to wrap at this width. How many lines result depends on
    // the font, so the sums below use the number of lines found.
    setText(QString(QStringLiteral("word ")).repeated(40) + QStringLiteral("\n"),
        attributes(font, style));

    std::vector<qreal> heights;
    manager.enumerateLineFragments({ 0, storage.length() },
        [&](const LayoutManager::LineFragment& f, bool&) { heights.push_back(f.rect.height()); });
    // The checks below need a first, a middle and a last line; with fewer, heights[1] would also
    // be the last one and carry the spacing after the paragraph.
    ASSERT_GE(heights.size(), 3u);
    EXPECT_DOUBLE_EQ(heights.front(), 10 + m.height() + 4);
    EXPECT_DOUBLE_EQ(heights[1], m.height() + 4);
    EXPECT_DOUBLE_EQ(heights.back(), m.height() + 4 + 6);
    // Five lines, for instance, would give 10 + 6 + 5 * (height + 4). The line after the final
    // break is subtracted first, as it takes no paragraph spacing.
    EXPECT_DOUBLE_EQ(
        manager.documentHeight() - m.height(), 10 + 6 + qreal(heights.size()) * (m.height() + 4));
}

TEST_F(LayoutManagerTest, StretchedLineKeepsOneDescentBelowItsBaseline)
{
    const QFont font = testFont(16);
    const Metrics m = metricsOf(font);
    struct Case
    {
        const char* name;
        qreal minimum;
        qreal maximum;
        qreal lineHeight;
        qreal baseline;
    };
    // A limit of 0 leaves the natural height alone, and so does a minimum below it. Stretching to
    // 30 puts the extra room above the text, leaving the baseline one descent from the bottom.
    // Squeezed to 0.01, the line keeps that rule and its baseline rises above its own top.
    const Case cases[] = {
        { "NaturalHeight", 0, 0, m.height(), m.ascent },
        { "MinimumBelowNatural", 10, 0, m.height(), m.ascent },
        { "Stretched", 30, 0, 30, 30 - m.descent },
        { "Collapsed", 0.01, 0.01, 0.01, 0.01 - m.descent },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto style = makeStyle([&](ParagraphStyle& s) {
            s.minimumLineHeight = c.minimum;
            s.maximumLineHeight = c.maximum;
            s.lineSpacing = 2;
            s.paragraphSpacingBefore = 5;
        });
        setText(QStringLiteral("Text\n"), attributes(font, style));
        // Line spacing comes on top of the limited height: the stretched case has a used height of
        // 30 + 2 = 32 and, with the 5 before the paragraph, a fragment height of 37.
        EXPECT_NEAR(manager.lineFragmentUsedRect(0).height(), c.lineHeight + 2, 1e-9);
        EXPECT_NEAR(manager.lineFragmentRect(0).height(), 5 + c.lineHeight + 2, 1e-9);
        EXPECT_NEAR(manager.locationForGlyph(0).y(), 5 + c.baseline, 1e-9);
    }
}

TEST_F(LayoutManagerTest, PointToIndexToRectRoundTrips)
{
    // The two indents differ and neither is 0, so a mapping that forgot the indent, or used the
    // wrong one on wrapped lines, would fail.
    const auto style = makeStyle([](ParagraphStyle& s) {
        s.headIndent = 20;
        s.firstLineHeadIndent = 30;
        s.lineSpacing = 3;
    });
    setText(QStringLiteral(
                "Wrapped text runs over several lines in this narrow column of words.\nNext\n"),
        attributes(testFont(16), style));
    // Leaves out the final line break; the break inside the text is skipped in the loop. The
    // spaces at which lines wrap are still checked and must have a width.
    const int contentEnd = storage.length() - 1;
    for (int i = 0; i < contentEnd; ++i) {
        if (storage.string().at(i) == QLatin1Char('\n'))
            continue;
        SCOPED_TRACE(i);
        const QRectF glyph = manager.boundingRect({ i, 1 });
        ASSERT_GT(glyph.width(), 0);
        // Starts outside the expected range, so a call that never writes the fraction is noticed.
        qreal fraction = -1;
        EXPECT_EQ(manager.glyphIndexForPoint(glyph.center(), &fraction), i);
        EXPECT_NEAR(fraction, 0.5, 0.01);
        // Just right of the glyph's left edge, the nearest insertion point is the one before the
        // glyph.
        EXPECT_EQ(
            manager.insertionIndexForPoint(QPointF(glyph.left() + 0.2, glyph.center().y())), i);
        EXPECT_DOUBLE_EQ(manager.insertionRect(i).left(), glyph.left());
        const QRectF fragment = manager.lineFragmentRect(i);
        // Glyph locations count from the left edge of the line's fragment, while bounding rects
        // use the container's coordinates.
        EXPECT_DOUBLE_EQ(manager.locationForGlyph(i).x(), glyph.left() - fragment.left());
    }
}

} // namespace wendroft

namespace wendroft {

namespace {

// Records the drawing steps and lowers every baseline by 2 through the delegate hook.
class RecordingManager : public LayoutManager
{
public:
    std::vector<std::string> calls;

    void drawBackground(QPainter& painter, TextRange glyphs, const PaintContext& context) override
    {
        // Recorded before the base call, so fills made during that call are listed after it.
        calls.push_back("background");
        LayoutManager::drawBackground(painter, glyphs, context);
    }
    void fillBackgroundRects(QPainter&, const QList<QRectF>&, TextRange, const QColor& color,
        const PaintContext& context) override
    {
        // Selection and run fills arrive through the same function and are told apart by colour
        // alone, so a test must not give a run the selection's colour.
        calls.push_back(color == context.selectionColor ? "selection" : "run");
    }
    void drawGlyphs(QPainter& painter, TextRange glyphs, const PaintContext& context) override
    {
        LayoutManager::drawGlyphs(painter, glyphs, context);
        // Recorded after the base call, so anything the base call itself records would come before
        // it.
        calls.push_back("glyphs");
    }

protected:
    bool shouldSetLineFragmentRect(QRectF&, QRectF&, qreal& baselineOffset, TextRange) override
    {
        baselineOffset += 2;
        // Together with this result, the changed offset becomes the line's baseline, which the
        // test reads back as the ascent plus 2.
        return true;
    }
    void drawBlockBackgrounds(QPainter&, const QRectF&, const PaintContext&) override
    {
        calls.push_back("blocks");
    }
};

} // namespace

TEST(LayoutManagerHooks, DrawingRunsInOrderAndDelegateMovesBaselines)
{
    TextStorage storage;
    TextContainer container(QSizeF(300, TextContainer::kUnlimited));
    RecordingManager manager;
    manager.setTextContainer(&container);
    manager.setTextStorage(&storage);
    const QFont font = testFont(16);
    Attributes attributes { { kFontAttribute, font } };
    storage.setAttributedString(AttributedString(QStringLiteral("some text\n"), attributes));
    storage.addAttribute(kBackgroundColorAttribute, QColor(Qt::yellow), { 0, 4 });
    EXPECT_DOUBLE_EQ(manager.locationForGlyph(0).y(), QFontMetricsF(font).ascent() + 2);

    QImage canvas(300, 100, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&canvas);
    PaintContext context;
    // The selection covers 2 to 6 and the yellow run 0 to 3, so they overlap and the order of the
    // two fills matters: the selection must come later to lie on top, and the glyphs after both.
    context.selection = TextRange { 2, 5 };
    context.selectionColor = QColor(Qt::blue);
    manager.draw(painter, canvas.rect(), context);
    EXPECT_EQ(manager.calls,
        (std::vector<std::string> { "blocks", "background", "run", "selection", "glyphs" }));
}

TEST_F(LayoutManagerTest, ExtraLineFollowsAFinalBreakOnly)
{
    const QFont font = testFont(16);
    const qreal line = LayoutManager::defaultLineHeight(font);
    setText(QString(), attributes(font));
    // Even an empty text has a height and a place for the caret at the top.
    EXPECT_GT(manager.documentHeight(), 0);
    EXPECT_DOUBLE_EQ(manager.insertionRect(0).top(), 0);

    setText(QStringLiteral("end"), attributes(font));
    // Without a final break, the document is just its one line.
    EXPECT_TRUE(manager.extraLineFragmentRect().isNull());
    EXPECT_DOUBLE_EQ(manager.documentHeight(), line);

    setText(QStringLiteral("end\n"), attributes(font));
    // The break adds an empty line directly below the first, as wide as the container and of the
    // default height.
    EXPECT_EQ(manager.extraLineFragmentRect(), QRectF(0, line, 400, line));
    // Index 4 is the end of the text, after the break at 3, so the caret stands at the start of
    // the extra line as a rect of no width.
    EXPECT_EQ(manager.insertionRect(4), QRectF(0, line, 0, line));
    EXPECT_DOUBLE_EQ(manager.documentHeight(), 2 * line);
}

} // namespace wendroft
