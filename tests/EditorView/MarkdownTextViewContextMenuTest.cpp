/*
 * Checks what the context menu offers at a point and what its items do. A test loads Markdown,
 * finds the viewport point of some text, asks for the menu there and compares the titles or
 * triggers an action, then looks at the document, clipboard or selection. Asking for the menu
 * already changes state, as it may move the selection to what lies under the pointer. Titles are
 * mostly compared through localization keys and not through fixed words.
 */
#include "EditorView/ContextMenu.h"
#include "EditorView/MarkdownTextView.h"
#include "EditorView/Spelling.h"

#include "Platform/Spelling/SpellChecker.h"
#include "Support/Localization.h"
#include "ViewFixture.h"

#include <QAction>
#include <QClipboard>
#include <QMenu>

namespace wendroft {
namespace {

using test::ViewFixture;

// U+FFFC, the object replacement character, which stands for an image in the text.
const QString kObject = QString(QChar(0xFFFC));

// The menu's titles in order, separators as "-", submenus by their titles.
QStringList titles(const QMenu& menu)
{
    QStringList out;
    for (const QAction* action : menu.actions())
        out.append(action->isSeparator() ? QStringLiteral("-") : action->text());
    return out;
}

// Matches the whole title and gives the first hit. The tests take null as the sign that the menu
// does not offer an item.
QAction* find(const QMenu& menu, const QString& title)
{
    for (QAction* action : menu.actions()) {
        if (action->text() == title)
            return action;
    }
    return nullptr;
}

class MarkdownTextViewContextMenu : public ViewFixture
{
protected:
    void SetUp() override
    {
        // Has to run first, as the lines after it use the view. When the dictionary is missing,
        // the failed ASSERT keeps the test body from running.
        ViewFixture::SetUp();
        ASSERT_TRUE(checker.setLanguage(QStringLiteral("en_US")));
        view->spelling().setChecker(&checker);
        view->marks().setSpellCheckingEnabled(true);
    }

    std::unique_ptr<QMenu> menuAt(QPoint point)
    {
        return std::unique_ptr<QMenu>(view->contextMenu().menuAt(point));
    }

