// Input method compositions in the real program's window, in the rich text and the source: the
// events a platform input method sends, and the mouse and focus changes a user makes meanwhile.
#include "App/ShellFixture.h"
#include "Editor/Layout/EditorLayoutManager.h"
#include "EditorView/MarkdownTextView.h"
#include "Platform/Text/LayoutManager.h"
#include "Platform/Text/TextStorage.h"
#include "Support/WindowActivation.h"
#include "Workspace/DocumentTab.h"
#include "Workspace/EditorViewController.h"
#include "Workspace/WorkspaceWindowController.h"

#include <QApplication>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QTest>
#include <QTextCharFormat>
#include <QVBoxLayout>
#include <QWindow>

#include <gtest/gtest.h>

namespace wendroft {
namespace {

using namespace Qt::StringLiterals;

enum class Mode { Rich, Source };

const QByteArray kDocument = "Alpha beta\n\nGamma delta\n";

class InputMethodWindow : public test::ShellFixture
{
protected:
    // Opens the document in the mode under test and waits until it can be typed in.
    WorkspaceWindowController* open(const QString& file, Mode mode)
    {
        auto* window = static_cast<WorkspaceWindowController*>(m_delegate->open(file));
        EXPECT_NE(window, nullptr);
        if (!window)
            return nullptr;
        window->window()->resize(1000, 700);
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window->window()));
        EXPECT_TRUE(QTest::qWaitFor([&] {
            return window->current().file && QApplication::focusWidget() == view(window)
                && view(window)->isEditable();
        }));
        EXPECT_TRUE(takeActivation(window->window()));
        if (mode == Mode::Source) {
            key(window, Qt::Key_Slash, Qt::ControlModifier);
            EXPECT_TRUE(QTest::qWaitFor([&] {
                return window->current().editorVC().isSourceMode()
                    && QApplication::focusWidget() == view(window);
            }));
        }
        return window;
    }

    static TextView* view(WorkspaceWindowController* window)
    {
        return window->current().editorVC().activeTextView();
    }

    static QString shown(WorkspaceWindowController* window)
    {
        return view(window)->textStorage().string();
    }

    static void key(
        WorkspaceWindowController* window, int key, Qt::KeyboardModifiers modifiers = {})
    {
        EXPECT_TRUE(takeActivation(window->window()));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key(key), modifiers);
    }

    static void type(WorkspaceWindowController* window, const QString& text)
    {
        EXPECT_TRUE(takeActivation(window->window()));
        QTest::keyClicks(QApplication::focusWidget(), text);
    }

    // What a platform input method sends to the focus object: the composition so far, underlined,
    // with its caret at its end, and what it commits.
    static void compose(const QString& preedit, const QString& commit = {})
    {
        QList<QInputMethodEvent::Attribute> attributes;
        if (!preedit.isEmpty()) {
            QTextCharFormat underlined;
            underlined.setUnderlineStyle(QTextCharFormat::SingleUnderline);
            attributes << QInputMethodEvent::Attribute(
                QInputMethodEvent::TextFormat, 0, int(preedit.size()), underlined);
            attributes << QInputMethodEvent::Attribute(
                QInputMethodEvent::Cursor, int(preedit.size()), 1);
        }
        QInputMethodEvent event(preedit, attributes);
        event.setCommitString(commit);
        QObject* focus = QGuiApplication::focusObject();
        ASSERT_NE(focus, nullptr);
        QApplication::sendEvent(focus, &event);
    }

    // A click just inside the left edge of the first character of needle.
    static void clickBefore(TextView* view, const QString& needle)
    {
        const int at = int(view->textStorage().string().indexOf(needle));
        ASSERT_GE(at, 0) << needle.toStdString();
        const QRectF glyph = view->textGeometry().viewportRectFromContainer(
            view->layoutManager().boundingRect({ at, 1 }));
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
            QPoint(int(glyph.left()) + 1, int(glyph.center().y())));
    }

    // A picture of the window once the rich text's caret has finished gliding.
    static void savePicture(WorkspaceWindowController* window, const QString& name)
    {
        if (auto* rich = qobject_cast<MarkdownTextView*>(view(window))) {
            EXPECT_TRUE(QTest::qWaitFor([&] { return !rich->smoothCaret().isGliding(); }));
        }
        view(window)->viewport()->repaint();
        window->window()->grab().save(name);
    }

    static bool save(WorkspaceWindowController* window)
    {
        key(window, Qt::Key_S, Qt::ControlModifier);
        return QTest::qWaitFor([&] { return !window->current().isDirty(); });
    }
};

class InputMethodInEitherMode : public InputMethodWindow, public ::testing::WithParamInterface<Mode>
{
protected:
    // The rich text holds paragraphs one line feed apart.
    static QString asShown(QString markdown)
    {
        return GetParam() == Mode::Rich ? markdown.replace(u"\n\n"_s, u"\n"_s) : markdown;
    }

