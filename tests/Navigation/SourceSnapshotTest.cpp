#include "SourceEditorTestSupport.h"

#include "Support/Drain.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace wendroft {
namespace {

// Reads a snapshot the way the window's background work does, on a thread of its own, and lets
// the editor take in what it built.
QString readElsewhere(const std::function<QString()>& snapshot)
{
    QString text;
    std::thread([&] { text = snapshot(); }).join();
    QCoreApplication::processEvents();
    return text;
}

struct EditStep
{
    const char* name;
    std::function<void(SourceEditorHarness&)> edit;
};

const std::vector<EditStep> kSteps = {
    { "TypeInTheMiddle",
        [](auto& h) {
            h.select(6);
            h.type(QStringLiteral("big "));
        } },
    { "ReturnKeepsIndentation",
        [](auto& h) {
            h.select(31);
            h.press(Qt::Key_Return);
        } },
    { "Backspace",
        [](auto& h) {
            h.select(3);
            h.press(Qt::Key_Backspace);
        } },
    { "ReplaceASelection",
        [](auto& h) {
            h.select(0, 4);
            h.type(QStringLiteral("Words"));
        } },
    { "DeleteAcrossLines",
        [](auto& h) {
            h.select(8, 12);
            h.press(Qt::Key_Delete);
        } },
    { "IndentLines",
        [](auto& h) {
            h.select(0, h.storage().length());
            h.press(Qt::Key_Tab);
        } },
    { "OutdentLines",
        [](auto& h) {
            h.select(0, h.storage().length());
            h.press(Qt::Key_Backtab);
        } },
    { "Undo", [](auto& h) { h.press(Qt::Key_Z, Qt::ControlModifier); } },
    { "Redo", [](auto& h) { h.press(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier); } },
    { "TypeAtTheEnd",
        [](auto& h) {
            h.select(h.storage().length());
            h.type(u"\n# End"_qs);
        } },
    { "DeleteEverything",
        [](auto& h) {
            h.select(0, h.storage().length());
            h.press(Qt::Key_Backspace);
        } },
    { "TypeIntoTheEmptyText", [](auto& h) { h.type(QStringLiteral("a\nb")); } },
};

// A snapshot read on another thread is the editor's text, whether it is taken after every edit or
// after several, and it stays the text of its moment through the edits that follow.
TEST(SourceSnapshot, ASnapshotReadElsewhereIsTheEditorsText)
{
    for (const int every : { 1, 2, 5 }) {
        SCOPED_TRACE(every);
        SourceEditorHarness h(QStringLiteral("Some text\n    - an item\n```\ncode\n```\n"));
        std::function<QString()> earlier;
        QString earlierText;
        for (std::size_t i = 0; i < kSteps.size(); ++i) {
            SCOPED_TRACE(kSteps[i].name);
            kSteps[i].edit(h);
            if (earlier) {
                EXPECT_EQ(readElsewhere(earlier), earlierText);
            }
            if ((i + 1) % std::size_t(every) != 0)
                continue;
            earlier = h.editor.snapshot();
            earlierText = h.text();
            EXPECT_EQ(readElsewhere(earlier), earlierText);
        }
        EXPECT_EQ(readElsewhere(h.editor.snapshot()), h.text());
    }
}

// A loaded text is shared by the editor, its baseline and snapshots until the first edit, which
// leaves the others with the text as loaded; the edited text is the editor's own from then on.
TEST(SourceSnapshot, TheFirstEditLeavesTheLoadedTextAsItWas)
{
    const QString loaded = QStringLiteral("# Title\n\nSome text.\n");
    SourceEditorHarness h(loaded);
    const std::function<QString()> before = h.editor.snapshot();
    EXPECT_EQ(readElsewhere(before), loaded);
    h.select(2);
    h.type(QStringLiteral("New "));
    EXPECT_TRUE(h.storage().string().isDetached());
    EXPECT_EQ(h.editor.baseline(), loaded);
    EXPECT_EQ(readElsewhere(before), loaded);
    EXPECT_EQ(readElsewhere(h.editor.snapshot()), QStringLiteral("# New Title\n\nSome text.\n"));
}

// How many characters of a snapshot's pieces lie in buffer, shared rather than copied; read on
// another thread.
qsizetype sharedWith(const std::function<TextPieces()>& snapshot, const QString& buffer)
{
    qsizetype shared = 0;
    std::thread([&] {
        snapshot().readSlices(0, 4096, [&](QStringView slice) {
            if (slice.data() >= buffer.constData()
                && slice.data() < buffer.constData() + buffer.size())
                shared += slice.size();
            return true;
        });
    }).join();
    return shared;
}

// A very long loaded text is not copied by the first edit, nor by the snapshots after it: the
// editor copies only a stretch around what it changes, and snapshots share the rest with it and
// with the loaded text, so the document is held once.
TEST(SourceSnapshot, AVeryLongLoadedTextIsSharedNotCopiedOnceEdited)
{
    constexpr qsizetype kCopiedAtMost = 2 * 64 * 1024;
    QString loaded;
    while (loaded.size() <= SourceEditor::kMaximumCopyAhead)
        loaded += QStringLiteral("A line of a very long document, as large files have them.\n");
    SourceEditorHarness h(QStringLiteral("short"));
    h.editor.setText(loaded);
    EXPECT_TRUE(h.editor.isLoadedText(loaded));

    h.select(0);
    h.type(QStringLiteral("x"));
    EXPECT_GE(sharedWith(h.editor.snapshotPieces(), loaded), loaded.size() - kCopiedAtMost);
    EXPECT_EQ(readElsewhere(h.editor.snapshot()), u'x' + loaded);
    h.select(int(loaded.size() / 2));
    h.type(QStringLiteral("typed in the middle"));
    const std::function<TextPieces()> pieces = h.editor.snapshotPieces();
    EXPECT_GE(sharedWith(pieces, loaded), loaded.size() - 2 * kCopiedAtMost);
    EXPECT_FALSE(h.editor.isLoadedText(loaded));
    h.type(QStringLiteral(" and on"));
    QString expected = u'x' + loaded;
    expected.insert(loaded.size() / 2, QStringLiteral("typed in the middle"));
    EXPECT_EQ(readElsewhere([&] { return pieces().joined(); }), expected);
    while (h.editor.undo().canUndo())
        h.press(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(h.text(), loaded);
    EXPECT_FALSE(h.editor.isLoadedText(loaded)) << "once let go, the text is not known again";
}

// While a snapshot is held, the editor's next edit copies what it changes and leaves the
// snapshot's text alone; once none is held, the editor edits its characters where they lie.
TEST(SourceSnapshot, ASnapshotNoOneHoldsLeavesTheEditorsTextItsOwn)
{
    QString original;
    for (int line = 0; line < 100; ++line)
        original += QStringLiteral("Line %1 of the text\n").arg(line);
    SourceEditorHarness h(original);
    h.select(h.storage().length());
    h.press(Qt::Key_Backspace);
    EXPECT_EQ(readElsewhere(h.editor.snapshot()), original.chopped(1));

    const QChar* characters = h.storage().string().constData();
    h.press(Qt::Key_Backspace);
    EXPECT_EQ(h.storage().string().constData(), characters) << "copied for no one";

    const std::function<QString()> held = h.editor.snapshot();
    EXPECT_EQ(readElsewhere(held), original.chopped(2));
    h.press(Qt::Key_Backspace);
    EXPECT_NE(h.storage().string().constData(), characters) << "edited under a snapshot";
    EXPECT_EQ(readElsewhere(held), original.chopped(2));
    EXPECT_EQ(readElsewhere(h.editor.snapshot()), original.chopped(3));
}

// The edits a draft is told, replayed on the text of the take before, give the editor's text
// whatever was done in between; a run of typing is one edit. The first take after a load gives
// the edits since the load, and says so.
TEST(SourceSnapshot, DraftEditsReplayedOnTheTextBeforeGiveTheEditorsText)
{
    const auto replayed = [](QString text, const SourceEditor::DraftEdits& taken) {
        for (const SourceSnapshot::Edit& edit : taken.edits)
            text.replace(edit.location, edit.oldLength, edit.text);
        return text;
    };
    for (const int every : { 1, 3 }) {
        SCOPED_TRACE(every);
        SourceEditorHarness h(QStringLiteral("Some text\n    - an item\n```\ncode\n```\n"));
        const int firstLoad = h.editor.loadGeneration();
        QString before = h.text();
        for (std::size_t i = 0; i < kSteps.size(); ++i) {
            SCOPED_TRACE(kSteps[i].name);
            kSteps[i].edit(h);
            if ((i + 1) % std::size_t(every) != 0)
                continue;
            const auto edits = h.editor.takeDraftEdits();
            ASSERT_TRUE(edits);
            EXPECT_EQ(edits->sinceLoad, i + 1 == std::size_t(every));
            EXPECT_EQ(replayed(before, *edits), h.text());
            before = h.text();
        }

        h.editor.setText(QStringLiteral("Loaded again\n"));
        EXPECT_NE(h.editor.loadGeneration(), firstLoad);
        h.select(7);
        h.type(QStringLiteral("and typed "));
        h.press(Qt::Key_Backspace);
        h.type(QStringLiteral(" on "));
        const auto typed = h.editor.takeDraftEdits();
        ASSERT_TRUE(typed);
        EXPECT_TRUE(typed->sinceLoad);
        ASSERT_EQ(typed->edits.size(), 1u);
        EXPECT_EQ(typed->edits.front().text, QStringLiteral("and typed on "));
        EXPECT_EQ(replayed(QStringLiteral("Loaded again\n"), *typed), h.text());

        // Edits at more places than a log keeps: the draft is written whole.
        for (std::size_t i = 0; i <= SourceEditor::kMaximumDraftEdits; ++i) {
            h.select(i % 2 == 0 ? 0 : h.storage().length());
            h.type(QStringLiteral("x"));
        }
        EXPECT_FALSE(h.editor.takeDraftEdits());
        h.type(QStringLiteral("y"));
        const auto after = h.editor.takeDraftEdits();
        ASSERT_TRUE(after);
        EXPECT_FALSE(after->sinceLoad);
    }
}

// A Markdown text long enough for the editor to copy it ahead of the first edit, with characters
// outside the basic plane.
QString longMarkdown(const QString& word)
{
    QString text;
    for (int i = 0; text.size() <= SourceEditor::kMinimumCopyAhead; ++i)
        text += QStringLiteral("## %1 %2\n\nText of *%1* with é and 😀.\n\n").arg(word).arg(i);
    return text;
}

// A long loaded text gets a copy of its own on a worker, so that the first keystroke need not copy
// all of it. The copy is taken in only while the text is still the one it was made of: typed into
// or loaded anew before the copy arrives, the editor keeps what it holds. Either way, what is typed
// next is in the snapshot, the baseline and the caller's text stay as loaded, and undo brings the
// loaded text back. (A text too short to be copied ahead stays shared until its first edit.)
TEST(SourceSnapshot, ACopyOfALongTextIsTakenInOnlyWhileTheTextIsAsLoaded)
{
    const QString first = longMarkdown(QStringLiteral("first"));
    const QString second = QStringLiteral("# Second\n\nToo short to be copied ahead.\n");
    struct Case
    {
        const char* name;
        std::function<void(SourceEditorHarness&)> meanwhile;
        QString loaded;
        QString text;
        bool ownsCharacters; // the storage's characters are shared with no one
    };
    const Case cases[] = {
        { "NothingHappens", [](auto&) {}, first, first, true },
        { "Typed",
            [](auto& h) {
                h.select(3);
                h.type(QStringLiteral("x"));
            },
            first, first.left(3) + u'x' + first.mid(3), true },
        { "LoadedAgain", [&](auto& h) { h.editor.setText(second); }, second, second, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SourceEditorHarness h(QStringLiteral("short"));
        CopyQueueHold hold;
        h.editor.setText(first);
        c.meanwhile(h);
        hold.release();
        ASSERT_TRUE(test::drain(SourceEditor::copyQueue()));
        EXPECT_EQ(h.text(), c.text);
        EXPECT_EQ(h.storage().string().isDetached(), c.ownsCharacters);

        h.select(h.storage().length());
        h.type(QStringLiteral("!"));
        EXPECT_EQ(readElsewhere(h.editor.snapshot()), c.text + u'!');
        EXPECT_EQ(h.editor.baseline(), c.loaded);
        EXPECT_EQ(first, longMarkdown(QStringLiteral("first")));
        while (h.editor.undo().canUndo())
            h.press(Qt::Key_Z, Qt::ControlModifier);
        EXPECT_EQ(h.text(), c.loaded);
        EXPECT_EQ(readElsewhere(h.editor.snapshot()), c.loaded);
    }
}

// An editor closed before its copy arrives takes nothing in.
TEST(SourceSnapshot, ACopyForAClosedEditorIsDropped)
{
    CopyQueueHold hold;
    auto editor = std::make_unique<SourceEditor>();
    editor->setText(longMarkdown(QStringLiteral("closed")));
    editor.reset();
    hold.release();
    EXPECT_TRUE(test::drain(SourceEditor::copyQueue()));
}

// Snapshots taken between the same two edits build the text once, however many threads read them
// at the same moment: a large document is copied once for all of them, not once per reader. An
// edit starts a new build, and undo still brings the text back.
TEST(SourceSnapshot, SnapshotsOfOneMomentShareOneBuild)
{
    SourceEditorHarness h(QStringLiteral("# Title\n\nSome text.\n"));
    h.select(2);
    h.type(QStringLiteral("New "));
    const std::vector<std::function<QString()>> snapshots
        = { h.editor.snapshot(), h.editor.snapshot(), h.editor.snapshot() };
    std::vector<QString> texts(snapshots.size());
    std::vector<std::thread> readers;
    for (std::size_t i = 0; i < snapshots.size(); ++i)
        readers.emplace_back([&, i] { texts[i] = snapshots[i](); });
    for (std::thread& reader : readers)
        reader.join();
    QCoreApplication::processEvents();
    for (const QString& text : texts) {
        EXPECT_EQ(text, QStringLiteral("# New Title\n\nSome text.\n"));
        EXPECT_EQ(text.constData(), texts.front().constData()) << "each reader built a copy";
    }
    EXPECT_EQ(readElsewhere(h.editor.snapshot()).constData(), texts.front().constData());

    h.type(QStringLiteral("Big "));
    const QString edited = readElsewhere(h.editor.snapshot());
    EXPECT_EQ(edited, QStringLiteral("# New Big Title\n\nSome text.\n"));
    EXPECT_NE(edited.constData(), texts.front().constData());
    EXPECT_TRUE(h.storage().string().isDetached());
    while (h.editor.undo().canUndo())
        h.press(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(readElsewhere(h.editor.snapshot()), QStringLiteral("# Title\n\nSome text.\n"));
}

// A snapshot that finishes after a new text was loaded does not become the start of later ones.
TEST(SourceSnapshot, ASnapshotOfAnEarlierTextIsNotTakenIn)
{
    SourceEditorHarness h(QStringLiteral("first"));
    h.select(5);
    h.type(QStringLiteral(" edit"));
    const std::function<QString()> old = h.editor.snapshot();
    h.editor.setText(QStringLiteral("second"));
    EXPECT_EQ(readElsewhere(old), QStringLiteral("first edit"));
    h.select(6);
    h.type(QStringLiteral("!"));
    EXPECT_EQ(readElsewhere(h.editor.snapshot()), QStringLiteral("second!"));
}

// Two snapshots taken before either is read both give the text of their own moment.
TEST(SourceSnapshot, SnapshotsReadOutOfOrderKeepTheirMoment)
{
    SourceEditorHarness h(QStringLiteral("abc"));
    h.select(3);
    h.type(QStringLiteral("d"));
    const std::function<QString()> early = h.editor.snapshot();
    h.type(QStringLiteral("e"));
    const std::function<QString()> late = h.editor.snapshot();
    EXPECT_EQ(readElsewhere(late), QStringLiteral("abcde"));
    h.type(QStringLiteral("f"));
    EXPECT_EQ(readElsewhere(early), QStringLiteral("abcd"));
    h.type(QStringLiteral("g"));
    EXPECT_EQ(readElsewhere(h.editor.snapshot()), QStringLiteral("abcdefg"));
}

} // namespace
} // namespace wendroft
