// The rich editor in a real document window, driven by keys and the mouse: find and replace through
// the Edit menu's items and their keys, a live change of appearance through the preferences, the
// floating panels' backgrounds and the desktop's contrast setting.

#include "../Support/FakePortal.h"
#include "Appearance/Palette.h"
#include "EditorView/Widgets/OverlayPanel.h"
#include "EditorView/Widgets/WidgetLooks.h"
#include "Platform/Text/DynamicColor.h"
#include "Platform/Text/LayoutManager.h"
#include "Platform/Text/TextStorage.h"
#include "Platform/Widgets/FindBar.h"
#include "ShellFixture.h"
#include "Support/Accessibility.h"
#include "Support/TestOutput.h"
#include "Support/WindowActivation.h"
#include "Workspace/StatusBarView.h"

#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScreen>
#include <QToolButton>

#include <cmath>

namespace wendroft::test {
namespace {

// Relative luminance of an sRGB colour: the channels, each from 0 to 1, are linearised and then
// weighted for how bright the eye sees them. The weights add up to 1, so black gives 0 and white
// gives 1.
double luminance(const QColor& colour)
{
    // Near black the sRGB curve is a straight line, above it a power curve. Averaging the raw
    // channel values instead would overstate how light a mid grey is.
    const auto linear
        = [](double c) { return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
    return 0.2126 * linear(colour.redF()) + 0.7152 * linear(colour.greenF())
        + 0.0722 * linear(colour.blueF());
}

// Contrast ratio of two colours, from 1 for equal luminance to 21 for black on white: (1 + 0.05) /
// (0 + 0.05). The order of the arguments does not matter, so the ratio cannot tell which colour is
// the lighter one.
double contrast(const QColor& a, const QColor& b)
{
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// Drives one document window. A test calls open() first: it sets m_main, which shot() and
// openFindMenu() use without a check. Helpers that return a value use EXPECT, because ASSERT needs
// a void function; tests therefore check the returned pointer or list themselves where going on
// without it makes no sense.
class RichEditorWindow : public ShellFixture
{
protected:
    // Opens the file in the program's window, active, with the caret in the rich text.
    TextView* open(const QString& name, const QByteArray& markdown)
    {
        // The document arrives as a launch argument, so the program makes its own window for it.
        m_delegate->didFinishLaunching({ write(name, markdown) });
        m_main = window()->window();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(m_main));
        TextView* view = editor(window(), 0);
        // A document just opened takes keys and clicks once it has been drawn.
        EXPECT_TRUE(QTest::qWaitFor([&] { return view->isEditable(); }));
        // Activation comes last, after the view has become editable: the tests send keys to
        // whatever widget has the focus, and that must be the rich text.
        EXPECT_TRUE(takeActivation(m_main, view));
        return view;
    }

    // Clicks just inside the left edge of the character at index: the caret goes before it.
    static void clickAt(TextView* view, int index)
    {
        // The layout answers in container coordinates and the mouse needs viewport ones. If the
        // character has no rectangle, value(0) gives an empty one and the click lands in the
        // viewport's top left corner.
        const QRectF rect = view->textGeometry().viewportRectFromContainer(
            view->layoutManager().enclosingRects(TextRange { index, 1 }).value(0));
        // The vertical centre keeps the click on the character's own line.
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
            QPoint(int(rect.left()) + 1, int(rect.center().y())));
    }

    // Offset in the text storage, the same counting that selectedRange() uses, or -1 when the text
    // is absent. To find a later occurrence, pass a start beyond the previous one, as second + 1
    // does.
    static int indexOf(const TextView* view, const QString& text, int from = 0)
    {
        return int(view->textStorage().string().indexOf(text, from));
    }

    // Asked anew at each use, since the focus moves between the page, the find bar's fields and
    // the preferences. It is null while no widget of the program has the focus.
    static QWidget* focus() { return QApplication::focusWidget(); }

    // The window as the screen shows it.
    bool shot(const QString& name) const
    {
        // Pending paints must run first, or the picture shows the state before the last key.
        QApplication::processEvents();
        return wendroft::test::savePictureToLookAt(
            m_main->screen()->grabWindow(m_main->winId()), name);
    }

    // First child of the given type with exactly this label, or null. A line edit is known by its
    // placeholder, because its text is whatever has been typed so far. The choice is made at
    // compile time, as buttons have no placeholderText() to call.
    template <typename Widget> static Widget* childWith(QWidget* parent, const QString& text)
    {
        for (Widget* child : parent->findChildren<Widget*>()) {
            if constexpr (std::is_same_v<Widget, QLineEdit>) {
                if (child->placeholderText() == text)
                    return child;
            } else if (child->text() == text) {
                return child;
            }
        }
        return nullptr;
    }

    // Opens the Edit menu and its Find submenu with the mouse; returns the submenu's items,
    // validated as the user sees them.
    QList<QAction*> openFindMenu()
    {
        // Menus are found by their localised titles, so the lookup works in whatever language the
        // program runs.
        QMenuBar* bar = m_main->menuBar();
        QAction* edit = nullptr;
        for (QAction* item : bar->actions()) {
            if (item->text() == L(QStringLiteral("menu.edit")))
                edit = item;
        }
        EXPECT_NE(edit, nullptr);
        // The expectation above records the failure but does not stop; the empty list makes the
        // caller's check on the number of items fail instead of a null menu being used.
        if (!edit)
            return {};
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(edit).center());
        QMenu* menu = edit->menu();
        EXPECT_TRUE(QTest::qWaitFor([&] { return menu->isVisible(); }));
        QAction* find = nullptr;
        for (QAction* item : menu->actions()) {
            if (item->text() == L(QStringLiteral("menu.edit.find")))
                find = item;
        }
        EXPECT_NE(find, nullptr);
        if (!find)
            return {};
        // The pointer is moved onto the item before the click, as a hand would do it.
        QTest::mouseMove(menu, menu->actionGeometry(find).center());
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(find).center());
        EXPECT_TRUE(QTest::qWaitFor([&] { return find->menu()->isVisible(); }));
        // Innermost first: callers take first() as the Find submenu, and closeMenus() hides it
        // before its parent.
        m_openMenus = { find->menu(), menu };
        return find->menu()->actions();
    }

