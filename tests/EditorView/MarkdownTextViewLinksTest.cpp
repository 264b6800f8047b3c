/*
 * Checks making, changing and removing links in the Markdown view through the popover it asks for.
 * A test loads Markdown, sets a selection or caret, starts the link command and then calls the
 * callbacks of the captured request, as the popover would. Results are read back as Markdown,
 * selection and undo count. The request is shared within a test, so it has to be cleared before a
 * new command for its presence to prove anything.
 */
#include "ViewFixture.h"

#include "EditorView/ContextMenu.h"
#include "EditorView/Links.h"
#include "Support/Localization.h"

#include <QMenu>

#include <optional>

namespace wendroft::test {
namespace {

// Every popover request the view makes, answered by the test instead of a user.
class MarkdownTextViewLinks : public ViewFixture
{
protected:
    void SetUp() override
    {
        ViewFixture::SetUp();
        view->services.presentLinkPopover = [this](const LinkPopoverRequest& r) { request = r; };
    }

    // Opens the popover for the selection and applies text in it.
    void apply(const QString& typed)
    {
        // Without the reset, a request left from an earlier call would pass the check below even
        // if this command opened nothing.
        request.reset();
        view->links().edit();
        ASSERT_TRUE(request.has_value());
        request->onCommit(typed);
    }

    void undo() { view->undo(); }

