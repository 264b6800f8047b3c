/*
 * Checks how a text storage gathers edits into batches and tells its observers about each batch.
 * The fixture hooks a journal to the three stages of processing, the will signal, the layout
 * managers and the did signal, and the tests compare the recorded order, mask, range and change in
 * length. Edits outside a batch, nested batches, random batches and edits made by the observers
 * themselves are all covered. The last test stands apart from the fixture and follows the
 * character buffer, to show that edits are made in place.
 */
#include "Platform/Text/TextStorage.h"

#include "Platform/Text/AbstractLayoutManager.h"
#include "Platform/Text/AttributedStringBuilder.h"
#include "Support/TextPrinters.h"

#include <gtest/gtest.h>

#include <random>

namespace wendroft {

// Stands outside the unnamed namespace because GoogleTest finds PrintTo by argument-dependent
// lookup, in the namespace of the printed type.
void PrintTo(const TextStorageEdit& edit, std::ostream* os)
{
    *os << "{mask " << edit.mask.toInt() << ", range {" << edit.range.location << ", "
        << edit.range.length << "}, change " << edit.changeInLength << "}";
}

namespace {

const QString kKey = QStringLiteral("k");
constexpr TextEditMask kCharacters = TextEditFlag::Characters;
constexpr TextEditMask kAttributes = TextEditFlag::Attributes;
constexpr TextEditMask kBoth = TextEditFlag::Characters | TextEditFlag::Attributes;

// Records each step of processing, with what the storage held at that moment.
class Journal
{
public:
    void add(const QString& step, const TextStorageEdit& edit, const TextStorage& storage)
    {
        steps << step;
        edits.push_back(edit);
        texts << storage.string();
    }
    // The three lists grow together: edits[i] and texts[i] belong to steps[i].
    QStringList steps;
    std::vector<TextStorageEdit> edits;
    QStringList texts;
};

// Takes its place in the journal under its own name, and records before it runs onProcess, so an
// edit made there cannot alter the entry for the step that caused it. It holds the journal by
// reference, so the journal must outlive it; emptying the journal by assignment keeps that
// reference good.
class RecordingLayoutManager : public AbstractLayoutManager
{
public:
    RecordingLayoutManager(QString name, Journal& journal)
        : m_name(std::move(name))
        , m_journal(journal)
    { }
    void processEditing(TextStorage& storage, const TextStorageEdit& edit) override
    {
        m_journal.add(m_name, edit, storage);
        if (onProcess)
            onProcess(storage);
    }
    std::function<void(TextStorage&)> onProcess;

private:
    QString m_name;
    Journal& m_journal;
};

class TextStorageTest : public ::testing::Test
{
protected:
    TextStorageTest()
    {
        // Set before anything is connected, so that the journal starts empty.
        storage.setAttributedString(AttributedString(QStringLiteral("hello world")));
        QObject::connect(&storage, &TextStorage::willProcessEditing, &storage,
            [this](const TextStorageEdit& edit) {
                journal.add(QStringLiteral("will"), edit, storage);
            });
        storage.addLayoutManager(&layout);
        QObject::connect(&storage, &TextStorage::didProcessEditing, &storage,
            [this](const TextStorageEdit& edit) {
                journal.add(QStringLiteral("did"), edit, storage);
            });
    }
    // The layout is declared last and so destroyed first; it is detached here, while it and the
    // storage both still exist.
    ~TextStorageTest() override { storage.removeLayoutManager(&layout); }