    // Does no more than process events when no menu is recorded, so it can be called whether or
    // not an item was chosen.
    void closeMenus()
    {
        for (QMenu* menu : m_openMenus)
            menu->hide();
        m_openMenus.clear();
        QApplication::processEvents();
    }

    // Opens the preferences by their key and returns the window, or null when it never shows. It
    // is a separate top-level window, so it is looked for among those, by object name, which does
    // not change with the language.
    QWidget* openPreferences()
    {
        QTest::keyClick(focus(), Qt::Key_Comma, Qt::ControlModifier);
        QWidget* preferences = nullptr;
        EXPECT_TRUE(QTest::qWaitFor([&] {
            for (QWidget* widget : QApplication::topLevelWidgets()) {
                if (widget->objectName() == QLatin1String("preferences") && widget->isVisible())
                    preferences = widget;
            }
            return preferences != nullptr;
        }));
        // The null check comes first, as there is no window to wait for when the search above
        // timed out.
        EXPECT_TRUE(preferences && QTest::qWaitForWindowExposed(preferences));
        return preferences;
    }

    // Null until open() has run.
    QMainWindow* m_main = nullptr;
    // The menus openFindMenu() left open, submenu first.
    QList<QMenu*> m_openMenus;
};

// Follows one query through the bar: typing, clearing, stepping, replacing one match, replacing
// the rest and closing. The steps build on each other, since every one starts from the selection
// and the query the last one left.
TEST_F(RichEditorWindow, CtrlFFindsAndSelectsMatchesAndTheBarReplacesThem)
{
    const QByteArray markdown = "alpha beta alpha\n\ngamma alpha\n";
    TextView* view = open(QStringLiteral("find.md"), markdown);
    // Starting at 1 passes over the match at 0, so this is the alpha after beta.
    const int second = indexOf(view, QStringLiteral("alpha"), 1);
    const int third = indexOf(view, QStringLiteral("alpha"), second + 1);
    // Offset 6 is just before beta, between the first match and the second. That is why Return
    // later has to select the second and not the one at 0.
    clickAt(view, 6);
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->selectedRange() == TextRange { 6, 0 }; }));

    QTest::keyClick(focus(), Qt::Key_F, Qt::ControlModifier);
    auto* bar = qobject_cast<FindBar*>(view->findCommands().barSlot().bar());
    ASSERT_NE(bar, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return bar->isVisible(); }));
    EXPECT_FALSE(bar->isReplaceShown());
    // The focus may move into the bar a moment after it shows, so events run before it is checked.
    QApplication::processEvents();
    ASSERT_TRUE(bar->isAncestorOf(focus())) << "the words typed next go into the find field";
    QTest::keyClicks(focus(), QStringLiteral("alpha"));
    // Letters that went to the page by mistake would show up here.
    EXPECT_EQ(currentText(window()), QString::fromUtf8(markdown)) << "the document is untouched";
    EXPECT_EQ(view->marks().findMatches().size(), 3u);
    EXPECT_EQ(bar->statusText(), L(QStringLiteral("find.count"), false, { QStringLiteral("3") }));

    // The field's clear button empties it and takes the marks away; the query is typed again.
    QLineEdit* field = childWith<QLineEdit>(bar, L(QStringLiteral("find.placeholder")));
    ASSERT_NE(field, nullptr);
    // The line edit's built-in clear button is a tool button child without a name of its own to
    // search by.
    auto* clear = field->findChild<QToolButton*>();
    ASSERT_NE(clear, nullptr) << "the find field has a clear button";
    // The button appears once the field holds text, so it can't be clicked straight away.
    ASSERT_TRUE(QTest::qWaitFor([&] { return clear->isVisible(); }));
    QTest::mouseClick(clear, Qt::LeftButton, {}, clear->rect().center());
    EXPECT_TRUE(field->text().isEmpty());
    EXPECT_TRUE(view->marks().findMatches().empty());
    EXPECT_TRUE(bar->statusText().isEmpty());
    // The later steps need the query and its three marks back.
    QTest::keyClicks(field, QStringLiteral("alpha"));
    EXPECT_EQ(view->marks().findMatches().size(), 3u);

    // Return finds the next match after the caret, Ctrl+G the one after, Ctrl+Shift+G goes back.
    QTest::keyClick(focus(), Qt::Key_Return);
    // The length 5 is that of alpha; typing the query did not move the search's starting point
    // away from the caret.
    EXPECT_EQ(view->selectedRange(), (TextRange { second, 5 }));
    QTest::keyClick(focus(), Qt::Key_G, Qt::ControlModifier);
    EXPECT_EQ(view->selectedRange(), (TextRange { third, 5 }));
    QTest::keyClick(focus(), Qt::Key_G, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(view->selectedRange(), (TextRange { second, 5 }));
    EXPECT_TRUE(shot(QStringLiteral("rich-find.png")));

    // Replace: the selected match, then all that are left, through the bar's field and buttons.
    QTest::keyClick(focus(), Qt::Key_F, Qt::ControlModifier | Qt::AltModifier);
    // The same bar grows its replace row; no second bar is opened, so the query stays.
    ASSERT_TRUE(QTest::qWaitFor([&] { return bar->isReplaceShown(); }));
    QLineEdit* replacement
        = childWith<QLineEdit>(bar, L(QStringLiteral("find.replacePlaceholder")));
    ASSERT_NE(replacement, nullptr);
    QTest::mouseClick(replacement, Qt::LeftButton);
    ASSERT_EQ(focus(), replacement);
    QTest::keyClicks(replacement, QStringLiteral("omega"));
    // Return in this field replaces the selected match, the second one, and moves on to the next.
    QTest::keyClick(replacement, Qt::Key_Return);
    EXPECT_EQ(currentText(window()), QStringLiteral("alpha beta omega\n\ngamma alpha\n"));
    // The offset taken at the start still holds because omega is as long as alpha. A replacement
    // of another length would shift third.
    EXPECT_EQ(view->selectedRange(), (TextRange { third, 5 })) << "the next match is selected";
    EXPECT_TRUE(shot(QStringLiteral("rich-replace.png")));
    QPushButton* all = childWith<QPushButton>(bar, L(QStringLiteral("find.replaceAll")));
    ASSERT_NE(all, nullptr);
    QTest::mouseClick(all, Qt::LeftButton);
    // The first alpha lies before the selection and is replaced too, so replacing all covers the
    // whole document and not just what follows the caret.
    EXPECT_EQ(currentText(window()), QStringLiteral("omega beta omega\n\ngamma omega\n"));
    // No alpha is left, so the count gives way to the message for no match.
    EXPECT_EQ(bar->statusText(), L(QStringLiteral("find.notFound")));

    // Escape closes the bar and gives the text its keys back.
    QTest::keyClick(focus(), Qt::Key_Escape);
    EXPECT_FALSE(bar->isVisible());
    ASSERT_EQ(focus(), view);
    // With the caret moved to the start, the selection is gone and the X is inserted before the
    // first word instead of replacing something.
    QTest::keyClick(focus(), Qt::Key_Home, Qt::ControlModifier);
    QTest::keyClicks(focus(), QStringLiteral("X"));
    EXPECT_EQ(currentText(window()), QStringLiteral("Xomega beta omega\n\ngamma omega\n"));
}