    static QString picture(const QString& name)
    {
        return name + (GetParam() == Mode::Rich ? u"-rich.png"_s : u"-source.png"_s);
    }
};

// The composed syllable stays where it was shown, committed as one undo step; the click puts the
// caret where it was made and the next key lands there.
TEST_P(InputMethodInEitherMode, ACompositionInterruptedByAClickIsCommittedWhereItWasShown)
{
    const QString file = write(u"click.md"_s, kDocument);
    WorkspaceWindowController* window = open(file, GetParam());
    ASSERT_NE(window, nullptr);
    TextView* text = view(window);
    key(window, Qt::Key_Home, Qt::ControlModifier);
    key(window, Qt::Key_End);

    compose(u"ㅎ"_s);
    compose(u"하"_s);
    compose(u"한"_s);
    ASSERT_TRUE(text->composition().isActive());
    EXPECT_EQ(shown(window), asShown(QString::fromUtf8(kDocument)))
        << "a composition is not yet text";
    savePicture(window, picture(u"ime-composing"_s));

    clickBefore(text, u"delta"_s);
    EXPECT_FALSE(text->composition().isActive());
    EXPECT_EQ(shown(window), asShown(u"Alpha beta한\n\nGamma delta\n"_s));
    EXPECT_EQ(text->selectedRange(), (TextRange { int(shown(window).indexOf(u"delta"_s)), 0 }));
    savePicture(window, picture(u"ime-interrupted"_s));

    type(window, u"x"_s);
    EXPECT_EQ(shown(window), asShown(u"Alpha beta한\n\nGamma xdelta\n"_s));
    ASSERT_TRUE(save(window));
    EXPECT_EQ(read(file), u"Alpha beta한\n\nGamma xdelta\n"_s.toUtf8());

    key(window, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(shown(window), asShown(u"Alpha beta한\n\nGamma delta\n"_s));
    key(window, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(shown(window), asShown(QString::fromUtf8(kDocument)));
    ASSERT_TRUE(save(window));
    EXPECT_EQ(read(file), kDocument);
}

// Another window taking the focus ends the composition the same way. An input method that commits
// the syllable once more with its next composition does not type it twice.
TEST_P(InputMethodInEitherMode, AFocusLossCommitsTheCompositionOnce)
{
    const QString file = write(u"focus.md"_s, kDocument);
    WorkspaceWindowController* window = open(file, GetParam());
    ASSERT_NE(window, nullptr);
    TextView* text = view(window);
    key(window, Qt::Key_Home, Qt::ControlModifier);
    key(window, Qt::Key_End);
    compose(u"한"_s);
    ASSERT_TRUE(text->composition().isActive());

    QWidget other;
    auto* field = new QLineEdit(&other);
    (new QVBoxLayout(&other))->addWidget(field);
    other.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&other));
    ASSERT_TRUE(takeActivation(&other, field));
    EXPECT_FALSE(text->composition().isActive());
    EXPECT_EQ(shown(window), asShown(u"Alpha beta한\n\nGamma delta\n"_s));
    savePicture(window, picture(u"ime-focus-lost"_s));

    ASSERT_TRUE(takeActivation(window->window(), text));
    ASSERT_TRUE(QTest::qWaitFor([&] {
        window->window()->windowHandle()->requestActivate();
        return QGuiApplication::focusObject() == text;
    }));
    compose(u"ㄱ"_s, u"한"_s);
    EXPECT_EQ(shown(window), asShown(u"Alpha beta한\n\nGamma delta\n"_s));
    compose(QString(), u"가"_s);
    type(window, u"!"_s);
    EXPECT_EQ(shown(window), asShown(u"Alpha beta한가!\n\nGamma delta\n"_s));
    EXPECT_TRUE(field->text().isEmpty());
    ASSERT_TRUE(save(window));
    EXPECT_EQ(read(file), u"Alpha beta한가!\n\nGamma delta\n"_s.toUtf8());
}

// A save asked for while composing writes what the composition shows, as text of the document.
TEST_P(InputMethodInEitherMode, SavingWhileComposingWritesTheComposition)
{
    const QString file = write(u"save.md"_s, kDocument);
    WorkspaceWindowController* window = open(file, GetParam());
    ASSERT_NE(window, nullptr);
    TextView* text = view(window);
    key(window, Qt::Key_Home, Qt::ControlModifier);
    key(window, Qt::Key_End);
    compose(u"한"_s);
    ASSERT_TRUE(save(window));
    EXPECT_FALSE(text->composition().isActive());
    EXPECT_EQ(read(file), u"Alpha beta한\n\nGamma delta\n"_s.toUtf8());

    compose(u"ㄱ"_s, u"한"_s); // an input method that was not told repeats it
    compose(QString(), u"글"_s);
    type(window, u"!"_s);
    EXPECT_EQ(shown(window), asShown(u"Alpha beta한글!\n\nGamma delta\n"_s));
}

