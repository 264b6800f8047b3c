/*
 * Draws one text that combines many styles and compares the resulting image with a stored picture.
 * The fixture class builds the text run by run: a heading, a paragraph of mixed character styles,
 * a list, a table and an attachment. The test lays it out in a fixed width, paints it with a
 * selection onto a white canvas and hands the canvas to the comparison. A change to a string,
 * size, colour or style value in the sample changes what is drawn, so the stored picture depends
 * on all of them.
 */
#include "LayoutFixture.h"

#include "Platform/Text/TextAttachment.h"
#include "Platform/Text/TextTableBlock.h"
#include "Support/GoldenPicture.h"

#include <QImage>
#include <QLinearGradient>
#include <QPainter>

namespace wendroft {

namespace {

// An image-like cell: a gradient picture standing on the baseline.
class PictureCell : public TextAttachmentCell
{
public:
    QSizeF cellSize() const override { return { 160, 70 }; }
    void draw(
        QPainter& painter, const QRectF& frame, int, LayoutManager&, const PaintContext&) override
    {
        // Anchored to the frame's corners, the colours move with the cell, so a misplaced cell
        // shows as a shifted picture and not just as a different crop of one gradient.
        QLinearGradient gradient(frame.topLeft(), frame.bottomRight());
        gradient.setColorAt(0, QColor(40, 110, 200));
        gradient.setColorAt(1, QColor(240, 180, 60));
        painter.fillRect(frame, gradient);
    }
};

} // namespace

class LayoutManagerRenderTest : public LayoutFixture
{
protected:
    void append(AttributedString& text, const QString& string, const Attributes& attributes)
    {
        text.append(AttributedString(string, attributes));
    }
    AttributedString sample()
    {
        const QFont body = testFont(16);
        // Shared by every run of the mixed paragraph, so that its lines get the same spacing
        // whichever run they begin with.
        const auto bodyStyle = makeStyle([](ParagraphStyle& s) {
            s.lineSpacing = 3.6;
            s.paragraphSpacing = 8;
        });
        AttributedString text;
        append(text, QStringLiteral("Styled heading\n"),
            attributes(testFont(28, QFont::Bold), makeStyle([](ParagraphStyle& s) {
                s.paragraphSpacing = 10;
                s.lineSpacing = 4.5;
            })));
        Attributes plain = attributes(body, bodyStyle);
        append(text, QStringLiteral("Plain text, "), plain);
        // Each variant starts as a copy of the plain attributes and changes only what it shows,
        // which keeps the paragraph style and, unless replaced, the body font.
        Attributes bold = plain;
        bold.insert(kFontAttribute, testFont(16, QFont::Bold));
        append(text, QStringLiteral("bold"), bold);
        append(text, QStringLiteral(", "), plain);
        Attributes slanted = plain;
        slanted.insert(kObliquenessAttribute, 0.2);
        slanted.insert(kForegroundColorAttribute, QColor(170, 40, 40));
        append(text, QStringLiteral("slanted red"), slanted);
        append(text, QStringLiteral(", "), plain);
        Attributes link = plain;
        link.insert(kUnderlineStyleAttribute, 1);
        link.insert(kUnderlineColorAttribute, QColor(40, 90, 220));
        link.insert(kForegroundColorAttribute, QColor(40, 90, 220));
        append(text, QStringLiteral("underlined"), link);
        append(text, QStringLiteral(", "), plain);
        Attributes struck = plain;
        struck.insert(kStrikethroughStyleAttribute, 1);
        append(text, QStringLiteral("struck"), struck);
        append(text, QStringLiteral(", x"), plain);
        Attributes raised = plain;
        raised.insert(kFontAttribute, testFont(11));
        // The smaller "2" is lifted 5.4 above the baseline of the "x" before it, so a run with its
        // own font and offset sits in the middle of a line.
        raised.insert(kBaselineOffsetAttribute, 5.4);
        append(text, QStringLiteral("2"), raised);
        append(text, QStringLiteral(" and "), plain);
        Attributes chip = plain;
        // This run lies inside the range the test selects, so its own background and the selection
        // colour meet on the same characters.
        chip.insert(kBackgroundColorAttribute, QColor(230, 230, 236));
        append(text, QStringLiteral("code"), chip);
        append(text, QStringLiteral(" wrapping onto a second line.\n"), plain);
        for (const QString& item : { QStringLiteral("\u2022\tFirst item of a list"),
                 QStringLiteral("\u2022\tSecond item, long enough to wrap under its own text") }) {
            append(text, item + QStringLiteral("\n"),
                attributes(body, makeStyle([](ParagraphStyle& s) {
                    // Only lines after the first are indented by 28; the first line keeps the
                    // default indent and starts with the bullet and a tab. The second item is
                    // there to wrap and show the difference.
                    s.headIndent = 28;
                    s.lineSpacing = 3.6;
                })));
        }
        const auto table = std::make_shared<TextTable>(3);
        const QStringList cells
            = { QStringLiteral("Name"), QStringLiteral("Size"), QStringLiteral("Kind"),
                  QStringLiteral("notes.md"), QStringLiteral("12 KB"), QStringLiteral("Text") };
        // The index runs row by row: i / 3 is the row and i % 3 the column, so i = 4 ("12 KB") is
        // row 1, column 1. Each cell is one paragraph with a block of its own, and the common
        // table object is what joins them.
        for (int i = 0; i < cells.size(); ++i) {
            TextTableCellLook look;
            // Top borders belong to the first row and left borders to the first column, so an edge
            // between two cells is drawn by one of them only.
            look.border = { i < 3 ? 1.0 : 0.0, i % 3 == 0 ? 1.0 : 0.0, 1, 1 };
            look.padding = { 7, 12, 7, 12 };
            look.margin.top = i < 3 ? 14 : 0;
            look.borderColor = QColor(200, 200, 205);
            // The header row alone gets a fill; the other cells keep the default background.
            if (i < 3)
                look.backgroundColor = QColor(242, 242, 246);
            look.verticalAlignment = VerticalAlignment::Middle;
            auto block = std::make_shared<TextTableBlock>(
                table, i / 3, i % 3, std::make_shared<TextTableCellLook>(look));
            append(text, cells[i] + QStringLiteral("\n"),
                attributes(
                    i < 3 ? testFont(16, QFont::DemiBold) : body, makeStyle([&](ParagraphStyle& s) {
                        s.textBlock = block;
                        // The middle column is aligned right, in the header as well as below it,
                        // so alignment within a column's width shows in the picture.
                        s.alignment = i % 3 == 1 ? TextAlignment::Right : TextAlignment::Left;
                    })));
        }
        const auto picture = std::make_shared<TextAttachment>();
        picture->setCell(std::make_unique<PictureCell>());
        Attributes image
            = attributes(body, makeStyle([](ParagraphStyle& s) { s.paragraphSpacingBefore = 12; }));
        image.insert(kAttachmentAttribute, AttributeValue(picture));
        append(text, QString(kAttachmentCharacter), image);
        // The leading break ends the paragraph that holds the picture, so the attachment character
        // stands on a line of its own.
        append(text, QStringLiteral("\nThe end.\n"), plain);
        return text;
    }
};

TEST_F(LayoutManagerRenderTest, StyledSampleMatchesGoldenPicture)
{
    // The width must be set before the text is measured against it. With the origin at x = 20, a
    // container of 440 leaves 20 free on the right of the 480 wide canvas.
    container.setSize(QSizeF(440, TextContainer::kUnlimited));
    storage.setAttributedString(sample());
    QImage canvas(480, 560, QImage::Format_RGB32);
    // A new QImage has undefined pixels, so without this the areas no text covers would differ
    // from run to run.
    canvas.fill(Qt::white);
    {
        // The inner scope ends the painter before the canvas is read for the comparison.
        QPainter painter(&canvas);
        painter.setRenderHint(QPainter::Antialiasing);
        // The selection runs from "bold" up to the "F" of the first list item. It thus crosses
        // several styles, a wrapped line and a paragraph end, and takes in the item's bullet and
        // tab.
        const int start = storage.string().indexOf(QStringLiteral("bold"));
        const int end = storage.string().indexOf(QStringLiteral("First"));
        PaintContext context;
        context.origin = QPointF(20, 16);
        context.selection = TextRange { int(start), int(end - start) };
        context.selectionColor = QColor(180, 210, 250);
        manager.draw(painter, canvas.rect(), context);
    }
    EXPECT_TRUE(test::matchesGoldenPicture(
        canvas, QStringLiteral("Platform/Text/render/StyledSample.png")));
}

} // namespace wendroft