// A table of 2,000 columns whose cells far to the right are laid out only once they are reached:
// find takes the view to a match there, Tab selects the next cell, Up goes to its header, Shift+End
// and Ctrl+C copy the header's text, and a letter typed replaces it, all where the user sees it.
TEST_F(RichEditorWindow, FindTabUpAndCopyReachCellsFarRightInAWideTable)
{
    QByteArray markdown = "Wide.\n\n|";
    for (int c = 0; c < 2000; ++c)
        markdown += " Col " + QByteArray::number(c) + " |";
    // The delimiter row needs as many cells as the header for the lines to be read as a table: one
    // opening bar, then 2,000 times a cell with its closing bar.
    markdown += "\n|" + QByteArray("---|").repeated(2000);
    for (int r = 1; r <= 2; ++r) {
        markdown += "\n|";
        for (int c = 0; c < 2000; ++c)
            markdown += " r" + QByteArray::number(r) + "c" + QByteArray::number(c) + " |";
    }
    markdown += "\n";
    TextView* view = open(QStringLiteral("wide.md"), markdown);
    // The last cell of the last row is waited for, so that offsets looked up from here on refer to
    // the complete table.
    ASSERT_TRUE(QTest::qWaitFor([&] { return indexOf(view, QStringLiteral("r2c1999")) > 0; }));
    // Whether the caret or a selection's start at index shows inside the view.
    const auto inSight = [&](int index) {
        // The centre of the caret's rectangle decides, so a caret cut off slightly at the edge
        // still counts as seen.
        const QRectF caret = view->textGeometry().viewportRectFromContainer(
            view->layoutManager().insertionRect(index));
        return view->viewport()->rect().contains(caret.center().toPoint());
    };

    QTest::keyClick(focus(), Qt::Key_F, Qt::ControlModifier);
    auto* bar = qobject_cast<FindBar*>(view->findCommands().barSlot().bar());
    ASSERT_NE(bar, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return bar->isVisible(); }));
    QApplication::processEvents();
    // No other cell contains this text. A shorter query such as r1c150 would also match r1c1500 to
    // r1c1509.
    QTest::keyClicks(focus(), QStringLiteral("r1c1500"));
    QTest::keyClick(focus(), Qt::Key_Return);
    const int match = indexOf(view, QStringLiteral("r1c1500"));
    EXPECT_EQ(view->selectedRange(), (TextRange { match, 7 }));
    // Selecting the match and scrolling to it need not happen in the same step, hence the wait.
    EXPECT_TRUE(QTest::qWaitFor([&] { return inSight(match); }));
    EXPECT_TRUE(shot(QStringLiteral("wide-table-found.png")));
    // Closing the bar leaves the match selected, which is the cell Tab starts from.
    QTest::keyClick(focus(), Qt::Key_Escape);
    ASSERT_EQ(focus(), view);

    QTest::keyClick(focus(), Qt::Key_Tab);
    const int next = indexOf(view, QStringLiteral("r1c1501"));
    // Tab selects the whole content of the next cell: r1c1501 has 7 characters.
    EXPECT_EQ(view->selectedRange(), (TextRange { next, 7 }));
    QTest::keyClick(focus(), Qt::Key_Up);
    const int header = indexOf(view, QStringLiteral("Col 1501"));
    EXPECT_TRUE(view->selectedRange().isEmpty());
    // Where in the header cell the caret lands is left open: any place from before the C to after
    // the last digit, offsets 0 to 8 in Col 1501, will do.
    EXPECT_GE(view->selectedRange().location, header);
    EXPECT_LE(view->selectedRange().location, header + 8);
    QTest::keyClick(focus(), Qt::Key_Home);
    QTest::keyClick(focus(), Qt::Key_End, Qt::ShiftModifier);
    // Home and Shift+End stop at the cell's own ends, so 8 characters are selected and not the
    // whole row.
    EXPECT_EQ(view->selectedRange(), (TextRange { header, 8 }));
    QTest::keyClick(focus(), Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("Col 1501"));
    QTest::keyClicks(focus(), QStringLiteral("X"));
    // The header row is written padded to its column's width.
    EXPECT_TRUE(currentText(window()).contains(
        QRegularExpression(QStringLiteral("\\| Col 1500 \\| X +\\| Col 1502 \\|"))));
    // One past the header's start is where the caret stands after the X.
    EXPECT_TRUE(QTest::qWaitFor([&] { return inSight(header + 1); }));
    EXPECT_TRUE(shot(QStringLiteral("wide-table-typed.png")));
}

