// The text view as a screen reader meets it: the events it sends while keys edit and move, the
// lines it reads, and the images among its text.

#include "Platform/Text/TextAttachment.h"
#include "Support/AccessibilityEvents.h"
#include "TextViewTestSupport.h"

#include <QAccessible>
#include <QTest>

#include <functional>

#include <gtest/gtest.h>

namespace wendroft {
namespace {

using test::AccessibilityEvents;
using test::HeardEvent;

// An attachment as the editor's images are: a label for the reader, or none for a decoration.
class LabelledAttachment final : public TextAttachment
{
public:
    explicit LabelledAttachment(std::optional<QString> label)
        : m_label(std::move(label))
    { }
    std::optional<QString> accessibilityLabel() const override { return m_label; }

private:
    std::optional<QString> m_label;
};

// Gives the caret offsets in the order they were announced, so a test can check the path and not
// just the end.
std::vector<int> carets(const AccessibilityEvents& events, const QObject* view)
{
    std::vector<int> found;
    for (const HeardEvent& event : events.of(QAccessible::TextCaretMoved, view))
        found.push_back(event.position);
    return found;
}

TEST(TextViewAccessible, TypingDeletingAndUndoAnnounceEachChangeSoTheReaderKeepsTheText)
{
    TextViewHarness h(QStringLiteral("read me\n"));
    TextView* view = h.view.get();
    AccessibilityEvents events;
    ASSERT_TRUE(events.isActive());
    view->setSelection(TextSelection::caret(4));
    // Drops what placing the caret announced, so that the typed letters alone are counted.
    events.clear();

    QTest::keyClicks(view, QStringLiteral("ing"));
    const auto inserted = events.of(QAccessible::TextInserted, view);
    ASSERT_EQ(inserted.size(), 3u);
    EXPECT_EQ(inserted[0].position, 4);
    EXPECT_EQ(inserted[0].inserted, QStringLiteral("i"));
    EXPECT_EQ(inserted[2].position, 6);
    EXPECT_EQ(inserted[2].inserted, QStringLiteral("g"));
    EXPECT_EQ(carets(events, view), (std::vector<int> { 5, 6, 7 }));

    // Which event each key must send; edits may come as one update or a removal and an insertion.
    constexpr auto kAnyTextChange = QAccessible::InvalidEvent;
    struct Step
    {
        const char* name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        QAccessible::Event expected;
    };
    // The steps build on one another and cannot be reordered. From "reading me" with the caret at
    // 7, Backspace leaves "readin me", the selection takes "readin", and typing gives "x me". Undo
    // and redo go back and forth between those two, and Delete then removes the space, which
    // leaves "xme".
    const Step steps[] = {
        { "Backspace", Qt::Key_Backspace, {}, QAccessible::TextRemoved },
        { "SelectWordBack", Qt::Key_Left, Qt::ShiftModifier | Qt::ControlModifier,
            QAccessible::TextSelectionChanged },
        { "TypeOverSelection", Qt::Key_X, {}, kAnyTextChange },
        { "Undo", Qt::Key_Z, Qt::ControlModifier, kAnyTextChange },
        { "Redo", Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier, kAnyTextChange },
        { "Delete", Qt::Key_Delete, {}, QAccessible::TextRemoved },
        { "Home", Qt::Key_Home, {}, QAccessible::TextCaretMoved },
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        // The starting text for the replay, taken before the key changes it.
        const QString before = h.storage.string();
        events.clear();
        QTest::keyClick(view, step.key, step.modifiers);
        if (step.expected == kAnyTextChange) {
            // Fails only if all three kinds are missing, so it leaves open how the view splits a
            // replacement.
            EXPECT_FALSE(events.of(QAccessible::TextInserted, view).empty()
                && events.of(QAccessible::TextRemoved, view).empty()
                && events.of(QAccessible::TextUpdated, view).empty());
        } else {
            EXPECT_FALSE(events.of(step.expected, view).empty());
        }
        // Following the events alone, the reader holds the very text on screen.
        EXPECT_EQ(events.replay(before, view), h.storage.string());
        // A step may send several caret events or none. The last one must agree with the
        // selection's head, or the reader would be left at a stale place.
        if (!events.of(QAccessible::TextCaretMoved, view).empty()) {
            EXPECT_EQ(carets(events, view).back(), view->selection().head);
        }
    }
    EXPECT_EQ(h.storage.string(), QStringLiteral("xme\n"));

    // A selection announces its range; a caret that does not move announces nothing.
    view->setSelection(TextSelection::caret(0));
    events.clear();
    QTest::keyClick(view, Qt::Key_Right, Qt::ShiftModifier);
    const auto selected = events.of(QAccessible::TextSelectionChanged, view);
    ASSERT_EQ(selected.size(), 1u);
    EXPECT_EQ(selected[0].selectionStart, 0);
    EXPECT_EQ(selected[0].selectionEnd, 1);
    events.clear();
    // The first Home takes the caret from 1 back to 0 and is announced; the second finds it there
    // already and adds nothing, so one entry is expected for two keys.
    QTest::keyClick(view, Qt::Key_Home);
    QTest::keyClick(view, Qt::Key_Home);
    EXPECT_EQ(carets(events, view), std::vector<int> { 0 });
}

// Each edit made with the keys is told as it happened: where, and which characters went and came,
// as the document shows them before and after it.
TEST(TextViewAccessible, EachEditTellsItsOffsetAndTheTextTheDocumentLostAndGained)
{
    TextViewHarness h(QStringLiteral("first line\nsecond line\nthird\n"));
    TextView* view = h.view.get();
    AccessibilityEvents events;
    ASSERT_TRUE(events.isActive());
    struct Case
    {
        const char* name;
        // A selection is written as two offsets, not as start and length like a TextRange: { 5, 13
        // } spans 8 units.
        TextSelection selection;
        std::function<void()> keys;
        int position;
        QString removed;
        QString inserted;
    };
    // The inner lambdas capture by copy because they run later, from the table, when the arguments
    // of type and press are gone.
    const auto type = [&](const QString& keys) { return [=] { QTest::keyClicks(view, keys); }; };
    const auto press = [&](Qt::Key key, Qt::KeyboardModifiers modifiers = {}) {
        return [=] { QTest::keyClick(view, key, modifiers); };
    };
    // Each row starts from the text the row before it left. By the fourth row the first line is
    // "irst line", so 5 to 13 covers "line", the line feed and "sec". The redo row puts the caret
    // at 0 and still expects 9: undo and redo act where the edit was made, not at the caret.
    const Case cases[] = {
        { "Insert", TextSelection::caret(5), type(QStringLiteral("s")), 5, {},
            QStringLiteral("s") },
        { "DeleteBackward", TextSelection::caret(6), press(Qt::Key_Backspace), 5,
            QStringLiteral("s"), {} },
        { "DeleteForward", TextSelection::caret(0), press(Qt::Key_Delete), 0, QStringLiteral("f"),
            {} },
        { "ReplaceAcrossALineEnd", TextSelection { 5, 13 }, type(QStringLiteral("X")), 5,
            QStringLiteral("line\nsec"), QStringLiteral("X") },
        { "Undo", TextSelection::caret(6), press(Qt::Key_Z, Qt::ControlModifier), 5,
            QStringLiteral("X"), QStringLiteral("line\nsec") },
        { "DeleteALineEnd", TextSelection::caret(9), press(Qt::Key_Delete), 9, QStringLiteral("\n"),
            {} },
        { "UndoTheDeletion", TextSelection::caret(9), press(Qt::Key_Z, Qt::ControlModifier), 9, {},
            QStringLiteral("\n") },
        { "Redo", TextSelection::caret(0),
            press(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier), 9, QStringLiteral("\n"),
            {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Placing the caret comes before the clear and must leave the undo and redo steps alone,
        // since the last rows depend on them.
        view->setSelection(c.selection);
        const QString before = h.storage.string();
        events.clear();
        c.keys();
        const QString after = h.storage.string();
        std::vector<HeardEvent> changes;
        // Gathers all three kinds from any object, so that the count below catches a change told
        // twice. Replacing a selection must therefore arrive as one event that carries both texts,
        // not as a removal followed by an insertion.
        for (const HeardEvent& event : events.heard()) {
            if (event.type == QAccessible::TextInserted || event.type == QAccessible::TextRemoved
                || event.type == QAccessible::TextUpdated)
                changes.push_back(event);
        }
        ASSERT_EQ(changes.size(), 1u);
        const HeardEvent& change = changes.front();
        EXPECT_EQ(change.object, view);
        EXPECT_EQ(change.position, c.position);
        EXPECT_EQ(change.removed, c.removed);
        EXPECT_EQ(change.inserted, c.inserted);
        // The removed text is looked up in the old document and the inserted text in the new one,
        // both at the same offset, since nothing before the change has moved.
        EXPECT_EQ(before.mid(change.position, change.removed.size()), change.removed);
        EXPECT_EQ(after.mid(change.position, change.inserted.size()), change.inserted);
        EXPECT_EQ(events.replay(before, view), after);
    }
}

// A reader asks for the character, word, sentence or paragraph before, at or after an offset:
// each is found in the text around it, at the ends of the text too, and in a line longer than any
// unit reaches.
TEST(TextViewAccessible, UnitsBeforeAtAndAfterAnOffsetAreFoundAroundIt)
{
    const QString text = QStringLiteral("One two. Three 😀 four!\nSecond para here.\n");
    TextViewHarness h(text);
    const QAccessibleTextInterface* accessible
        = QAccessible::queryAccessibleInterface(h.view.get())->textInterface();
    ASSERT_NE(accessible, nullptr);
    using TextAround = QString (QAccessibleTextInterface::*)(
        int, QAccessible::TextBoundaryType, int*, int*) const;
    // Pointers to virtual members still call the override of the object they are used on, so the
    // table can name the three calls and reach the view's own versions.
    const TextAround at = &QAccessibleTextInterface::textAtOffset;
    const TextAround before = &QAccessibleTextInterface::textBeforeOffset;
    const TextAround after = &QAccessibleTextInterface::textAfterOffset;
    struct Case
    {
        const char* name;
        TextAround read;
        QAccessible::TextBoundaryType boundary;
        int offset;
        QString found;
        int start;
    };
    // Offsets count UTF-16 units, so the emoji at 15 takes up two and the character after it is at
    // 17.
    const int emoji = int(text.indexOf(u"😀"));
    const int second = int(text.indexOf(u"Second"));
    const int end = int(text.size());
    // Spaces and punctuation are units of their own, so the word before "two" is the space at 3.
    // Sentences and paragraphs keep the white space that ends them. The end of the text, 42,
    // differs by unit: no character is there, the word is the final full stop with its line feed,
    // and the paragraph is the empty one after that line feed. A start of -1 means nothing was
    // found.
    const Case cases[] = {
        { "CharAt", at, QAccessible::CharBoundary, 1, QStringLiteral("n"), 1 },
        { "CharAtAPair", at, QAccessible::CharBoundary, emoji, QStringLiteral("😀"), emoji },
        { "CharAfterAPair", after, QAccessible::CharBoundary, emoji, QStringLiteral(" "),
            emoji + 2 },
        { "CharBeforeTheStart", before, QAccessible::CharBoundary, 0, {}, -1 },
        { "CharAtTheEnd", at, QAccessible::CharBoundary, end, {}, -1 },
        { "WordAt", at, QAccessible::WordBoundary, 5, QStringLiteral("two"), 4 },
        { "WordBefore", before, QAccessible::WordBoundary, 4, QStringLiteral(" "), 3 },
        { "WordAfter", after, QAccessible::WordBoundary, 1, QStringLiteral(" "), 3 },
        { "WordAtTheLastLineFeed", at, QAccessible::WordBoundary, end - 1, QStringLiteral(".\n"),
            end - 2 },
        { "WordAtTheEnd", at, QAccessible::WordBoundary, end, QStringLiteral(".\n"), end - 2 },
        { "WordAfterTheLast", after, QAccessible::WordBoundary, end - 1, {}, -1 },
        { "SentenceAt", at, QAccessible::SentenceBoundary, 11, QStringLiteral("Three 😀 four!\n"),
            9 },
        { "SentenceBefore", before, QAccessible::SentenceBoundary, 11, QStringLiteral("One two. "),
            0 },
        { "ParagraphAt", at, QAccessible::ParagraphBoundary, 3,
            QStringLiteral("One two. Three 😀 four!\n"), 0 },
        { "ParagraphAfter", after, QAccessible::ParagraphBoundary, 3,
            QStringLiteral("Second para here.\n"), second },
        { "ParagraphBeforeTheFirst", before, QAccessible::ParagraphBoundary, 3, {}, -1 },
        { "ParagraphAtTheEnd", at, QAccessible::ParagraphBoundary, end, {}, end },
        { "PastTheEnd", at, QAccessible::WordBoundary, end + 1, {}, -1 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts at -2, a value no row expects, so a call that leaves the offsets unset is not
        // taken for one that answers -1.
        int start = -2;
        int stop = -2;
        EXPECT_EQ((accessible->*c.read)(c.offset, c.boundary, &start, &stop), c.found);
        EXPECT_EQ(start, c.start);
        // Nothing found gives -1 for both ends; an empty unit that does exist starts and stops at
        // the same offset, as the last paragraph does.
        EXPECT_EQ(stop, c.start < 0 ? -1 : c.start + int(c.found.size()));
    }

    // In one line far longer than a word reaches, the word in its middle and those beside it.
    QString line;
    // The sentence is 32 units long, so this makes 2048 copies in a single line with no line feed
    // until the end.
    while (line.size() < 64 * 1024)
        line += QStringLiteral("Words in a sentence, then more. ");
    line += u'\n';
    TextViewHarness longLine(line);
    const QAccessibleTextInterface* longText
        = QAccessible::queryAccessibleInterface(longLine.view.get())->textInterface();
    // The search starts at 32768, where a copy begins, and finds the word 11 units on, at 32779.
    const int middle = int(line.indexOf(u"sentence", line.size() / 2));
    int start = -1;
    int stop = -1;
    EXPECT_EQ(longText->textAtOffset(middle + 3, QAccessible::WordBoundary, &start, &stop),
        QStringLiteral("sentence"));
    EXPECT_EQ(start, middle);
    EXPECT_EQ(longText->textBeforeOffset(middle, QAccessible::WordBoundary, &start, &stop),
        QStringLiteral(" "));
    // The comma and the space after it come as one unit, like the full stop and line feed in the
    // table.
    EXPECT_EQ(longText->textAfterOffset(middle + 3, QAccessible::WordBoundary, &start, &stop),
        QStringLiteral(", "));
    EXPECT_EQ(longText->textAtOffset(middle, QAccessible::SentenceBoundary, &start, &stop),
        QStringLiteral("Words in a sentence, then more. "));
    EXPECT_EQ(longText->text(middle, middle + 8), QStringLiteral("sentence"));
    // An end of -1 stands for the end of the text.
    EXPECT_EQ(longText->text(0, -1), line);
}

TEST(TextViewAccessible, ABatchThatAlsoRestylesAnnouncesOnlyTheCharactersThatChanged)
{
    TextViewHarness h(QStringLiteral("alpha beta\nsmile 😀 now\n"));
    TextView* view = h.view.get();
    AccessibilityEvents events;
    ASSERT_TRUE(events.isActive());
    struct Case
    {
        const char* name;
        TextRange replaced;
        QString replacement;
        int position;
        QString removed;
        QString inserted;
    };
    // Found once, so the emoji row must stay first: the row after it inserts a letter on the line
    // above and moves the emoji from 17 to 18.
    const int emoji = int(h.storage.string().indexOf(QStringLiteral("😀")));
    const Case cases[] = {
        // The two faces share their first code unit; the pair is announced whole.
        { "AnEmojiForAnother", { emoji, 2 }, QStringLiteral("😃"), emoji, QStringLiteral("😀"),
            QStringLiteral("😃") },
        { "OneLetterInARestyledParagraph", { 5, 0 }, QStringLiteral("s"), 5, {},
            QStringLiteral("s") },
        { "OneLetterReplaced", { 0, 1 }, QStringLiteral("A"), 0, QStringLiteral("a"),
            QStringLiteral("A") },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        events.clear();
        // Measured before the edit, while the replaced range still fits the text.
        const TextRange paragraph = h.storage.text().paragraphRange(c.replaced);
        h.storage.beginEditing();
        h.storage.replaceCharacters(c.replaced, c.replacement);
        // Restyles the whole paragraph as it stands after the replacement, hence the corrected
        // length: inserting "s" turns 11 units into 11 + 1 - 0 = 12. The batch's range now spans
        // the paragraph, and the view has to find the few characters that really differ inside it.
        h.storage.addAttribute(QStringLiteral("test.restyled"), 1,
            TextRange { paragraph.location,
                paragraph.length + int(c.replacement.size()) - c.replaced.length });
        h.storage.endEditing();
        std::vector<HeardEvent> changes;
        // Keeps whatever carries a text offset, apart from caret and selection, so a stray event
        // of some other kind would also upset the count of one.
        for (const HeardEvent& event : events.heard()) {
            if (event.position >= 0 && event.type != QAccessible::TextCaretMoved
                && event.type != QAccessible::TextSelectionChanged)
                changes.push_back(event);
        }
        ASSERT_EQ(changes.size(), 1u);
        EXPECT_EQ(changes[0].object, view);
        EXPECT_EQ(changes[0].position, c.position);
        EXPECT_EQ(changes[0].removed, c.removed);
        EXPECT_EQ(changes[0].inserted, c.inserted);
    }

    // Attributes alone change no text a reader hears.
    events.clear();
    // Covers characters that are already styled and gives them a new value, so there is a real
    // edit to process but no text to announce.
    h.storage.addAttribute(QStringLiteral("test.restyled"), 2, { 0, 5 });
    EXPECT_TRUE(events.of(QAccessible::TextUpdated, view).empty());
    EXPECT_TRUE(events.of(QAccessible::TextInserted, view).empty());
}

TEST(TextViewAccessible, ABatchOfEditsAtSeveralPlacesIsToldSoTheReaderKeepsTheText)
{
    TextViewHarness h(QStringLiteral("one two three\nfour five six\n"));
    TextView* view = h.view.get();
    AccessibilityEvents events;
    ASSERT_TRUE(events.isActive());
    const QString before = h.storage.string();
    events.clear();
    // As a replacement of every match or a list renumbered: edits that move each other's places.
    h.storage.beginEditing();
    // Each offset counts from the text the edits before it left. The first edit is far down and
    // moves nothing above it. Next "one" shrinks to "1", so "two" starts at 2 and the plus at 4
    // falls between its w and o. Then "three" starts at 7, and deleting 3 units at 8 leaves "te".
    h.storage.replaceCharacters({ 19, 4 }, QStringLiteral("FIVE!"));
    h.storage.replaceCharacters({ 0, 3 }, QStringLiteral("1"));
    h.storage.replaceCharacters({ 4, 0 }, QStringLiteral("+"));
    h.storage.deleteCharacters({ 8, 3 });
    h.storage.endEditing();
    ASSERT_EQ(h.storage.string(), QStringLiteral("1 tw+o te\nfour FIVE! six\n"));
    // Compares the replayed text and not a list of events, so the view may tell the batch in one
    // piece or several.
    EXPECT_EQ(events.replay(before, view), h.storage.string());
}

// Characters long enough that typing keeps a gap open in them instead of moving the rest.
TEST(TextViewAccessible, TypingInALongTextWhileAReaderListensLeavesTheCharactersInPlace)
{
    QString text;
    while (text.size() < 256 * 1024)
        text += QStringLiteral("words of a long document\n");
    TextViewHarness h(text);
    TextView* view = h.view.get();
    AccessibilityEvents events;
    ASSERT_TRUE(events.isActive());
    // In the middle there is plenty of text on both sides, so a copy or a shift of the start would
    // show in the address below.
    view->setSelection(TextSelection::caret(int(text.size() / 2)));
    QTest::keyClick(view, Qt::Key_A); // the first edit takes the characters as the storage's own
    // The whole read first: it may join the characters into one piece.
    const QString before = h.storage.text().string({ 0, h.storage.length() }).toString();
    // The address of the first character, well away from the typing. It changes if the storage
    // moves its text to another buffer.
    const QChar* characters = h.storage.text().string({ 0, 1 }).data();
    events.clear();

    QTest::keyClicks(view, QStringLiteral("bcdef"));
    QTest::keyClick(view, Qt::Key_Backspace);

    // No copy of the whole text was taken to tell the edits, and they were told all the same.
    EXPECT_EQ(h.storage.text().string({ 0, 1 }).data(), characters);
    // One for each typed letter; the Backspace is a removal and is not counted here.
    EXPECT_EQ(events.of(QAccessible::TextInserted, view).size(), 5u);
    // Comes after the address check, because asking for the whole string may join the pieces and
    // move them.
    EXPECT_EQ(events.replay(before, view), h.storage.string());
}

TEST(TextViewAccessible, LinesAreTheLaidOutLinesAndEditingGoesThroughTheView)
{
    const QString paragraph = QStringLiteral(
        "The quick brown fox jumps over the lazy dog and keeps running far away.\n");
    // The second paragraph is there to show that lines are found beyond the wrapped one too.
    TextViewHarness h(paragraph + QStringLiteral("Short.\n"));
    QAccessibleTextInterface* text
        = QAccessible::queryAccessibleInterface(h.view.get())->textInterface();
    ASSERT_NE(text, nullptr);
    int start = -1;
    int end = -1;
    const QString first = text->textAtOffset(3, QAccessible::LineBoundary, &start, &end);
    EXPECT_EQ(start, 0);
    EXPECT_LT(end, int(paragraph.size())) << "the paragraph wraps in a 300 px column";
    // The returned text and the two offsets must describe the same piece, with the end exclusive.
    EXPECT_EQ(first, paragraph.left(end));
    int nextStart = -1;
    int nextEnd = -1;
    text->textAfterOffset(3, QAccessible::LineBoundary, &nextStart, &nextEnd);
    // Lines follow one another without a gap: the next begins where the first ends.
    EXPECT_EQ(nextStart, end);
    int previousStart = -1;
    int previousEnd = -1;
    // Asked from one unit inside the second line, so that the line before it is the first one and
    // its offsets come back unchanged.
    text->textBeforeOffset(nextStart + 1, QAccessible::LineBoundary, &previousStart, &previousEnd);
    EXPECT_EQ(previousStart, 0);
    EXPECT_EQ(previousEnd, end);
    // Two units into "Short.", so the start has to be found by going back to 0 of that paragraph.
    const int last = int(paragraph.size()) + 2;
    EXPECT_TRUE(text->textAtOffset(last, QAccessible::LineBoundary, &start, &end)
                    .startsWith(QStringLiteral("Short.")));
    EXPECT_EQ(start, int(paragraph.size()));

    QAccessibleEditableTextInterface* editable
        = QAccessible::queryAccessibleInterface(h.view.get())->editableTextInterface();
    ASSERT_NE(editable, nullptr);
    // The two numbers are start and end, not start and length: 4 to 9 is "quick". The deletion of
    // 0 to 4 then takes "The " with its space.
    editable->replaceText(4, 9, QStringLiteral("slow"));
    EXPECT_TRUE(h.storage.string().startsWith(QStringLiteral("The slow brown")));
    editable->deleteText(0, 4);
    EXPECT_TRUE(h.storage.string().startsWith(QStringLiteral("slow brown")));
    // Two undos for two calls: each edit made through the interface is an undo step of its own, as
    // if it had been typed.
    QTest::keyClick(h.view.get(), Qt::Key_Z, Qt::ControlModifier);
    QTest::keyClick(h.view.get(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(h.storage.string(), paragraph + QStringLiteral("Short.\n"));
    // A view that cannot be edited offers no editing interface. The interface is asked for again,
    // since the pointer from above tells nothing about the new state.
    h.view->setEditable(false);
    EXPECT_EQ(
        QAccessible::queryAccessibleInterface(h.view.get())->editableTextInterface(), nullptr);
}

TEST(TextViewAccessible, ImagesAreChildrenNamedByTheirLabelThatComeAndGoWithTheText)
{
    TextViewHarness h(QStringLiteral("x\n"));
    // U+FFFC is the character that stands for an attachment in the text. The two are at 6 and 12,
    // which is where the attributes below are set.
    AttributedString text(
        QStringLiteral("Look: \uFFFC and \uFFFC.\n"), { { kFontAttribute, h.font } });
    const auto picture = std::make_shared<LabelledAttachment>(QStringLiteral("A red square"));
    text.addAttribute(kAttachmentAttribute, picture, { 6, 1 });
    text.addAttribute(
        kAttachmentAttribute, std::make_shared<LabelledAttachment>(std::nullopt), { 12, 1 });
    h.storage.setAttributedString(text);
    TextView* view = h.view.get();
    AccessibilityEvents events;
    ASSERT_TRUE(events.isActive());

    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(view);
    // Walks the children afresh on each call, because images come and go with the text and a list
    // kept from before would hold dead entries. Children with another role are passed over.
    const auto images = [&] {
        std::vector<QAccessibleInterface*> found;
        for (int i = 0; i < accessible->childCount(); ++i) {
            QAccessibleInterface* child = accessible->child(i);
            if (child && child->role() == QAccessible::Graphic)
                found.push_back(child);
        }
        return found;
    };
    ASSERT_EQ(images().size(), 1u) << "the decoration is passed over";
    QAccessibleInterface* image = images().front();
    EXPECT_EQ(image->text(QAccessible::Name), QStringLiteral("A red square"));
    EXPECT_EQ(image->parent(), accessible);
    // The index and the child must lead back to each other, which a reader relies on when it moves
    // between siblings.
    EXPECT_EQ(accessible->child(accessible->indexOfChild(image)), image);
    ASSERT_NE(image->imageInterface(), nullptr);
    EXPECT_EQ(image->imageInterface()->imageDescription(), QStringLiteral("A red square"));
    // The image sits where its character is drawn: offset 6, the same place as in the text.
    EXPECT_EQ(image->rect().topLeft(), accessible->textInterface()->characterRect(6).topLeft());

    // Deleted with the keys, the image goes, and comes back with undo.
    view->setSelection(TextSelection::caret(7));
    events.clear();
    // With the caret at 7, Backspace removes the attachment character at 6. From here on the image
    // pointer must not be used, as its object is reported destroyed.
    QTest::keyClick(view, Qt::Key_Backspace);
    EXPECT_TRUE(images().empty());
    EXPECT_EQ(events.of(QAccessible::ObjectDestroyed).size(), 1u);
    events.clear();
    QTest::keyClick(view, Qt::Key_Z, Qt::ControlModifier);
    ASSERT_EQ(images().size(), 1u);
    EXPECT_EQ(images().front()->text(QAccessible::Name), QStringLiteral("A red square"));
    const auto made = events.of(QAccessible::ObjectCreated);
    ASSERT_EQ(made.size(), 1u);
    // The event must name the very object the view now lists as its child, so a reader that
    // follows the event ends up at the live image.
    EXPECT_EQ(made[0].interface, images().front());
}

} // namespace
} // namespace wendroft
