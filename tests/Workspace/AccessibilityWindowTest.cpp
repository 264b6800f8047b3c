// The document window as a screen reader meets it, driven by keys: the tabs, the names of the
// panes, the images and the typing in both editors, and where the focus goes on the way.

#include "App/ShellFixture.h"
#include "Navigation/OutlineViewController.h"
#include "Navigation/SidebarViewController.h"
#include "Platform/Text/TextView.h"
#include "Support/AccessibilityEvents.h"
#include "Support/Localization.h"
#include "Support/WindowActivation.h"
#include "Workspace/EditorContainerViewController.h"
#include "Workspace/TabStripView.h"

#include <QAccessible>
#include <QImage>
#include <QListWidget>
#include <QPushButton>

namespace wendroft::test {
namespace {

using namespace Qt::StringLiterals;

// Opens real windows through the application delegate and sends keys to the focused widget, so a
// test depends on its window being active and its editor focused. Tests call open, or activate the
// window themselves, before the first key, and ask typingTarget again after a switch of tab or
// mode.
class AccessibilityWindow : public ShellFixture
{
protected:
    // The files in one window, its current tab ready for typing.
    WorkspaceWindowController* open(const QStringList& names)
    {
        QStringList paths;
        for (const QString& name : names)
            paths.append(path(name));
        // The order matters: the window must be on screen and have its tabs before activation can
        // give the focus to the current tab's editor.
        m_delegate->didFinishLaunching(paths);
        WorkspaceWindowController* shown = window();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(shown->window()));
        EXPECT_TRUE(QTest::qWaitFor([&] { return tabCount(shown) == names.size(); }));
        EXPECT_TRUE(takeActivation(shown->window(), editor(shown, shown->currentIndex())));
        return shown;
    }

    static void key(Qt::Key key, Qt::KeyboardModifiers modifiers = {})
    {
        // The key goes to whatever widget has the focus, not to a chosen one, so a misplaced focus
        // makes the test fail as it would mislead a user.
        QTest::keyClick(QApplication::focusWidget(), key, modifiers);
    }

    static TextView* typingTarget(WorkspaceWindowController* window)
    {
        // Depends on the current tab and its mode, so a pointer kept from before a switch may name
        // a view that is no longer shown.
        return window->current().editorVC().activeTextView();
    }

    static std::vector<QAccessibleInterface*> children(QAccessibleInterface* parent)
    {
        std::vector<QAccessibleInterface*> found;
        for (int i = 0; i < parent->childCount(); ++i)
            found.push_back(parent->child(i));
        return found;
    }
};

TEST_F(AccessibilityWindow, TheTabsArePageTabsNamedByTheirDocumentsWithTheCurrentOneSelected)
{
    write(u"notes.md"_s, "# Notes\n");
    write(u"plans.md"_s, "# Plans\n");
    WorkspaceWindowController* shown = open({ u"notes.md"_s, u"plans.md"_s });
    TabStripView* strip = shown->container()->tabStrip();
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(strip);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->role(), QAccessible::PageTabList);
    EXPECT_EQ(list->text(QAccessible::Name), L(u"tab.accessibility"_s));
    // Also checks the role and parent of each tab, so every later call repeats those checks on the
    // tabs then present.
    const auto names = [&] {
        QStringList found;
        for (QAccessibleInterface* tab : children(list)) {
            EXPECT_EQ(tab->role(), QAccessible::PageTab);
            EXPECT_EQ(tab->parent(), list);
            found.append(tab->text(QAccessible::Name));
        }
        return found;
    };
    // Gives a list rather than one name, so that no selected tab, or two of them, fails the
    // comparison.
    const auto selected = [&] {
        QStringList found;
        for (QAccessibleInterface* tab : children(list)) {
            if (tab->state().selected)
                found.append(tab->text(QAccessible::Name));
        }
        return found;
    };
    EXPECT_EQ(names(), (QStringList { u"notes.md"_s, u"plans.md"_s }));
    EXPECT_EQ(list->child(0)->text(QAccessible::Description), path(u"notes.md"_s));
    // Which tab is current after opening is not assumed; the title is read and used as the
    // starting point.
    const QString first = shown->tabTitles().value(shown->currentIndex());
    EXPECT_EQ(selected(), QStringList { first });
    // The accessible rectangle is in screen coordinates; its centre must fall inside the strip
    // once mapped back.
    EXPECT_TRUE(strip->rect().contains(strip->mapFromGlobal(list->child(1)->rect().center())));