// The same round is made twice in one window, first in rich mode and then in source mode.
TEST_F(RichEditorWindow, EditMenuFindItemsAreEnabledAndWorkInBothModes)
{
    TextView* view = open(QStringLiteral("menu.md"), "one two one\n");
    clickAt(view, 1);
    // In the order of the submenu, as items are compared by position and the first one is clicked
    // as Find.
    const QStringList titles { L(QStringLiteral("menu.edit.find.find")),
        L(QStringLiteral("menu.edit.find.replace")), L(QStringLiteral("menu.edit.find.next")),
        L(QStringLiteral("menu.edit.find.previous")) };

    for (const bool source : { false, true }) {
        SCOPED_TRACE(source ? "source mode" : "rich mode");
        if (source) {
            QTest::keyClick(focus(), Qt::Key_Slash, Qt::ControlModifier);
            ASSERT_TRUE(QTest::qWaitFor([&] {
                return loadedTab(window(), 0).editorVC().isSourceMode()
                    && editor(window(), 0)->hasFocus();
            }));
            // Fetched again, so that the clicks and focus checks below use the view that is shown
            // in source mode.
            view = editor(window(), 0);
        }
        const QList<QAction*> items = openFindMenu();
        // Must stop the test on a mismatch, because the loop below indexes items by the titles'
        // count.
        ASSERT_EQ(items.size(), titles.size());
        for (int i = 0; i < titles.size(); ++i) {
            EXPECT_EQ(items[i]->text(), titles[i]);
            EXPECT_TRUE(items[i]->isEnabled()) << titles[i].toStdString();
        }
        EXPECT_TRUE(QTest::qWaitForWindowExposed(m_openMenus.first()));
        QApplication::processEvents();
        // The whole screen is taken, since an open menu is a window of its own and could be
        // missing from a picture of the main window.
        EXPECT_TRUE(wendroft::test::savePictureToLookAt(m_main->screen()->grabWindow(0),
            source ? QStringLiteral("edit-find-menu-source.png")
                   : QStringLiteral("edit-find-menu-rich.png")));
        // Choosing Find opens the bar with the caret in its field.
        QMenu* find = m_openMenus.first();
        QTest::mouseClick(find, Qt::LeftButton, {}, find->actionGeometry(items[0]).center());
        // Choosing an item closes the menus by itself, so there is nothing left for closeMenus()
        // to hide.
        m_openMenus.clear();
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return view->findCommands().barSlot().bar()->isVisible(); }));
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return view->findCommands().barSlot().bar()->isAncestorOf(focus()); }));
        // The query is left behind for Ctrl+G, which works below with the bar closed.
        QTest::keyClicks(focus(), QStringLiteral("one"));
        QTest::keyClick(focus(), Qt::Key_Escape);
        ASSERT_TRUE(QTest::qWaitFor([&] { return focus() == view; }));
        // Next and previous reach the view from the menu's keys while the text has the focus.
        clickAt(view, 1);
        QTest::keyClick(focus(), Qt::Key_G, Qt::ControlModifier);
        // The caret is at 1, inside the first match at 0, so next is the one at 8. Going back from
        // there gives 0.
        EXPECT_EQ(view->selectedRange(), (TextRange { 8, 3 }));
        QTest::keyClick(focus(), Qt::Key_G, Qt::ControlModifier | Qt::ShiftModifier);
        EXPECT_EQ(view->selectedRange(), (TextRange { 0, 3 }));
    }
    closeMenus();
    // Both queries went into the find field and the change of mode rewrote nothing.
    EXPECT_EQ(currentText(window()), QStringLiteral("one two one\n"));
}

