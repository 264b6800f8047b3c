/*
 * Sends Qt input events to two small widgets and checks what they report back: a text composer
 * that calls submit and cancel callbacks, and a button that emits a clicked signal. Both fixtures
 * turn those reports into counters, show their widget and wait until it is exposed before a test
 * sends input. The tests then compare the counters, the text, the content height or rendered
 * pictures.
 */
#include "AI/UI/ComposerTextView.h"

#include "AI/UI/CircleButton.h"
#include "Appearance/Palette.h"

#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QMimeData>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>

#include <gtest/gtest.h>

namespace wendroft {
namespace {

using namespace Qt::StringLiterals;

class ComposerTextViewTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        composer.resize(240, 60);
        composer.onSubmit = [this] { ++submits; };
        composer.onCancel = [this] { ++cancels; };
        composer.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&composer));
    }

    ComposerTextView composer;
    int submits = 0;
    int cancels = 0;
};

TEST_F(ComposerTextViewTest, ReturnSendsAndModifiedReturnStartsALine)
{
    struct Case
    {
        const char* name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        bool sends;
    };
    // Keypad Enter arrives with KeypadModifier set, so it has to send although its modifiers are
    // not empty. Meta does not turn Return into a line break either, while Shift, Control and Alt
    // do.
    const Case cases[] = {
        { "Return", Qt::Key_Return, Qt::NoModifier, true },
        { "Enter", Qt::Key_Enter, Qt::KeypadModifier, true },
        { "MetaReturn", Qt::Key_Return, Qt::MetaModifier, true },
        { "ShiftReturn", Qt::Key_Return, Qt::ShiftModifier, false },
        { "ControlReturn", Qt::Key_Return, Qt::ControlModifier, false },
        { "AltReturn", Qt::Key_Return, Qt::AltModifier, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        composer.setPlainText(u"a"_s);
        // setPlainText leaves the cursor at the start, where a line break would give "\na" instead
        // of the expected "a\n".
        composer.moveCursor(QTextCursor::End);
        // The composer and its counter live on from case to case, so each case starts from zero.
        submits = 0;
        QTest::keyClick(&composer, c.key, c.modifiers);
        EXPECT_EQ(submits, c.sends ? 1 : 0);
        EXPECT_EQ(composer.toPlainText(), c.sends ? u"a"_s : u"a\n"_s);
    }
}

TEST_F(ComposerTextViewTest, EscapeCancels)
{
    QTest::keyClick(&composer, Qt::Key_Escape);
    EXPECT_EQ(cancels, 1);
    EXPECT_EQ(submits, 0);
}

TEST_F(ComposerTextViewTest, PastingStyledTextOrAnImageInsertsOnlyPlainText)
{
    // The clipboard takes ownership of the data it is given, so the test does not delete it.
    auto* styled = new QMimeData;
    styled->setHtml(u"<b>bold</b> <i>words</i>"_s);
    styled->setText(u"bold words"_s);
    QApplication::clipboard()->setMimeData(styled);
    composer.paste();
    EXPECT_EQ(composer.toPlainText(), u"bold words"_s);
    // The text alone would look the same if the bold format had come along, so the format of the
    // first fragment is checked too.
    EXPECT_NE(QTextCursor(composer.document()).block().begin().fragment().charFormat().fontWeight(),
        QFont::Bold);

    composer.clear();
    auto* image = new QMimeData;
    QImage picture(4, 4, QImage::Format_RGB32);
    picture.fill(Qt::red);
    image->setImageData(picture);
    QApplication::clipboard()->setMimeData(image);
    composer.paste();
    // An inserted image would stand in the text as an object replacement character, so empty text
    // rules it out.
    EXPECT_TRUE(composer.toPlainText().isEmpty());
}

TEST_F(ComposerTextViewTest, ContentHeightGrowsWithLines)
{
    composer.setPlainText(u"one line"_s);
    const int one = composer.contentHeight();
    // The exact height depends on the font, hence bounds. The lower one shows that the line itself
    // is counted on top of the two insets.
    EXPECT_LT(one, 26);
    EXPECT_GT(one, 2 * ComposerTextView::kVerticalInset);
    composer.setPlainText(u"1\n2\n3\n4\n5\n6\n7\n8\n9\n10"_s);
    EXPECT_GT(composer.contentHeight(), 150);
}

TEST_F(ComposerTextViewTest, PlaceholderShowsOnlyWhileEmpty)
{
    const QString placeholder = u"Ask the assistant about anything in this rather long document"_s;
    composer.setCursorWidth(0); // a blinking caret would make pictures differ
    auto picture = [this] { return composer.viewport()->grab().toImage(); };
    const QImage blank = picture();
    composer.setPlaceholder(placeholder);
    EXPECT_NE(picture(), blank);
    QTest::keyClick(&composer, Qt::Key_A);
    // If the placeholder were still painted behind the letter, taking it away would change the
    // picture.
    const QImage typed = picture();
    composer.setPlaceholder(QString());
    EXPECT_EQ(picture(), typed);
}

class CircleButtonTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QObject::connect(&button, &CircleButton::clicked, [this] { ++clicks; });
        host.resize(100, 100);
        button.setParent(&host);
        button.move(10, 10);
        host.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    }

    // Declared before the button and so destroyed after it: the button leaves its parent first,
    // and the host does not try to delete a member of the fixture.
    QWidget host;
    CircleButton button { 24 };
    int clicks = 0;
};

TEST_F(CircleButtonTest, ReleaseOutsideDoesNotClick)
{
    QTest::mousePress(&button, Qt::LeftButton, {}, QPoint(12, 12));
    // Positions are relative to the button at (10, 10), so this one is (70, 70) in the host: off
    // the button but still inside the 100 by 100 window.
    QTest::mouseRelease(&button, Qt::LeftButton, {}, QPoint(60, 60));
    EXPECT_EQ(clicks, 0);
    // A complete click must still count after the abandoned press, and count once.
    QTest::mouseClick(&button, Qt::LeftButton, {}, QPoint(12, 12));
    EXPECT_EQ(clicks, 1);
}

TEST_F(CircleButtonTest, DisabledButtonIgnoresClicksAndKeepsItsAlpha)
{
    button.setEnabled(false);
    button.setAlpha(0.35);
    QTest::mouseClick(&button, Qt::LeftButton, {}, QPoint(12, 12));
    EXPECT_EQ(clicks, 0);
    EXPECT_EQ(button.alpha(), 0.35);
}

} // namespace
} // namespace wendroft