// A composition over a selection shows its own caret; once committed (shorter than it was
// composed), the caret stands after the new text.
TEST_P(InputMethodInEitherMode, TheCaretFollowsACompositionThatReplacesASelection)
{
    const QString file = write(u"selection.md"_s, kDocument);
    WorkspaceWindowController* window = open(file, GetParam());
    ASSERT_NE(window, nullptr);
    TextView* text = view(window);
    key(window, Qt::Key_Home, Qt::ControlModifier);
    key(window, Qt::Key_End);
    key(window, Qt::Key_Left, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_EQ(text->selectedRange(), (TextRange { 6, 4 }));

    // The rich text draws a caret of its own, gliding to where the view says the caret is.
    auto* rich = qobject_cast<MarkdownTextView*>(text);
    const auto expectCaretDrawnAt = [&](qreal x) {
        EXPECT_NEAR(text->textGeometry().caretRect().left(), x, 1.5);
        if (!rich)
            return;
        SmoothCaret& caret = rich->smoothCaret();
        ASSERT_TRUE(QTest::qWaitFor([&] { return caret.isShown() && !caret.isGliding(); }));
        EXPECT_NEAR(
            text->textGeometry().viewportRectFromContainer(caret.target()).center().x(), x, 2.5);
    };

    compose(u"にほん"_s);
    const QRectF space = text->textGeometry().viewportRectFromContainer(
        text->layoutManager().boundingRect({ 5, 1 }));
    EXPECT_GT(text->textGeometry().caretRect().left(), space.right() + 2 * space.height() / 2)
        << "the caret stands after the composition, not at the selection's start";
    expectCaretDrawnAt(text->textGeometry().caretRect().left());
    savePicture(window, picture(u"ime-over-selection"_s));

    compose(QString(), u"日本"_s);
    EXPECT_EQ(shown(window), asShown(u"Alpha 日本\n\nGamma delta\n"_s));
    EXPECT_EQ(text->selectedRange(), (TextRange { 8, 0 }));
    const QRectF glyph = text->textGeometry().viewportRectFromContainer(
        text->layoutManager().boundingRect({ 7, 1 }));
    expectCaretDrawnAt(glyph.right());
    savePicture(window, picture(u"ime-replaced-selection"_s));

    type(window, u"!"_s);
    ASSERT_TRUE(save(window));
    EXPECT_EQ(read(file), u"Alpha 日本!\n\nGamma delta\n"_s.toUtf8());
}

INSTANTIATE_TEST_SUITE_P(Modes, InputMethodInEitherMode,
    ::testing::Values(Mode::Rich, Mode::Source),
    [](const auto& info) { return info.param == Mode::Rich ? "Rich" : "Source"; });

// The hint of an empty paragraph gives way to a composition and comes back when it is dropped.
TEST_F(InputMethodWindow, ThePlaceholderHidesWhileACompositionIsShown)
{
    const QString file = write(u"placeholder.md"_s, "Text\n");
    WorkspaceWindowController* window = open(file, Mode::Rich);
    ASSERT_NE(window, nullptr);
    auto* rich = static_cast<MarkdownTextView*>(view(window));
    auto& manager = static_cast<EditorLayoutManager&>(rich->layoutManager());
    key(window, Qt::Key_End, Qt::ControlModifier);
    key(window, Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return manager.placeholder().has_value(); }))
        << shown(window).toStdString() << " caret " << rich->selectedRange().location << " focus "
        << rich->hasFocus();

    compose(u"にほ"_s);
    EXPECT_FALSE(manager.placeholder().has_value());
    savePicture(window, u"ime-placeholder-composing.png"_s);
    compose(QString());
    EXPECT_TRUE(manager.placeholder().has_value());

    compose(u"にほん"_s);
    compose(QString(), u"日本"_s);
    EXPECT_FALSE(manager.placeholder().has_value());
    ASSERT_TRUE(save(window));
    EXPECT_EQ(read(file), "Text\n\n日本\n");
}

// Switching to the source while composing takes the composition along as text.
TEST_F(InputMethodWindow, ACompositionGoesOverToTheSource)
{
    const QString file = write(u"switch.md"_s, kDocument);
    WorkspaceWindowController* window = open(file, Mode::Rich);
    ASSERT_NE(window, nullptr);
    key(window, Qt::Key_Home, Qt::ControlModifier);
    key(window, Qt::Key_End);
    compose(u"한"_s);
    key(window, Qt::Key_Slash, Qt::ControlModifier);
    ASSERT_TRUE(QTest::qWaitFor([&] {
        return window->current().editorVC().isSourceMode()
            && QApplication::focusWidget() == view(window);
    }));
    EXPECT_EQ(shown(window), u"Alpha beta한\n\nGamma delta\n"_s);
    type(window, u"!"_s);
    EXPECT_EQ(shown(window), u"Alpha beta한!\n\nGamma delta\n"_s);
}

} // namespace
} // namespace wendroft