// Switches light, dark and light again while the window is open, and reads the colours from drawn
// pixels, so a surface that keeps its old colour is caught even if its palette has changed.
TEST_F(RichEditorWindow, EveryEditorSurfaceFollowsALiveSwitchOfAppearance)
{
    const QByteArray markdown = "# Appearance\n\nPlain words that must read in both "
                                "appearances.\n\n> A quoted line\n\n```js\nconst x = 1;\n```\n";
    TextView* view = open(QStringLiteral("looks.md"), markdown);
    const int plain = indexOf(view, QStringLiteral("Plain"));
    clickAt(view, plain);
    QWidget* preferences = openPreferences();
    ASSERT_NE(preferences, nullptr);

    // Light comes twice: the last step shows that leaving dark restores everything.
    const struct
    {
        const char* button;
        bool dark;
        const char* picture;
    } steps[] = {
        { "appearance.1", false, "appearance-1-light.png" },
        { "appearance.2", true, "appearance-2-dark.png" },
        { "appearance.1", false, "appearance-3-light.png" },
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.picture);
        auto* button = preferences->findChild<QRadioButton*>(QString::fromLatin1(step.button));
        ASSERT_NE(button, nullptr);
        QTest::mouseClick(button, Qt::LeftButton);
        // The view's palette is the sign that the switch has reached the editor; the pictures are
        // taken after that.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return Palette::isDarkAppearance(view->palette()) == step.dark; }));
        QApplication::processEvents();
        EXPECT_TRUE(shot(QString::fromLatin1(step.picture)));
        EXPECT_TRUE(wendroft::test::savePictureToLookAt(preferences->grab(),
            QStringLiteral("preferences-") + QString::fromLatin1(step.picture)));

        const QImage page = view->viewport()->grab().toImage();
        // A spot near the corner, clear of the text, shows the bare page.
        const QColor canvas = page.pixelColor(4, 4);
        EXPECT_EQ(canvas, Palette::canvas()->resolved(step.dark)) << "the page's background";
        // The ink of the plain paragraph: the pixel that stands out most from the page.
        const QRect words
            = view->textGeometry()
                  .viewportRectFromContainer(
                      view->layoutManager().enclosingRects(TextRange { plain, 5 }).value(0))
                  .toAlignedRect()
                  .intersected(page.rect());
        // With no pixels to look at, the ink would stay equal to the page and the contrast check
        // would fail for a misleading reason.
        ASSERT_FALSE(words.isEmpty());
        // Starts at a contrast of 1, so a pixel that differs in luminance takes its place.
        // Smoothed letter edges are blends with the page; the highest contrast picks the core of a
        // stroke.
        QColor ink = canvas;
        for (int y = words.top(); y <= words.bottom(); ++y) {
            for (int x = words.left(); x <= words.right(); ++x) {
                const QColor pixel = page.pixelColor(x, y);
                if (contrast(pixel, canvas) > contrast(ink, canvas))
                    ink = pixel;
            }
        }
        // On a white page, for example, a ratio of 7 needs an ink luminance of at most 1.05 / 7 -
        // 0.05 = 0.10.
        EXPECT_GE(contrast(ink, canvas), 7.0) << "text reads on the page";
        // The ratio is the same both ways round, so the direction is checked separately: ink
        // lighter than the page in dark, darker in light.
        EXPECT_EQ(luminance(ink) > luminance(canvas), step.dark);

        // The status bar below the page follows as well.
        StatusBarView* status = loadedTab(window(), 0).editorVC().statusBar();
        const QImage bar = status->grab().toImage();
        EXPECT_EQ(bar.pixelColor(bar.width() / 2, 1), Palette::canvas()->resolved(step.dark));
    }
    QTest::mouseClick(
        preferences->findChild<QRadioButton*>(QStringLiteral("appearance.0")), Qt::LeftButton);
    preferences->close();
}