    // Recording starts after the first checks, so that the events below belong to the key presses.
    AccessibilityEvents events;
    ASSERT_TRUE(events.isActive());
    key(Qt::Key_Tab, Qt::ControlModifier);
    const QString second = shown->tabTitles().value(shown->currentIndex());
    ASSERT_NE(second, first);
    EXPECT_EQ(selected(), QStringList { second });
    // One tab loses the selection and the other gains it, and both must say so. The names are
    // sorted because the order of the two events does not matter.
    QStringList toggled;
    for (const HeardEvent& event : events.of(QAccessible::StateChanged)) {
        if (event.changed.selected && event.interface)
            toggled.append(event.interface->text(QAccessible::Name));
    }
    toggled.sort();
    EXPECT_EQ(toggled, (QStringList { u"notes.md"_s, u"plans.md"_s }));

    // A reader's press on a tab selects it, as a click does.
    QAccessibleInterface* back = list->child(names().indexOf(first));
    // The tab is looked up by name, since the first current tab may be at either index.
    ASSERT_NE(back->actionInterface(), nullptr);
    back->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(shown->tabTitles().value(shown->currentIndex()), first);
    EXPECT_EQ(selected(), QStringList { first });

    // A new tab comes as a new page tab; closing it takes it away again.
    events.clear();
    // Clearing the events just before lets the test demand exactly one created object for the one
    // new tab.
    key(Qt::Key_T, Qt::ControlModifier);
    ASSERT_TRUE(QTest::qWaitFor([&] { return tabCount(shown) == 3; }));
    EXPECT_EQ(list->childCount(), 3);
    EXPECT_EQ(events.of(QAccessible::ObjectCreated).size(), 1u);
    EXPECT_EQ(selected(), QStringList { shown->tabTitles().value(shown->currentIndex()) });
    EXPECT_EQ(names(), shown->tabTitles());
    events.clear();
    // The close key is sent to the focused widget, so the new tab's editor must have the focus
    // first.
    ASSERT_TRUE(takeActivation(shown->window(), typingTarget(shown)));
    key(Qt::Key_W, Qt::ControlModifier);
    ASSERT_TRUE(QTest::qWaitFor([&] { return tabCount(shown) == 2; }));
    EXPECT_EQ(list->childCount(), 2);
    EXPECT_EQ(events.of(QAccessible::ObjectDestroyed).size(), 1u);
    // The two documents remain in their old order, which shows that the new tab was the one
    // closed.
    EXPECT_EQ(names(), (QStringList { u"notes.md"_s, u"plans.md"_s }));
}