    TextStorage storage;
    Journal journal;
    RecordingLayoutManager layout { QStringLiteral("layout"), journal };
};

TEST_F(TextStorageTest, EditOutsideBatchIsProcessedOnceWithItsMaskRangeAndChange)
{
    struct Case
    {
        const char* name;
        std::function<void(TextStorage&)> edit;
        TextStorageEdit expected;
    };
    // Each expected range is in offsets of the text after the edit. Replacing the 5 units of
    // "hello" by "hi" gives { 0, 2 } and 2 - 5 = -3; deleting 6 units at 5 leaves the empty range
    // { 5, 0 } and -6. Plain text reports characters alone, attributed text both flags.
    const Case cases[] = {
        { "InsertPlain",
            [](TextStorage& s) {
                s.replaceCharacters({ 5, 0 }, QStringLiteral("!!"));
            },
            { kCharacters, { 5, 2 }, 2 } },
        { "ReplaceAttributed",
            [](TextStorage& s) {
                s.replaceCharacters({ 0, 5 }, AttributedString(QStringLiteral("hi")));
            },
            { kBoth, { 0, 2 }, -3 } },
        { "Delete",
            [](TextStorage& s) {
                s.deleteCharacters({ 5, 6 });
            },
            { kCharacters, { 5, 0 }, -6 } },
        { "Append", [](TextStorage& s) { s.append(AttributedString(QStringLiteral("."))); },
            { kBoth, { 11, 1 }, 1 } },
        { "AddAttribute",
            [](TextStorage& s) {
                s.addAttribute(kKey, 1, { 2, 3 });
            },
            { kAttributes, { 2, 3 }, 0 } },
        { "SetAttributes",
            [](TextStorage& s) {
                s.setAttributes({ { kKey, 2 } }, { 0, 11 });
            },
            { kAttributes, { 0, 11 }, 0 } },
        { "RemoveAttribute",
            [](TextStorage& s) {
                s.removeAttribute(kKey, { 6, 1 });
            },
            { kAttributes, { 6, 1 }, 0 } },
        { "ReplaceAll",
            [](TextStorage& s) { s.setAttributedString(AttributedString(QStringLiteral("new"))); },
            { kBoth, { 0, 3 }, -8 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Undoes the previous case. This is an edit too and is journalled, so the journal is
        // emptied after it, not before.
        storage.setAttributedString(AttributedString(QStringLiteral("hello world")));
        journal = {};
        c.edit(storage);
        EXPECT_EQ(journal.steps,
            (QStringList {
                QStringLiteral("will"), QStringLiteral("layout"), QStringLiteral("did") }));
        for (const TextStorageEdit& seen : journal.edits)
            EXPECT_EQ(seen, c.expected);
    }
}

TEST_F(TextStorageTest, EditsThatChangeNothingAreNotProcessed)
{
    journal = {};
    // An empty range takes no attribute, and an empty string put into an empty range changes no
    // text. The batch below holds no edits at all.
    storage.addAttribute(kKey, 1, { 3, 0 });
    storage.replaceCharacters({ 4, 0 }, QString());
    storage.beginEditing();
    storage.endEditing();
    EXPECT_TRUE(journal.steps.isEmpty());
}

TEST_F(TextStorageTest, NestedBatchesAreProcessedOnceAtOutermostEnd)
{
    journal = {};
    storage.beginEditing();
    storage.replaceCharacters({ 0, 0 }, QStringLiteral(">> ")); // "hello" now at 3
    storage.beginEditing();
    // Offsets inside a batch refer to the text as edited so far: "world" stood at 6 and is now at
    // 9.
    storage.addAttribute(kKey, 1, { 9, 5 });
    storage.endEditing();
    storage.deleteCharacters({ 3, 1 });
    EXPECT_TRUE(journal.steps.isEmpty());
    storage.endEditing();
    ASSERT_EQ(journal.steps.size(), 3);
    // The insertion covers { 0, 3 } and the attribute reaches 14; the deletion pulls that end back
    // to 13. The range joins them all, the untouched middle included, and the change is 3 - 1 = 2.
    EXPECT_EQ(journal.edits.front(), (TextStorageEdit { kBoth, { 0, 13 }, 2 }));
    EXPECT_EQ(storage.string(), QStringLiteral(">> ello world"));
}

// Random batches: outside the reported range the text must be exactly what it was, and the change
// in length must be the batch's net change.
TEST_F(TextStorageTest, BatchRangeCoversEveryChangeOfRandomBatches)
{
    // The fixed seed makes a failing round come up again on the next run.
    std::mt19937 random(7);
    const auto below
        = [&random](int bound) { return std::uniform_int_distribution<int>(0, bound - 1)(random); };
    for (int round = 0; round < 300; ++round) {
        SCOPED_TRACE(round);
        // Must be a copy: the storage is edited below, and the old text is needed for the
        // comparison.
        const AttributedString before = storage.text();
        journal = {};
        storage.beginEditing();
        TextEditMask mask;
        for (int edits = 1 + below(4); edits > 0; --edits) {
            const int location = below(storage.length() + 1);
            const TextRange range { location, below(std::min(4, storage.length() - location) + 1) };
            if (below(2) == 0) {
                const QString text(below(4), QChar(u'a' + below(3)));
                storage.replaceCharacters(range, text);
                // The expected mask goes by what was asked for, not by the outcome: replacing text
                // by equal text, or setting a value already there, still counts as a change.
                if (!range.isEmpty() || !text.isEmpty())
                    mask |= kCharacters;
            } else {
                storage.addAttribute(kKey, below(3), range);
                if (!range.isEmpty())
                    mask |= kAttributes;
            }
        }
        storage.endEditing();
        // A batch made up of empty edits sends no notice, and then there is no edit to look at.
        ASSERT_EQ(journal.edits.empty(), !mask);
        if (journal.edits.empty())
            continue;
        const TextStorageEdit edit = journal.edits.front();
        EXPECT_EQ(edit.mask, mask);
        const AttributedString& after = storage.text();
        EXPECT_EQ(edit.changeInLength, after.length() - before.length());
        // Turns the end of the range back into an offset of the old text. Two units inserted at 5
        // give the range { 5, 2 } and change 2, so the new end 7 answers to the old end 5.
        const int oldEnd = edit.range.end() - edit.changeInLength;
        ASSERT_LE(edit.range.end(), after.length());
        ASSERT_LE(oldEnd, before.length());
        EXPECT_EQ(after.attributedSubstring({ 0, edit.range.location }),
            before.attributedSubstring({ 0, edit.range.location }));
        EXPECT_EQ(
            after.attributedSubstring({ edit.range.end(), after.length() - edit.range.end() }),
            before.attributedSubstring({ oldEnd, before.length() - oldEnd }));
        // Keeps the text short, so that the edits of a batch often touch or overlap. This deletion
        // is a batch of its own, and the next round empties the journal of it.
        if (storage.length() > 40)
            storage.deleteCharacters({ 0, 20 });
    }
}

TEST_F(TextStorageTest, ObserversAreToldInFixedOrder)
{
    RecordingLayoutManager second(QStringLiteral("second layout"), journal);
    storage.addLayoutManager(&second);
    // Connected after the layouts were added, yet expected ahead of them: the stage decides first,
    // and the order of connection counts only within a stage.
    QObject::connect(
        &storage, &TextStorage::willProcessEditing, &storage, [this](const TextStorageEdit& edit) {
            journal.add(QStringLiteral("later will"), edit, storage);
        });
    journal = {};
    storage.addAttribute(kKey, 1, { 0, 1 });
    // The second layout is local to this test and must be detached before it goes out of scope.
    storage.removeLayoutManager(&second);
    EXPECT_EQ(journal.steps,
        (QStringList { QStringLiteral("will"), QStringLiteral("later will"),
            QStringLiteral("layout"), QStringLiteral("second layout"), QStringLiteral("did") }));
}

TEST_F(TextStorageTest, AttributesFixedBeforeProcessingJoinTheSameBatch)
{
    QObject::connect(
        &storage, &TextStorage::willProcessEditing, &storage, [this](const TextStorageEdit& edit) {
            // Runs after the fixture's own will handler, so edits[0] was recorded before this
            // attribute was added.
            if (!storage.text().attribute(kKey, edit.range.location))
                storage.addAttribute(kKey, 9, { edit.range.location, 1 });
        });
    journal = {};
    storage.replaceCharacters({ 6, 0 }, QStringLiteral("big "));
    // Three steps, not six: an edit made during the will stage widens the batch at hand and starts
    // no second pass.
    ASSERT_EQ(journal.steps.size(), 3);
    EXPECT_EQ(journal.edits[1], (TextStorageEdit { kBoth, { 6, 4 }, 4 }));
    EXPECT_EQ(storage.text().attribute(kKey, 6), std::optional<AttributeValue>(9));
}

TEST_F(TextStorageTest, EditDuringProcessingIsQueuedAsNextBatch)
{
    int passes = 0;
    QObject::connect(
        &storage, &TextStorage::didProcessEditing, &storage, [&](const TextStorageEdit& edit) {
            // Edits on the first pass only; without this test each pass would queue another.
            if (++passes == 1) {
                storage.beginEditing();
                storage.addAttribute(kKey, 1, edit.range);
                storage.append(AttributedString(QStringLiteral("?")));
                storage.endEditing();
            }
        });
    QObject::connect(
        &storage, &TextStorage::didProcessEditing, &storage, [this](const TextStorageEdit& edit) {
            journal.add(QStringLiteral("last did"), edit, storage);
        });
    journal = {};
    // Runs while passes is still 0, before the did handler counts the first pass, so the removal
    // is queued ahead of the attribute.
    layout.onProcess = [&passes](TextStorage& s) {
        if (passes == 0)
            s.removeAttribute(kKey, { 0, 1 });
    };
    storage.replaceCharacters({ 0, 1 }, QStringLiteral("J"));

    const QStringList pass = { QStringLiteral("will"), QStringLiteral("layout"),
        QStringLiteral("did"), QStringLiteral("last did") };
    // Each pass records four steps, so index 3 is the end of the first pass and index 4 the start
    // of the second.
    ASSERT_EQ(journal.steps, pass + pass);
    // Nothing queued is applied while the first batch is still being told.
    EXPECT_EQ(journal.texts[3], QStringLiteral("Jello world"));
    // Queued edits form one batch: the layout's removal, then the attribute and the append.
    EXPECT_EQ(journal.edits[4], (TextStorageEdit { kBoth, { 0, 12 }, 1 }));
    EXPECT_EQ(storage.string(), QStringLiteral("Jello world?"));
    // Shows the queue keeps its order: had the removal come after the attribute, nothing would be
    // set at 0.
    EXPECT_EQ(storage.text().attribute(kKey, 0), std::optional<AttributeValue>(1));
}

// A text set whole shares the caller's characters until it adopts private ones, which changes
// nothing anyone sees. From then on edits are made in those: the caller's string stays as it was,
// and typing, a paste and a deletion in a long text move no character to a fresh buffer.
TEST(TextStorageCharacters, AdoptedCharactersTakeTheEditsInPlace)
{
    QString loaded;
    for (int i = 0; loaded.size() < 1024 * 1024; ++i)
        loaded += QStringLiteral("line %1 of wörds 😀\n").arg(i);
    // Built from pointer and size to get a copy of its own; plain assignment would share the
    // buffer with loaded and prove nothing at the end.
    const QString original(loaded.constData(), loaded.size());
    TextStorage storage;
    AttributedStringBuilder builder;
    builder.append(loaded, { { kKey, 1 } });
    storage.setAttributedString(builder.finished());
    int processed = 0;
    QObject::connect(&storage, &TextStorage::didProcessEditing, [&] { ++processed; });

    QString characters = TextStorage::privateCharacters(loaded);
    // Noted before the move, which hands over the buffer itself, so the address can be compared
    // after the edits.
    const QChar* buffer = characters.constData();
    storage.adoptCharacters(std::move(characters));
    EXPECT_EQ(processed, 0);
    EXPECT_EQ(storage.string(), original);
    // Holds only while a single QString owns the buffer; a second owner would make the next edit
    // copy it.
    EXPECT_TRUE(storage.string().isDetached());

    QString expected = original;
    const int middle = int(original.size()) / 2;
    for (int i = 0; i < 40; ++i) {
        storage.replaceCharacters({ middle + i, 0 }, QStringLiteral("x"));
        expected.insert(middle + i, u'x');
    }
    const QString pasted(3000, u'p');
    storage.replaceCharacters({ middle + 40, 0 }, pasted);
    expected.insert(middle + 40, pasted);
    storage.deleteCharacters({ middle - 100, 50 });
    expected.remove(middle - 100, 50);

    EXPECT_EQ(storage.string(), expected);
    // The text grew by 40 + 3000 - 50 = 2990 units, so the address can stay the same only if the
    // adopted buffer had room to spare.
    EXPECT_EQ(storage.string().constData(), buffer);
    // The deletion moved the text back by 50, so this offset now lies 10 units into the paste.
    // Text inserted plain has taken on the attribute of the text around it.
    EXPECT_EQ(storage.text().attribute(kKey, middle), std::optional<AttributeValue>(1));
    EXPECT_EQ(loaded, original);
}

} // namespace
} // namespace wendroft
