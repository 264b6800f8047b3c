/*
 * Drives the Markdown view with simulated mouse input and checks checkboxes, clicks below the
 * text, links, word and paragraph selection, formulas and images. Points are computed from the
 * laid-out text and are in viewport coordinates, while the layout works in container coordinates,
 * so rectangles are converted first. Clicks that follow each other quickly at one spot count as
 * double or triple clicks, so some tests wait longer than the double-click interval to get
 * separate ones. Callbacks that would open a popover, an image or a link are replaced by
 * recorders.
 */
#include "EditorView/Links.h"
#include "EditorView/MarkdownTextView.h"

#include "BlockModel/MathAttachment.h"
#include "ViewFixture.h"

#include <QGuiApplication>
#include <QImage>
#include <QStyleHints>
#include <QTemporaryDir>

namespace wendroft {
namespace {

using test::ViewFixture;

const QString kObject = QString(QChar(0xFFFC));

class MarkdownTextViewMouse : public ViewFixture
{
protected:
    QWidget* viewport() const { return view->viewport(); }

    void click(QPoint point, Qt::KeyboardModifiers modifiers = {})
    {
        QTest::mouseClick(viewport(), Qt::LeftButton, modifiers, point);
    }

    // Points below the last line, by how far below its bottom they lie.
    QPoint belowLastLine(qreal distance) const
    {
        // The last character is the closing line feed, and its line fragment is the last line,
        // even if that paragraph is empty.
        const int last = controller->storage().length() - 1;
        const QRectF line = view->textGeometry().viewportRectFromContainer(
            view->layoutManager().lineFragmentRect(last));
        return QPointF(line.left() + 20, line.bottom() + distance).toPoint();
    }
};

TEST_F(MarkdownTextViewMouse, CheckboxClickTogglesTheTaskAndKeepsTheSelection)
{
    load(QStringLiteral("- [ ] buy milk\n\nother words\n"));
    select(QStringLiteral("other"));
    const TextRange kept = selection();
    const int item = indexOf(QStringLiteral("buy"));
    const QRectF line = view->textGeometry().viewportRectFromContainer(
        view->layoutManager().lineFragmentRect(item));
    const QRectF glyph = view->textGeometry().viewportRectFromContainer(
        view->layoutManager().boundingRect({ item, 1 }));
    // The checkbox sits in the margin before the item's text.
    std::optional<QPoint> box;
    // Walks left from the first letter, one unit at a time at mid-glyph height, until the layout
    // reports a checkbox. It gives up 60 units left of the line, and the assertion below then
    // fails.
    for (qreal x = glyph.left() - 1; x > line.left() - 60 && !box; x -= 1) {
        const QPointF point(x, glyph.center().y());
        auto* manager = &controller->layoutManager();
        if (manager->taskCheckbox(view->textGeometry().containerPointFromViewport(point)))
            box = point.toPoint();
    }
    ASSERT_TRUE(box.has_value());
    click(*box);
    EXPECT_EQ(markdown(), QStringLiteral("- [x] buy milk\n\nother words\n"));
    EXPECT_EQ(selection(), kept);
    // The toggle has to be undoable like a text edit.
    QTest::keyClick(view, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(markdown(), QStringLiteral("- [ ] buy milk\n\nother words\n"));
}

TEST_F(MarkdownTextViewMouse, ClickFarBelowTheLastLineAppendsOneParagraph)
{
    struct Case
    {
        const char* name;
        qreal below;
        Qt::KeyboardModifiers modifiers;
        bool appends;
    };
    // Distance alone is not enough: at 40 units a plain click adds a paragraph, but Shift or
    // Control stops it.
    const Case cases[] = {
        { "WithinSixPoints", 4, {}, false },
        { "WellBelow", 40, {}, true },
        { "WellBelowWithShift", 40, Qt::ShiftModifier, false },
        { "WellBelowWithControl", 40, Qt::ControlModifier, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        load(QStringLiteral("Only line\n"));
        // "Only line" and its line feed make 10 characters. The new paragraph adds a line feed,
        // giving 11, and the caret goes to 10.
        const int end = controller->storage().length();
        click(belowLastLine(c.below), c.modifiers);
        EXPECT_EQ(controller->storage().length(), c.appends ? end + 1 : end);
        if (c.appends) {
            EXPECT_EQ(selection(), TextRange(end, 0));
            QTest::keyClicks(view, QStringLiteral("next"));
            EXPECT_EQ(markdown(), QStringLiteral("Only line\n\nnext\n"));
        }
    }
}

TEST_F(MarkdownTextViewMouse, ClickBelowAnEmptyLastParagraphAppendsNothing)
{
    load(QStringLiteral("Text\n"));
    // The first click adds the empty paragraph, so the length read after it is the one the second
    // click must keep.
    click(belowLastLine(40));
    const int end = controller->storage().length();
    // The time that passes is what the view looks at: past the double-click interval, a new click.
    QTest::qWait(QGuiApplication::styleHints()->mouseDoubleClickInterval() + 50);
    click(belowLastLine(40));
    EXPECT_EQ(controller->storage().length(), end);
}

TEST_F(MarkdownTextViewMouse, ControlClickOnALinkOpensItAndLeavesTheCaret)
{
    load(QStringLiteral("See [the site](https://example.org/page) here.\n"));
    std::vector<QUrl> opened;
    // Records the address instead of opening it outside the test.
    view->links().opener.openExternal = [&](const QUrl& url) { opened.push_back(url); };
    view->setSelection(TextSelection::caret(1));
    click(pointAt(QStringLiteral("site")), Qt::ControlModifier);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened.front(), QUrl(QStringLiteral("https://example.org/page")));
    EXPECT_EQ(selection(), TextRange(1, 0));

    // The time that passes is what the view looks at: past the double-click interval, a new click.
    QTest::qWait(QGuiApplication::styleHints()->mouseDoubleClickInterval() + 50);
    // With no link under the pointer, Control makes no difference: the caret moves to the click.
    click(pointAt(QStringLiteral("here")), Qt::ControlModifier);
    EXPECT_EQ(opened.size(), 1u) << "plain text is a normal click";
    EXPECT_TRUE(selection().isEmpty());
    EXPECT_NEAR(selection().location, indexOf(QStringLiteral("here")), 1);
}

TEST_F(MarkdownTextViewMouse, LinkHitNeedsThePointOnTheLinkGlyphs)
{
    load(QStringLiteral("Text before [link](https://example.org)\n"));
    const int last = indexOf(QStringLiteral("link")) + 3;
    const QRectF glyph = view->textGeometry().viewportRectFromContainer(
        view->layoutManager().boundingRect({ last, 1 }));
    // The centre of the k is on the link. The hit must still cover the whole link, 4 characters
    // from index 12, not just that letter.
    const auto hit = view->links().hit(glyph.center());
    ASSERT_TRUE(hit.has_value());
    EXPECT_EQ(hit->url, QStringLiteral("https://example.org"));
    EXPECT_EQ(hit->range, TextRange(indexOf(QStringLiteral("link")), 4));
    EXPECT_FALSE(view->links().hit(QPointF(glyph.right() + 30, glyph.center().y())).has_value())
        << "past the end of the line";
}

TEST_F(MarkdownTextViewMouse, ClicksAndDragsSelectWordsParagraphsAndRanges)
{
    load(QStringLiteral("Alpha beta gamma\n\nSecond paragraph here\n"));
    const QPoint inBeta = pointAt(QStringLiteral("beta"), 1);
    click(inBeta);
    EXPECT_TRUE(selection().isEmpty());
    EXPECT_NEAR(selection().location, indexOf(QStringLiteral("beta")) + 1, 1);
    // The point stays the same and no wait comes between, so this is a double click and the next
    // one a triple click.
    click(inBeta);
    EXPECT_EQ(selection(), TextRange(indexOf(QStringLiteral("beta")), 4));
    click(inBeta);
    EXPECT_EQ(selection().location, 0);
    // "Alpha beta gamma" has 16 characters; more is accepted, so the paragraph's line feed may be
    // included.
    EXPECT_GE(selection().length, 16);

    // The time that passes is what the view looks at: past the double-click interval, a new click.
    QTest::qWait(QGuiApplication::styleHints()->mouseDoubleClickInterval() + 50);
    const QPoint from = pointAt(QStringLiteral("Second"));
    const QPoint to = pointAt(QStringLiteral("here"));
    QTest::mousePress(viewport(), Qt::LeftButton, {}, from);
    QTest::mouseMove(viewport(), to);
    QTest::mouseRelease(viewport(), Qt::LeftButton, {}, to);
    const QString selected = text().mid(selection().location, selection().length);
    // The drag may start or end on either side of the letter it points at, so the S and the h may
    // be in or out: at least 16 characters, at most 18.
    EXPECT_TRUE(selected.contains(QStringLiteral("econd paragraph "))) << selected.toStdString();
    EXPECT_LE(selected.size(), 18);
}

TEST_F(MarkdownTextViewMouse, FormulaClickOpensItsEditorAndDoubleClickDoesNothingMore)
{
    load(QStringLiteral("Area $a^2$ square\n"));
    std::vector<MathPopoverRequest> requests;
    view->services.presentMathPopover
        = [&](const MathPopoverRequest& request) { requests.push_back(request); };
    const int formula = indexOf(kObject);
    ASSERT_GE(formula, 0);
    const QPoint point = pointAt(TextRange { formula, 1 });
    click(point);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests.front().initial, QStringLiteral("a^2"));
    EXPECT_TRUE(requests.front().hasExisting);
    EXPECT_EQ(selection(), TextRange(formula, 1));
    // Second half of a double click: it must neither ask for another popover nor drop the
    // selection.
    click(point);
    EXPECT_EQ(requests.size(), 1u);
    EXPECT_EQ(selection(), TextRange(formula, 1));
}

TEST_F(MarkdownTextViewMouse, ImageClickSelectsItAndDoubleClickOpensIt)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    QImage picture(8, 8, QImage::Format_RGB32);
    picture.fill(Qt::red);
    ASSERT_TRUE(picture.save(folder.filePath(QStringLiteral("cat.png"))));
    // The document file itself is never written. Its address gives the folder in which the
    // relative cat.png is looked up.
    controller->load(QStringLiteral("Look ![cat](cat.png) here\n"),
        QUrl::fromLocalFile(folder.filePath(QStringLiteral("doc.md"))));
    std::vector<QUrl> opened;
    view->services.openImage = [&](const QUrl& url) { opened.push_back(url); };
    const int image = indexOf(kObject);
    ASSERT_GE(image, 0);
    const QPoint point = pointAt(TextRange { image, 1 });
    // The first click may only select the image; opening waits for the second, which follows at
    // once and so makes a double click.
    click(point);
    EXPECT_EQ(selection(), TextRange(image, 1));
    EXPECT_TRUE(opened.empty());
    click(point);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened.front(), QUrl::fromLocalFile(folder.filePath(QStringLiteral("cat.png"))));
}

} // namespace
} // namespace wendroft