TEST_F(AccessibilityWindow, TheSidebarTreeAndTheOutlineAreNamed)
{
    QDir().mkpath(path(u"project"_s));
    write(u"project/notes.md"_s, "# Notes\n\n## Later\n");
    // The folder is opened first and the file second; the window taken in between is expected to
    // show both, the folder in its sidebar and the file as its current document.
    m_delegate->open(path(u"project"_s));
    WorkspaceWindowController* shown = window();
    m_delegate->open(path(u"project/notes.md"_s));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(shown->window()));
    // Keys wait until the file is attached and its view accepts editing.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        return shown->current().file != nullptr
            && shown->current().editorVC().activeTextView()->isEditable();
    }));
    ASSERT_TRUE(takeActivation(shown->window(), typingTarget(shown)));

    QAccessibleInterface* tree = QAccessible::queryAccessibleInterface(shown->sidebar()->outline());
    ASSERT_NE(tree, nullptr);
    EXPECT_EQ(tree->role(), QAccessible::Tree);
    EXPECT_EQ(tree->text(QAccessible::Name), L(u"sidebar.accessibility"_s));

    // The shortcut is pressed only if the outline is not already the inspector shown.
    if (shown->panes().shownInspector() != InspectorKind::Outline) {
        ASSERT_TRUE(takeActivation(shown->window(), typingTarget(shown)));
        key(Qt::Key_U, Qt::ControlModifier | Qt::AltModifier);
    }
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return shown->panes().shownInspector() == InspectorKind::Outline; }));
    QListWidget* headings = shown->outline()->table();
    // The document has two headings, Notes and Later. Waiting for both rows keeps the checks from
    // meeting a list that is not filled yet.
    ASSERT_TRUE(QTest::qWaitFor([&] { return headings->isVisible() && headings->count() == 2; }));
    QAccessibleInterface* outline = QAccessible::queryAccessibleInterface(headings);
    EXPECT_EQ(outline->role(), QAccessible::List);
    EXPECT_EQ(outline->text(QAccessible::Name), L(u"outline.accessibility"_s));
    // If the lookup gave back its own key, the check above would accept that raw key as a name;
    // this one rules it out.
    EXPECT_NE(L(u"outline.accessibility"_s), u"outline.accessibility"_s);
}

TEST_F(AccessibilityWindow, SwitchingTabsAndModesTakesTheFocusStraightToTheText)
{
    write(u"notes.md"_s, "# Notes\n\nFirst line.\n");
    write(u"plans.md"_s, "# Plans\n\nSecond file.\n");
    WorkspaceWindowController* shown = open({ u"notes.md"_s, u"plans.md"_s });
    if (!shown->panes().isSidebarShown())
        key(Qt::Key_S, Qt::ControlModifier | Qt::AltModifier);
    ASSERT_TRUE(shown->panes().isSidebarShown());
    // Without a folder the sidebar offers to open one.
    QPushButton* openFolder = nullptr;
    // This button is a tempting stop for the focus while editors are exchanged, so it is kept to
    // name it in the checks below.
    for (QPushButton* button : shown->sidebar()->findChildren<QPushButton*>()) {
        if (button->text() == L(u"menu.file.openFolder"_s))
            openFolder = button;
    }
    ASSERT_NE(openFolder, nullptr);
    ASSERT_TRUE(takeActivation(shown->window(), typingTarget(shown)));

    // Guarded pointers, because a widget may be destroyed after it had the focus. The list is
    // declared before the recorder, so the connection ends before the list does.
    QList<QPointer<QWidget>> focused;
    QObject recorder; // ends the recording when the test ends, however it ends
    QObject::connect(qApp, &QApplication::focusChanged, &recorder,
        [&](QWidget*, QWidget* now) { focused.append(now); });
    struct Step
    {
        const char* name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
    };
    // Each step starts where the last one ended. With two tabs, the second is put in source mode,
    // left for the rich first tab, entered again and put back in rich mode, so the focus crosses
    // between the modes in both directions.
    const Step steps[] = {
        { "NextTab", Qt::Key_Tab, Qt::ControlModifier },
        { "SourceMode", Qt::Key_Slash, Qt::ControlModifier },
        { "FromSourceToRich", Qt::Key_Tab, Qt::ControlModifier },
        { "FromRichToSource", Qt::Key_Tab, Qt::ControlModifier },
        { "RichMode", Qt::Key_Slash, Qt::ControlModifier },
        { "NextTabAgain", Qt::Key_Tab, Qt::ControlModifier },
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        focused.clear();
        const int before = shown->currentIndex();
        const bool source = shown->current().editorVC().isSourceMode();
        key(step.key, step.modifiers);
        // A step changes either the tab or the mode, so the wait ends on whichever happens.
        ASSERT_TRUE(QTest::qWaitFor([&] {
            return shown->currentIndex() != before
                || shown->current().editorVC().isSourceMode() != source;
        }));
        loadedTab(shown, shown->currentIndex());
        // Lets focus changes that are still queued arrive before the recording is judged.
        QCoreApplication::processEvents();
        EXPECT_EQ(QApplication::focusWidget(), typingTarget(shown));
        // The final focus is not enough: a reader would announce each stop on the way. An empty
        // entry, from a focus on nothing or a destroyed widget, fails as well.
        for (const QPointer<QWidget>& widget : focused) {
            EXPECT_NE(widget, openFolder);
            EXPECT_NE(qobject_cast<TextView*>(widget.data()), nullptr)
                << "the focus passed through "
                << (widget ? widget->metaObject()->className() : "a widget now gone");
        }
    }
    // The recording has served its purpose, and typing should not add to it.
    QObject::disconnect(qApp, nullptr, &recorder, nullptr);
    // The next keys land in the document shown.
    QTest::keyClicks(QApplication::focusWidget(), u"Typed"_s);
    EXPECT_TRUE(currentText(shown).contains(u"Typed"_s));
}

