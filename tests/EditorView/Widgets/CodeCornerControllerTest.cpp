/*
 * Exercises the bar at the corner of a code block through a live editor view. Set-up installs the
 * widgets into the fixture's view and keeps their corner controller, from which the helpers reach
 * the bar and its language menu. A test loads Markdown and puts the caret in a fence before it
 * touches the buttons, then checks the Markdown, clipboard or geometry that results.
 */
#include "EditorView/ViewFixture.h"

#include "Editor/Layout/EditorLayoutManager.h"
#include "EditorView/Widgets/CodeCornerController.h"
#include "EditorView/Widgets/CodeCornerView.h"
#include "EditorView/Widgets/EditorWidgets.h"
#include "EditorView/Widgets/ToolbarButton.h"
#include "Support/Localization.h"

#include <QMenu>

namespace wendroft::test {
namespace {

class CodeCorner : public ViewFixture
{
protected:
    void SetUp() override
    {
        ViewFixture::SetUp();
        EditorWidgets::install(*view);
        // The cast is unchecked and relies on install() having given the view its EditorWidgets,
        // so this has to come after that call.
        corners = static_cast<EditorWidgets*>(view->widgets())->codeCorner();
    }
    void TearDown() override
    {
        // Closes a menu that a test left open while the view still exists; there may be none,
        // hence the null check.
        if (QMenu* menu = corners->languageMenu())
            menu->close();
        ViewFixture::TearDown();
    }

    CodeCornerView& bar() { return *corners->corner(); }
    QMenu* openLanguageMenu()
    {
        QTest::mouseClick(bar().languageButton(), Qt::LeftButton);
        return corners->languageMenu();
    }
    static QAction* item(QMenu& menu, const QString& title)
    {
        for (QAction* action : menu.actions())
            if (action->text() == title)
                return action;
        return nullptr;
    }

    CodeCornerController* corners = nullptr;
};

TEST_F(CodeCorner, CaretInACodeBlockShowsItsLanguageAtTheBoxsCorner)
{
    load(QStringLiteral("Intro\n\n```js\nlet a;\nlet b;\n```\n\nText\n"));
    caretAt(QStringLiteral("Intro"));
    EXPECT_FALSE(bar().isVisible());
    caretAt(QStringLiteral("let b"));
    ASSERT_TRUE(bar().isVisible());
    EXPECT_EQ(bar().languageButton()->title(), QStringLiteral("JavaScript"));
    EXPECT_FALSE(bar().editButton()->isVisible());
    auto& manager = static_cast<EditorLayoutManager&>(view->layoutManager());
    // The second argument is the viewport position of the container's origin, so the box comes out
    // in the coordinates that the bar's geometry uses.
    const auto box = manager.codeBox(indexOf(QStringLiteral("let a")),
        view->textGeometry().viewportRectFromContainer(QRectF()).topLeft());
    ASSERT_TRUE(box);
    // QRect::right() is left + width - 1, so one is added to get the outer edge: a bar at x 100
    // that is 50 wide has right() 149 and ends at 150.
    EXPECT_NEAR(bar().geometry().right() + 1, box->rect.right() - 8, 1);
    EXPECT_NEAR(bar().y(), box->rect.top() + 6, 1);
    caretAt(QStringLiteral("Text"));
    EXPECT_FALSE(bar().isVisible());
}

TEST_F(CodeCorner, PickingALanguageChangesTheFenceAsOneStepAndKeepsTheCaret)
{
    load(QStringLiteral("```js {.line-numbers}\nlet a;\n```\n\nText\n"));
    caretAt(QStringLiteral("a;"));
    // Taken before the edit: the source grows by two characters ahead of the caret, from js to
    // ruby, yet the same range is expected afterwards.
    const TextRange caret = selection();
    ASSERT_TRUE(bar().isVisible());
    QMenu* menu = openLanguageMenu();
    ASSERT_NE(menu, nullptr);
    // Collecting the title of each checked item, rather than looking up JavaScript alone, also
    // catches a second check mark.
    QStringList checked;
    for (QAction* action : menu->actions())
        if (action->isChecked())
            checked << action->text();
    EXPECT_EQ(checked, QStringList { QStringLiteral("JavaScript") });
    // Thirty-seven languages and two further entries, one of them the plain-text item used below.
    EXPECT_EQ(menu->actions().size(), 2 + 37);
    item(*menu, QStringLiteral("Ruby"))->trigger();
    EXPECT_EQ(markdown(), QStringLiteral("```ruby {.line-numbers}\nlet a;\n```\n\nText\n"));
    EXPECT_EQ(selection(), caret);
    EXPECT_EQ(bar().languageButton()->title(), QStringLiteral("Ruby"));

    menu = openLanguageMenu();
    ASSERT_NE(menu, nullptr);
    item(*menu, L(QStringLiteral("code.plainText")))->trigger();
    EXPECT_EQ(markdown(), QStringLiteral("```{.line-numbers}\nlet a;\n```\n\nText\n"));
    // Two picks make two steps, so the first undo brings back ruby and the second js.
    view->undo();
    EXPECT_EQ(markdown(), QStringLiteral("```ruby {.line-numbers}\nlet a;\n```\n\nText\n"));
    view->undo();
    EXPECT_EQ(markdown(), QStringLiteral("```js {.line-numbers}\nlet a;\n```\n\nText\n"));
}

TEST_F(CodeCorner, CopyTakesTheCodeWithoutItsLastLineFeed)
{
    load(QStringLiteral("```\nfirst\nsecond\n```\n"));
    caretAt(QStringLiteral("second"));
    ASSERT_TRUE(bar().isVisible());
    EXPECT_EQ(bar().languageButton()->title(), L(QStringLiteral("code.plainText")));
    QTest::mouseClick(bar().copyButton(), Qt::LeftButton);
    ASSERT_TRUE(clipboard);
    EXPECT_EQ(clipboard->text(), QStringLiteral("first\nsecond"));
    EXPECT_TRUE(bar().copyButton()->isOn());
    // The on state is a passing confirmation that clears by itself; ten seconds is just the upper
    // limit of the wait.
    EXPECT_TRUE(QTest::qWaitFor([this] { return !bar().copyButton()->isOn(); }, 10000));
}

TEST_F(CodeCorner, DrawingBlocksOfferTheEditButton)
{
    struct Case
    {
        const char* info;
        const char* shown;
        bool editable;
    };
    const Case cases[] = {
        { "drawio", "draw.io", true },
        { "draw.io", "draw.io", true },
        { "mermaid", "Mermaid", false },
        { "{.class}", "{.class}", false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.info);
        load(QStringLiteral("```%1\nx\n```\n").arg(QString::fromUtf8(c.info)));
        view->setSelection(TextSelection::caret(1));
        ASSERT_TRUE(bar().isVisible());
        EXPECT_EQ(bar().languageButton()->title(), QString::fromUtf8(c.shown));
        EXPECT_EQ(bar().editButton()->isVisible(), c.editable);
    }
}

} // namespace
} // namespace wendroft::test