TEST_F(RichEditorWindow, SlashMenuAndToolbarHideTheTextBehindThem)
{
    // Thirty lines of wide letters make sure there is dense ink behind the panel, which would show
    // if the fill let it through.
    QByteArray markdown = "Start\n\n";
    for (int i = 0; i < 30; ++i)
        markdown
            += "MMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMM\n\n";
    TextView* view = open(QStringLiteral("panels.md"), markdown);
    clickAt(view, 4);
    // End and Return give the slash an empty paragraph of its own, above the lines of text.
    QTest::keyClick(focus(), Qt::Key_End);
    QTest::keyClick(focus(), Qt::Key_Return);
    QTest::keyClicks(focus(), QStringLiteral("/"));

    OverlayPanel* panel = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        for (OverlayPanel* candidate : m_main->findChildren<OverlayPanel*>()) {
            // A panel with a graphics effect is passed over, since an effect changes how it is
            // drawn and its pixels could then differ from the plain fill.
            if (candidate->isVisible() && !candidate->graphicsEffect())
                panel = candidate;
        }
        return panel != nullptr;
    }));
    QApplication::processEvents();
    // Taken from the screen, where the panel and the text are already combined as the user sees
    // them.
    const QImage window = m_main->screen()->grabWindow(m_main->winId()).toImage();
    wendroft::test::savePictureToLookAt(window, QStringLiteral("slash-menu-over-text.png"));
    // Down the panel's left edge, inside its border and clear of its rounded corners, every pixel
    // is the panel's own fill: the text behind does not show through.
    const QRect frame(panel->mapTo(m_main, QPoint(0, 0)), panel->size());
    const QColor fill = WidgetLooks::panelFill(Palette::isDarkAppearance(panel->palette()));
    int differing = 0;
    // Two pixels in from the left and 12 off both ends. For a panel 200 high at 100, bottom() is
    // 299 and the rows 112 to 286 are read.
    for (int y = frame.top() + 12; y < frame.bottom() - 12; ++y)
        differing += window.pixelColor(frame.left() + 2, y) != fill ? 1 : 0;
    // Counting first gives one failure with the number of wrong pixels instead of one for every
    // row.
    EXPECT_EQ(differing, 0);
    QTest::keyClick(focus(), Qt::Key_Escape);
}