    std::optional<LinkPopoverRequest> request;
};

TEST_F(MarkdownTextViewLinks, LinkCommandChoosesItsTargetAndTheURLOffered)
{
    struct Case
    {
        const char* name;
        const char* markdown;
        const char* selected; // selected text; a caret before it when caretOnly
        bool caretOnly;
        const char* anchorText; // the text the popover is anchored under
        std::optional<QString> url;
    };
    // A selection may cover part of a link and still get its address, but one running past the
    // link's end, as in "site now", gets none.
    const Case cases[] = {
        { "CaretInLinkEditsWholeLink", "Go [the site](https://a.org) now\n", "site", true,
            "the site", QStringLiteral("https://a.org") },
        { "SelectionInsideLinkKeepsItsURL", "Go [the site](https://a.org) now\n", "the", false,
            "the", QStringLiteral("https://a.org") },
        { "SelectionPastLinkEndOffersNoURL", "Go [the site](https://a.org) now\n", "site now",
            false, "site now", std::nullopt },
        { "PlainSelection", "Plain words here\n", "words", false, "words", std::nullopt },
        { "CaretOutsideLinks", "Plain words here\n", "words", true, "", std::nullopt },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        load(QString::fromUtf8(c.markdown));
        const QString selected = QString::fromUtf8(c.selected);
        // Offset 1 puts the caret after the first letter, so for "site" it is between s and i,
        // within the link.
        if (c.caretOnly)
            caretAt(selected, 1);
        else
            select(selected);
        request.reset();
        view->links().edit();
        ASSERT_TRUE(request.has_value());
        EXPECT_EQ(request->existingURL, c.url);
        // A caret outside a link has no text to sit under, so the anchor is compared with the
        // caret's own left edge, to within one unit.
        if (c.caretOnly && !c.url) {
            EXPECT_NEAR(request->anchor.left(), view->textGeometry().caretRect().left(), 1);
            continue;
        }
        // The anchor must span this point sideways and begin above it. For the caret in "site" the
        // point is at the start of "the site", so an anchor on the caret alone would fail.
        const QPoint under = pointAt(QString::fromUtf8(c.anchorText));
        EXPECT_GE(request->anchor.right(), under.x());
        EXPECT_LE(request->anchor.left(), under.x());
        EXPECT_LT(request->anchor.top(), under.y());
    }
}

TEST_F(MarkdownTextViewLinks, LinkCommandOpensNothingInCodeRawTextOrOnADivider)
{
    const char* documents[] = { "```\ncode\n```\n", "<div>\nraw\n</div>\n", "---\n" };
    for (const char* markdown : documents) {
        SCOPED_TRACE(markdown);
        load(QString::fromUtf8(markdown));
        view->setSelection(TextSelection::caret(0));
        request.reset();
        view->performCommand(Command { "editLink:", 0, {} });
        EXPECT_FALSE(request.has_value());
    }
}

TEST_F(MarkdownTextViewLinks, TypedAddressIsNormalisedAndAppliedAsOneStep)
{
    struct Case
    {
        const char* typed;
        const char* markdown;
    };
    const Case cases[] = {
        { "example.com", "Read [this](https://example.com) twice\n" },
        { "  me@example.org \n", "Read [this](mailto:me@example.org) twice\n" },
        { "#intro", "Read [this](#intro) twice\n" },
        { "./notes.md", "Read [this](./notes.md) twice\n" },
        { "tel:+4930123", "Read [this](tel:+4930123) twice\n" },
        { "https://x.org/a?b=c", "Read [this](https://x.org/a?b=c) twice\n" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        load(QStringLiteral("Read this twice\n"));
        select(QStringLiteral("this"));
        apply(QString::fromUtf8(c.typed));
        EXPECT_EQ(markdown(), QString::fromUtf8(c.markdown));
        // The caret collapses to the end of the linked text: "this" starts at 5 and has 4 letters,
        // so the range is 9 with length 0.
        EXPECT_EQ(selection(), TextRange(indexOf(QStringLiteral("this")) + 4, 0));
        undo();
        EXPECT_EQ(markdown(), QStringLiteral("Read this twice\n"));
    }
}

TEST_F(MarkdownTextViewLinks, ChangingAnExistingLinkKeepsItsTitleAndPutsTheCaretAtItsEnd)
{
    load(QStringLiteral("Go [the site](https://a.org \"Home\") now\n"));
    caretAt(QStringLiteral("site"));
    apply(QStringLiteral("b.org"));
    EXPECT_EQ(markdown(), QStringLiteral("Go [the site](https://b.org \"Home\") now\n"));
    EXPECT_EQ(selection(), TextRange(indexOf(QStringLiteral(" now")), 0));
}

TEST_F(MarkdownTextViewLinks, EmptyAddressRemovesTheLinkOfASelectionOnly)
{
    load(QStringLiteral("Go [the site](https://a.org) now\n"));
    select(QStringLiteral("the site"));
    apply(QStringLiteral("   "));
    EXPECT_EQ(markdown(), QStringLiteral("Go the site now\n"));
    undo();
    EXPECT_EQ(markdown(), QStringLiteral("Go [the site](https://a.org) now\n"));

    load(QStringLiteral("Plain words\n"));
    caretAt(QStringLiteral("words"));
    // Counted before the commit, because an empty address at a plain caret must not even add an
    // undo step.
    const int steps = undoCount();
    apply(QString());
    EXPECT_EQ(markdown(), QStringLiteral("Plain words\n"));
    EXPECT_EQ(undoCount(), steps);
}

TEST_F(MarkdownTextViewLinks, AddressAppliedAtACaretBecomesLinkedTextThatTypingLeaves)
{
    load(QStringLiteral("# Title\n"));
    caretAt(QStringLiteral("Title"), 5);
    apply(QStringLiteral("example.com"));
    // The caret has to end up outside the new link, or the exclamation mark would become part of
    // its text.
    QTest::keyClicks(view, QStringLiteral("!"));
    EXPECT_EQ(markdown(), QStringLiteral("# Title<https://example.com>!\n"));
}

TEST_F(MarkdownTextViewLinks, SelectionOverCodeLinksOnlyTheParagraphPart)
{
    load(QStringLiteral("Intro text\n\n```\ncode\n```\n"));
    // Runs from "text" at 6 through the first two letters of the code. With one line feed between
    // the blocks the code starts at 11, so the length is 11 + 2 - 6 = 7 and the end is 13.
    view->setSelectedRange({ indexOf(QStringLiteral("text")),
        indexOf(QStringLiteral("code")) + 2 - indexOf(QStringLiteral("text")) });
    // Taken before the commit, since the selection then shrinks to a caret. Linking adds no
    // characters here, so the index still fits afterwards.
    const int end = selection().end();
    apply(QStringLiteral("a.org"));
    EXPECT_EQ(markdown(), QStringLiteral("Intro [text](https://a.org)\n\n```\ncode\n```\n"));
    EXPECT_EQ(selection(), TextRange(end, 0));
}

TEST_F(MarkdownTextViewLinks, PopoverRemoveAndCancelChangeOnlyWhatTheySay)
{
    load(QStringLiteral("Go [the site](https://a.org) now\n"));
    caretAt(QStringLiteral("site"));
    request.reset();
    view->links().edit();
    ASSERT_TRUE(request.has_value());
    // Closing must leave the link alone, and the same request must still be able to remove it
    // afterwards.
    request->onClose();
    EXPECT_EQ(markdown(), QStringLiteral("Go [the site](https://a.org) now\n"));
    request->onRemove();
    EXPECT_EQ(markdown(), QStringLiteral("Go the site now\n"));
    EXPECT_TRUE(view->hasFocus());
}

TEST_F(MarkdownTextViewLinks, ContextMenuEditsTheLinkUnderThePointer)
{
    load(QStringLiteral("See [the site](https://a.org) now\n"));
    // The test owns the returned menu. No caret is put in the link, so the menu has to find it
    // from the point.
    std::unique_ptr<QMenu> menu(view->contextMenu().menuAt(pointAt(QStringLiteral("site"))));
    ASSERT_TRUE(menu);
    QAction* edit = nullptr;
    for (QAction* action : menu->actions())
        if (action->text() == L(QStringLiteral("link.edit")))
            edit = action;
    ASSERT_NE(edit, nullptr);
    edit->trigger();
    ASSERT_TRUE(request.has_value());
    EXPECT_EQ(request->existingURL, QStringLiteral("https://a.org"));
    request->onCommit(QStringLiteral("b.org"));
    EXPECT_EQ(markdown(), QStringLiteral("See [the site](https://b.org) now\n"));
}

} // namespace
} // namespace wendroft::test