    SpellChecker checker;
};

TEST_F(MarkdownTextViewContextMenu, MisspelledWordOffersAtMostFiveGuessesThenIgnoreAndLearn)
{
    load(QStringLiteral("The quikc brown fox\n"));
    const auto menu = menuAt(pointAt(QStringLiteral("quikc"), 2));
    const QStringList items = titles(*menu);
    const qsizetype ignore = items.indexOf(L(QStringLiteral("spell.ignore")));
    // At least one guess and the separator have to come before Ignore; the index arithmetic below
    // relies on it.
    ASSERT_GE(ignore, 2) << items.join(u'|').toStdString();
    EXPECT_EQ(items.at(ignore + 1), L(QStringLiteral("spell.learn")));
    EXPECT_EQ(items.at(ignore - 1), QStringLiteral("-"));
    // Guesses come first, then a separator, Ignore and Learn. The separator stands at ignore - 1,
    // so that is also the number of guesses: three of them put the separator at 3 and Ignore at 4.
    EXPECT_LE(ignore - 1, 5) << "at most five guesses";
    EXPECT_TRUE(items.mid(0, ignore - 1).contains(QStringLiteral("quick")));
    find(*menu, QStringLiteral("quick"))->trigger();
    EXPECT_EQ(markdown(), QStringLiteral("The quick brown fox\n"));
}

TEST_F(MarkdownTextViewContextMenu, SpellingSectionAppearsOnlyForCheckableWords)
{
    struct Case
    {
        const char* name;
        const char* markdown;
        const char* word;
        bool offered;
    };
    // The wrong word is offered in prose alone. The same word in code, a correct word and a word
    // of excessive length get no spelling section, which the missing Ignore item shows.
    const Case cases[] = {
        { "Prose", "Some wrng text\n", "wrng", true },
        { "InlineCode", "Some `wrng` text\n", "wrng", false },
        { "CodeBlock", "```\nwrng text\n```\n", "wrng", false },
        { "CorrectWord", "Some right text\n", "right", false },
        { "TooLong", "Some aaaaaaaaaabbbbbbbbbbccccccccccdddddddddde text\n", "aaaa", false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        load(QString::fromUtf8(c.markdown));
        const auto menu = menuAt(pointAt(QString::fromUtf8(c.word), 1));
        EXPECT_EQ(find(*menu, L(QStringLiteral("spell.ignore"))) != nullptr, c.offered);
    }
}

TEST_F(MarkdownTextViewContextMenu, WordWithoutGuessesShowsTheDisabledNoGuessesItem)
{
    load(QStringLiteral("Some qzxjvkwq text\n"));
    const auto menu = menuAt(pointAt(QStringLiteral("qzxjvkwq"), 1));
    QAction* none = find(*menu, L(QStringLiteral("spell.noGuesses")));
    ASSERT_NE(none, nullptr) << titles(*menu).join(u'|').toStdString();
    EXPECT_FALSE(none->isEnabled());
    // The first menu is already built, so a second one is needed to see that the ignored word is
    // no longer offered.
    find(*menu, L(QStringLiteral("spell.ignore")))->trigger();
    EXPECT_FALSE(
        find(*menuAt(pointAt(QStringLiteral("qzxjvkwq"), 1)), L(QStringLiteral("spell.ignore"))));
}

// An English document with a French and a German paragraph: the marks and the guesses follow
// each paragraph's language.
TEST_F(MarkdownTextViewContextMenu, EachParagraphIsMarkedAndGuessedInItsOwnLanguage)
{
    // SetUp demands English, but the French and German dictionaries are optional: if one is
    // missing, the test is skipped and does not fail.
    for (const char* tag : { "fr_FR", "de_DE" }) {
        if (!checker.availableLanguages().contains(QString::fromLatin1(tag)))
            GTEST_SKIP() << tag << " dictionary not installed";
    }
    checker.setIdentifiesLanguage(true);
    // Checking is off during the load and comes on afterwards, so the marks read below come from
    // the finished text with language identification already set.
    view->marks().setSpellCheckingEnabled(false);
    load(QStringLiteral(
        "# Notes\n\n"
        "The weather was mild this mornnig, so we walked along the river.\n\n"
        "Nous avons pris le petit déjeuner sur la terrasse avant de partir en promenade dans la "
        "forêt voisinne.\n\n"
        "Am Nachmittag haben wir im Garten gesessen und einen langen Brief an unsere Großmuter "
        "geschrieben.\n"));
    view->marks().setSpellCheckingEnabled(true);
    QStringList marked;
    for (const TextRange range : view->marks().misspelledRanges())
        marked << text().mid(range.location, range.length);
    // One word per paragraph, in text order. Checked against a single language, the other two
    // paragraphs would give many more marks.
    EXPECT_EQ(marked,
        (QStringList {
            QStringLiteral("mornnig"), QStringLiteral("voisinne"), QStringLiteral("Großmuter") }));

    const QStringList items = titles(*menuAt(pointAt(QStringLiteral("voisinne"), 2)));
    EXPECT_TRUE(items.contains(QStringLiteral("voisine"))) << items.join(u'|').toStdString();
    // A French word that is right in French is no misspelling.
    EXPECT_EQ(
        find(*menuAt(pointAt(QStringLiteral("déjeuner"), 2)), L(QStringLiteral("spell.ignore"))),
        nullptr);
}

TEST_F(MarkdownTextViewContextMenu, SectionsFollowWhatLiesUnderThePointer)
{
    struct Case
    {
        const char* name;
        const char* markdown;
        const char* target;
        const char* first; // the first item's key
        const char* absent; // a key that must not appear
    };
    // The first item shows which section leads the menu; over plain text that is Cut. The
    // reference and the definition use the same document and differ only in where the pointer is.
    const Case cases[] = {
        { "Link", "See [the site](https://example.org) now\n", "site", "link.open",
            "footnote.toDefinition" },
        { "Reference", "Note[^n] here\n\n[^n]: text\n", "[^n]", "footnote.toDefinition",
            "link.open" },
        { "Definition", "Note[^n] here\n\n[^n]: text\n", "[^n]:", "footnote.toReference",
            "link.open" },
        { "PlainText", "Plain words\n", "words", "menu.edit.cut", "link.open" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        load(QString::fromUtf8(c.markdown));
        const QString target = QString::fromUtf8(c.target);
        // The label stands in the text twice. A target that ends in a colon means the definition,
        // so the colon is cut off and the last match taken; the others use the first.
        const int at
            = target.endsWith(u':') ? int(text().lastIndexOf(target.chopped(1))) : indexOf(target);
        const auto menu = menuAt(pointAt(TextRange { at + 1, 1 }));
        const QStringList items = titles(*menu);
        EXPECT_EQ(items.value(0), L(QString::fromUtf8(c.first))) << items.join(u'|').toStdString();
        EXPECT_FALSE(items.contains(L(QString::fromUtf8(c.absent))));
        EXPECT_EQ(items.last(), L(QStringLiteral("menu.edit.selectAll")));
    }
}

TEST_F(MarkdownTextViewContextMenu, CopyLinkPutsTheRawTarget)
{
    load(QStringLiteral("See [the site](docs/page.md) now\n"));
    const auto menu = menuAt(pointAt(QStringLiteral("site")));
    find(*menu, L(QStringLiteral("link.copy")))->trigger();
    // The target is copied as written, not resolved against a folder.
    EXPECT_EQ(clipboard->text(), QStringLiteral("docs/page.md"));
    find(*menu, L(QStringLiteral("link.remove")))->trigger();
    EXPECT_EQ(markdown(), QStringLiteral("See the site now\n"));
}

TEST_F(MarkdownTextViewContextMenu, SecondaryClickKeepsASelectionItFallsIn)
{
    load(QStringLiteral("Alpha beta gamma\n"));
    select(QStringLiteral("beta gamma"));
    menuAt(pointAt(QStringLiteral("gamma")));
    EXPECT_EQ(selection(), TextRange(indexOf(QStringLiteral("beta")), 10));
    menuAt(pointAt(QStringLiteral("Alpha"), 1));
    // Alpha lies outside the selection, which gives way to a caret near the click. The click is on
    // the second letter, and the caret may land on either side of it.
    EXPECT_EQ(selection().length, 0);
    EXPECT_LE(selection().location, 2);
}

TEST_F(MarkdownTextViewContextMenu, ImageUnderThePointerIsSelectedAndOffersOpen)
{
    load(QStringLiteral("Look ![cat](data:image/png;base64,iVBORw0KGgo=) and ![dog](dog.png)\n"));
    const int data = indexOf(kObject);
    const auto menu = menuAt(pointAt(TextRange { data, 1 }));
    EXPECT_EQ(selection(), TextRange(data, 1));
    // An embedded image has no file behind it, so there is nothing to open or show in a folder.
    EXPECT_FALSE(find(*menu, L(QStringLiteral("image.open"))));
    EXPECT_FALSE(find(*menu, L(QStringLiteral("image.reveal"))));

    // dog.png is relative, so it needs a base: with this one it means /tmp/dog.png. The test
    // creates no such file, and the items are offered all the same.
    controller->setBaseURL(QUrl::fromLocalFile(QStringLiteral("/tmp/doc.md")));
    const int file = int(text().lastIndexOf(kObject));
    const auto second = menuAt(pointAt(TextRange { file, 1 }));
    EXPECT_EQ(selection(), TextRange(file, 1));
    EXPECT_TRUE(find(*second, L(QStringLiteral("image.open"))));
    EXPECT_TRUE(find(*second, L(QStringLiteral("image.reveal"))));
}

TEST_F(MarkdownTextViewContextMenu, TableSubmenuOnlyInsideATable)
{
    ContextMenu::Items items;
    items.table = [](QObject* parent) {
        return QList<QAction*> { new QAction(QStringLiteral("Row"), parent) };
    };
    ContextMenu::setItems(items);
    load(QStringLiteral("Before\n\n| a | b |\n|---|---|\n| c | d |\n"));
    EXPECT_TRUE(
        find(*menuAt(pointAt(QStringLiteral("c"))), L(QStringLiteral("menu.format.tableMenu"))));
    EXPECT_FALSE(find(
        *menuAt(pointAt(QStringLiteral("Before"))), L(QStringLiteral("menu.format.tableMenu"))));
    // The items belong to the class and not to one menu, so they are reset for the tests that
    // follow.
    ContextMenu::setItems(ContextMenu::Items());
}

} // namespace
} // namespace wendroft