// The desktop's contrast and motion settings, changed while the program runs, as the portal
// announces them on the session bus.
TEST_F(RichEditorWindow, TheDesktopsContrastAndMotionSettingsApplyAtOnce)
{
    FakePortal portal;
    if (!portal.start())
        GTEST_SKIP() << "no session bus, or a real portal on it";
    open(QStringLiteral("contrast.md"), "Some text\n");
    StatusBarView* status = loadedTab(window(), 0).editorVC().statusBar();
    // Reads the label's palette at each call, so the same check works before and after a change.
    const auto statusInk = [&] {
        return status->findChildren<QLabel*>().value(0)->palette().color(QPalette::WindowText);
    };
    // Taken before the contrast changes: the same call gives another colour once the setting is
    // on, as the checks below rely on.
    const QColor plainInk = Palette::textTertiary()->resolved(false);
    ASSERT_EQ(statusInk(), plainInk);

    // The portal defines contrast as an unsigned number, 1 for more and 0 for no preference, so
    // the u suffix matters.
    portal.change(QStringLiteral("org.freedesktop.appearance"), QStringLiteral("contrast"), 1u);
    portal.change(
        QStringLiteral("org.gnome.desktop.interface"), QStringLiteral("enable-animations"), false);
    // The signals come in through the event loop, so both settings are waited for together before
    // a colour is read.
    ASSERT_TRUE(
        QTest::qWaitFor([] { return increaseContrast() && Accessibility::reduceMotion(); }));
    EXPECT_NE(statusInk(), plainInk);
    // Being different is not enough: the label must carry the very colour the palette now gives
    // for light.
    EXPECT_EQ(statusInk(), Palette::textTertiary()->resolved(false));
    EXPECT_LT(luminance(statusInk()), luminance(plainInk)) << "towards black in the light";

    portal.change(QStringLiteral("org.freedesktop.appearance"), QStringLiteral("contrast"), 0u);
    portal.change(
        QStringLiteral("org.gnome.desktop.interface"), QStringLiteral("enable-animations"), true);
    ASSERT_TRUE(
        QTest::qWaitFor([] { return !increaseContrast() && !Accessibility::reduceMotion(); }));
    // Switching back must bring the first colour again, so the stronger one is not left on the
    // label.
    EXPECT_EQ(statusInk(), plainInk);
}

} // namespace
} // namespace wendroft::test