TEST_F(AccessibilityWindow, BothEditorsAnnounceTypingAndTheRichOneNamesItsImages)
{
    // The picture is saved beside the document before that is opened, so the relative link can be
    // resolved.
    QImage red(24, 24, QImage::Format_RGB32);
    red.fill(Qt::red);
    ASSERT_TRUE(red.save(path(u"red.png"_s)));
    write(u"notes.md"_s, "# Notes\n\nSee ![A red square](red.png) here.\n");
    WorkspaceWindowController* shown = open({ u"notes.md"_s });
    TextView* rich = typingTarget(shown);

    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(rich);
    ASSERT_NE(accessible, nullptr);
    EXPECT_EQ(accessible->text(QAccessible::Name), L(u"editor.accessibility"_s));
    // The image's name must be its alternative text from the Markdown, not its file name.
    QStringList images;
    for (QAccessibleInterface* child : children(accessible)) {
        if (child->role() == QAccessible::Graphic)
            images.append(child->text(QAccessible::Name));
    }
    EXPECT_EQ(images, QStringList { u"A red square"_s });

    AccessibilityEvents events;
    ASSERT_TRUE(events.isActive());
    // The caret goes to the end before the events are cleared, so that this move is not counted
    // with the typing.
    key(Qt::Key_End, Qt::ControlModifier);
    QString before = rich->textStorage().string();
    events.clear();
    QTest::keyClicks(QApplication::focusWidget(), u"Hi"_s);
    // One event for each key, holding just that character; a single event for the whole text would
    // make a reader repeat it.
    const auto typed = events.of(QAccessible::TextInserted, rich);
    ASSERT_EQ(typed.size(), 2u);
    EXPECT_EQ(typed[0].inserted, u"H"_s);
    EXPECT_EQ(typed[1].inserted, u"i"_s);
    EXPECT_EQ(events.of(QAccessible::TextCaretMoved, rich).back().position, rich->selection().head);
    // Applying the recorded changes to the old text must give the new text, which also proves
    // their positions and not just their characters.
    EXPECT_EQ(events.replay(before, rich), rich->textStorage().string());
    events.clear();
    key(Qt::Key_Backspace);
    ASSERT_EQ(events.of(QAccessible::TextRemoved, rich).size(), 1u);
    EXPECT_EQ(events.of(QAccessible::TextRemoved, rich)[0].removed, u"i"_s);

    key(Qt::Key_Slash, Qt::ControlModifier);
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown->current().editorVC().isSourceMode(); }));
    // The source editor is a separate view with its own accessible object, so its name, its events
    // and its starting text are taken afresh.
    TextView* source = typingTarget(shown);
    ASSERT_NE(source, rich);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(source)->text(QAccessible::Name),
        L(u"source.accessibility"_s));
    before = source->textStorage().string();
    events.clear();
    QTest::keyClicks(QApplication::focusWidget(), u"Yo"_s);
    const auto sourceTyped = events.of(QAccessible::TextInserted, source);
    ASSERT_EQ(sourceTyped.size(), 2u);
    EXPECT_EQ(sourceTyped[1].inserted, u"o"_s);
    EXPECT_EQ(events.replay(before, source), source->textStorage().string());
    EXPECT_EQ(
        events.of(QAccessible::TextCaretMoved, source).back().position, source->selection().head);
}

} // namespace
} // namespace wendroft::test
