/*
 * Checks how a tab's text reaches the disk through autosave, drafts, the Save command and Save As,
 * and how these give way to one another. Writes run on a file queue, so a test either waits for
 * the tab's state (dirty flag, pending save, drafted revision) or holds the queue to act while a
 * write is under way. Callers that pass a completion are told whether their text is on disk, and
 * several tests compare that answer with the file's bytes. Drafts are judged both by their files
 * and by what the draft store reads back. Time limits are scaled like the window's own delays,
 * except in one test that uses the real ones.
 */
#include "Workspace/OutsideChangeMonitor.h"
#include "Workspace/TabSaver.h"
#include "Workspace/WorkspaceWindowController.h"

#include "Document/DraftStore.h"
#include "Document/FileSystem.h"
#include "Platform/Text/Preedit.h"
#include "Workspace/NoticeBanner.h"

#include "WindowFixture.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QUuid>

#include <unistd.h>

namespace wendroft {
namespace {

class WindowSaving : public WindowFixture
{
protected:
    // The drafts on disk, once every queued draft write has run.
    static QList<DraftStore::Draft> drafts()
    {
        // The optional tells "no reply yet" from "no drafts". With a plain list, a test that
        // expects no drafts would pass before the store had answered.
        std::optional<QList<DraftStore::Draft>> found;
        DraftStore::pending([&](QList<DraftStore::Draft> list) { found = std::move(list); });
        EXPECT_TRUE(QTest::qWaitFor([&] { return found.has_value(); }));
        // After a timeout the caller gets an empty list. The wait above uses EXPECT because ASSERT
        // cannot stand in a function that returns a value.
        return found.value_or(QList<DraftStore::Draft> {});
    }

    // Used to read a draft's raw bytes, and in another test to put a plain file where this folder
    // belongs.
    QString draftsFolder() const
    {
        return m_folder.filePath(QStringLiteral("data/Wendroft/Drafts"));
    }
};

// A long document opens in source mode: after the first pause its drafts take the edits typed
// since the last one, however far apart they lie, without writing the whole text again.
TEST_F(WindowSaving, SourceModeDraftsAppendTheEditsOfEachPause)
{
    // A clean save deletes the draft, so autosave stays off to let one draft live through both
    // pauses.
    setAutosave(false);
    QByteArray original;
    // Adds whole lines until the text reaches at least 600 * 1024 = 614400 bytes. The numbers make
    // the lines differ, so an edit put back in the wrong place would show in the final comparison.
    for (int line = 0; original.size() < 600 * 1024; ++line)
        original += "Line " + QByteArray::number(line) + " of a long document.\n";
    const QString path = write(QStringLiteral("long.md"), original);
    DocumentTab& tab = open(path);
    // The test depends on this mode. If the length no longer led to source mode, the checks below
    // would say nothing about its drafts.
    ASSERT_TRUE(tab.editorVC().isSourceMode());
    TextView& view = *tab.editorVC().activeTextView();
    view.setFocus();
    // Compares with the editor's current revision and not just with "has a value": after the first
    // draft the value stays set, and the second wait would end at once.
    const auto drafted = [&] {
        return QTest::qWaitFor([&] { return tab.recoveryRevision == tab.editorVC().revision(); });
    };
    // The draft's file is named after the tab's draft ID, in upper case and without braces. The
    // case matters on file systems that tell upper from lower case.
    const QString draft = draftsFolder() + u'/'
        + tab.draftID.toString(QUuid::WithoutBraces).toUpper() + QStringLiteral(".json");

    QTest::keyClicks(&view, QStringLiteral("first "));
    ASSERT_TRUE(drafted());
    // Keeps the bytes of the first, complete draft. The second draft must leave this file exactly
    // as it is.
    const QByteArray whole = read(draft);
    ASSERT_TRUE(whole.contains("first "));
    // One pause: the space taken back at the top, a word typed at the very end.
    QTest::keyClick(&view, Qt::Key_Backspace);
    QTest::keyClick(&view, Qt::Key_End, Qt::ControlModifier);
    QTest::keyClicks(&view, QStringLiteral("last"));
    ASSERT_TRUE(drafted());
    EXPECT_EQ(read(draft), whole) << "the draft was written whole again";
    // The draft's file has not changed, yet the store must return the newest text, so it has to
    // combine the complete draft with the edits kept since.
    const QList<DraftStore::Draft> kept = drafts();
    ASSERT_EQ(kept.size(), 1);
    // The space was taken back, so the text begins "firstLine 0 of a long document." and "last"
    // follows the final line break. Losing either of the two distant edits breaks the match.
    EXPECT_EQ(kept[0].text,
        QStringLiteral("first") + QString::fromUtf8(original) + QStringLiteral("last"));
}

TEST_F(WindowSaving, AutosaveRestartsWithEveryChangeWhileTheDraftTimerRunsFromTheFirst)
{
    // Real delays: the pause between the keystrokes is a small part of them.
    m_window = std::make_unique<WorkspaceWindowController>();
    m_window->window()->show();
    const QString path = write(QStringLiteral("a.md"), "# A\n\nText\n");
    DocumentTab& tab = open(path);
    // The first change starts both timers. The second one, below, must restart only the autosave
    // timer.
    type(tab, QStringLiteral("1"));
    ASSERT_TRUE(tab.autosaveTimer.isActive());
    ASSERT_TRUE(tab.draftTimer.isActive());
    QTest::qWait(300); // time between the keystrokes: it tells the two timers apart
    type(tab, QStringLiteral("2"));
    // A restarted autosave timer still has more than a whole draft delay left, which is what makes
    // this bound tell.
    EXPECT_GT(tab.autosaveTimer.remainingTime(), TabSaver::kDraftDelayMs)
        << "autosave waits for the last change";
    // A timer restarted by "2" would have nearly all of kDraftDelayMs left. One that runs on from
    // "1" has lost about the 300 ms pause, so 150 leaves half of that as slack.
    EXPECT_LT(tab.draftTimer.remainingTime(), TabSaver::kDraftDelayMs - 150)
        << "a later change does not delay the draft";

    ASSERT_TRUE(waitUntilSaved(tab));
    EXPECT_EQ(read(path), QByteArray("# A\n\nText12\n"));
    EXPECT_FALSE(tab.recoveryRevision) << "a clean save deletes the draft";
    EXPECT_TRUE(drafts().isEmpty());
}

// A document whose save is costly (a long one) is not written at every short pause of typing:
// once its last write is recent, autosave waits until typing stops for longer; once the interval
// since that write has passed, the usual pause writes it. Save writes it at once all the same.
TEST_F(WindowSaving, ACostlyDocumentIsWrittenWhenTypingStopsOrItsIntervalHasPassed)
{
    // Every save counts as costly here, so that a short file stands for a long one.
    m_window = std::make_unique<WorkspaceWindowController>(
        nullptr, WorkspaceWindowController::Timing { kTimeScale, 1 });
    m_window->window()->show();
    const QString path = write(QStringLiteral("a.md"), "Text\n");
    DocumentTab& tab = open(path);
    TextView* view = tab.editorVC().activeTextView();
    view->setFocus();
    view->setSelectedRange(TextRange { 4, 0 }); // after "Text"
    // Types the keys, waits until the text is written and returns the milliseconds since the last
    // key. The clock starts after the typing, so the result is the pause that autosave kept. The
    // limit of 20 seconds leaves room for the long waits of paced saves.
    const auto typed = [&](const QString& keys) {
        QTest::keyClicks(view, keys);
        QElapsedTimer sinceKey;
        sinceKey.start();
        EXPECT_TRUE(QTest::qWaitFor([&] { return !tab.isDirty() && !tab.pendingSave; }, 20000));
        return sinceKey.elapsed();
    };
    // The window's delays are multiplied by kTimeScale, so the limits compared with them must be
    // as well.
    const int quietMs = int(AutosavePacing::kQuietMs * kTimeScale);
    const int intervalMs = int(AutosavePacing::kShortestIntervalMs * kTimeScale);
    // Timers may fire a little early.
    const auto atLeast = [](int milliseconds) { return milliseconds * 9 / 10; };

    // Before a write has told what one costs, the text's length tells.
    EXPECT_GE(typed(QStringLiteral(" a")), atLeast(quietMs)) << "written at a short pause";
    // By now a write has run, and it counts as costly and recent, so the longer wait applies
    // again, this time on a measured cost and not on a guess.
    EXPECT_GE(typed(QStringLiteral("b")), atLeast(quietMs)) << "written at a short pause";
    EXPECT_EQ(read(path), QByteArray("Text ab\n"));

    QElapsedTimer sinceWrite;
    // This clock starts a little after the write itself. Once it shows more than the interval, the
    // interval since the write has certainly passed.
    sinceWrite.start();
    // Typing goes on past the interval since that write.
    ASSERT_TRUE(QTest::qWaitFor([&] { return sinceWrite.elapsed() > intervalMs; }, intervalMs * 2));
    QTest::keyClicks(view, QStringLiteral("c"));
    // The chosen delay can be read from the timer as soon as the key has been handled, so there is
    // no need to time the save.
    EXPECT_LT(tab.autosaveTimer.interval(), atLeast(quietMs)) << "the interval has passed";
    ASSERT_TRUE(waitUntilSaved(tab));
    EXPECT_EQ(read(path), QByteArray("Text abc\n"));

    QTest::keyClicks(view, QStringLiteral("d"));
    // The write of "abc" is recent, so the next change gets the long delay again. The Save command
    // below has to act without waiting for it.
    EXPECT_GE(tab.autosaveTimer.interval(), atLeast(quietMs));
    m_window->saver().saveDocument(); // the Save command
    // A quick write may already be over here, so either a pending save or a clean tab shows that
    // the command acted at once.
    EXPECT_TRUE(tab.pendingSave || !tab.isDirty()) << "Save waits for nothing";
    ASSERT_TRUE(waitUntilSaved(tab));
    EXPECT_EQ(read(path), QByteArray("Text abcd\n"));
}

// Whether a document is costly to save is guessed from its length until a save has run: a long
// one waits for typing to stop from its first change on, a short one is written at the usual pause.
TEST_F(WindowSaving, ALongDocumentWaitsForTypingToStopFromItsFirstChange)
{
    struct Case
    {
        const char* name;
        qsizetype bytes;
        bool paced;
    };
    const Case cases[] = { { "Short", 1024, false }, { "Long", 2 * 1024 * 1024, true } };
    const int quietMs = int(AutosavePacing::kQuietMs * kTimeScale);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QByteArray original;
        // Adds whole paragraphs, so the text may end slightly above the wanted size: a paragraph
        // has 62 bytes, and Short becomes 17 of them, 1054 bytes. The size only has to fall
        // clearly on one side of the limit between short and long.
        while (original.size() < c.bytes)
            original += "A paragraph of a document that is as long as it needs to be.\n\n";
        const QString path = write(QString::fromLatin1(c.name) + QStringLiteral(".md"), original);
        DocumentTab& tab = open(path);
        TextView* view = tab.editorVC().activeTextView();
        view->setFocus();
        // With the caret at the very start, the expected file is simply "New " followed by the
        // original bytes.
        view->setSelectedRange(TextRange { 0, 0 });
        QTest::keyClicks(view, QStringLiteral("New "));
        ASSERT_TRUE(tab.autosaveTimer.isActive());
        // The paced case only needs a lower bound, with a tenth as slack. The short one must have
        // exactly the usual delay, so pacing that reached short documents would fail here.
        if (c.paced)
            EXPECT_GE(tab.autosaveTimer.interval(), quietMs * 9 / 10);
        else
            EXPECT_EQ(tab.autosaveTimer.interval(), int(TabSaver::kAutosaveDelayMs * kTimeScale));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !tab.isDirty() && !tab.pendingSave; }, 20000));
        EXPECT_EQ(read(path), "New " + original);
    }
}

TEST_F(WindowSaving, WithAutosaveOffADraftKeepsTheChangeAndTheFileStaysAsItWas)
{
    setAutosave(false);
    const QString path = write(QStringLiteral("a.md"), "Text\n");
    DocumentTab& tab = open(path);
    type(tab, QStringLiteral(" more"));
    EXPECT_FALSE(tab.autosaveTimer.isActive());
    // The revision is empty until a draft has been written, so a value here means that the draft
    // is done.
    ASSERT_TRUE(QTest::qWaitFor([&] { return tab.recoveryRevision.has_value(); }));
    const QList<DraftStore::Draft> written = drafts();
    ASSERT_EQ(written.size(), 1);
    EXPECT_EQ(written[0].id, tab.draftID);
    // The draft carries the path of its file, so that a recovery can tell where the text belongs.
    EXPECT_EQ(written[0].file, path);
    EXPECT_EQ(written[0].text, QStringLiteral("Text more\n"));
    EXPECT_EQ(read(path), QByteArray("Text\n"));

    // Typing after the draft starts the next one.
    type(tab, QStringLiteral("!"));
    EXPECT_TRUE(tab.draftTimer.isActive());
}

TEST_F(WindowSaving, SavesAskedForDuringAWriteAreAnsweredByTheWriteThatHoldsTheNewestText)
{
    struct Case
    {
        const char* name;
        bool typeMeanwhile;
        QByteArray expected;
    };
    const Case cases[] = {
        { "NothingTypedMeanwhile", false, "Text one\n" },
        { "TypedMeanwhile", true, "Text one two\n" },
    };
    setAutosave(false);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = write(QString::fromLatin1(c.name) + QStringLiteral(".md"), "Text\n");
        DocumentTab& tab = open(path);
        type(tab, QStringLiteral(" one"));
        // Nothing on the queue finishes until release is called, so the first save stays pending
        // while further saves and typing come in.
        const std::function<void()> release = holdDocumentsQueue();
        m_window->saver().save(tab, nullptr);
        ASSERT_TRUE(tab.pendingSave);
        // Each caller reads the file when answered: it must hold the text as it was then.
        std::vector<QByteArray> onDisk;
        std::vector<bool> answers;
        for (int i = 0; i < 2; ++i) {
            // These callers arrive during the running write. They have to be told about a write
            // that holds their text, not simply about the next one to finish.
            m_window->saver().save(tab, [&](bool saved) {
                answers.push_back(saved);
                onDisk.push_back(read(path));
            });
        }
        // With nothing typed, the running write already holds the newest text and can answer both
        // callers. After " two" it is out of date, so a second write has to put "Text one two\n"
        // on disk before either hears true.
        if (c.typeMeanwhile)
            type(tab, QStringLiteral(" two"));
        release();
        ASSERT_TRUE(QTest::qWaitFor([&] { return answers.size() == 2; }));
        EXPECT_EQ(answers, (std::vector { true, true }));
        EXPECT_EQ(onDisk, (std::vector { c.expected, c.expected }));
        EXPECT_FALSE(tab.isDirty());
        EXPECT_FALSE(tab.pendingSave) << "no further write";
    }
}

TEST_F(WindowSaving, AnAutosaveWhileAnInputMethodComposesWaitsAndAnAskedSaveCommitsIt)
{
    const QString path = write(QStringLiteral("a.md"), "Text\n");
    DocumentTab& tab = open(path);
    type(tab, QStringLiteral(" x"));
    TextView* view = tab.editorVC().activeTextView();
    // Starts a composition, text that the input method may still change. Writing now would either
    // save unfinished text or have to end the composition under the user's hands.
    view->setMarkedText(Preedit { QStringLiteral("ni"), 2, {} }, std::nullopt);
    // The timer is stopped first, so if it runs after the next call, that call must have started
    // it.
    tab.autosaveTimer.stop();
    // No completion is passed, so nobody waits for the result and the save may be put off. The
    // later call with a completion commits the composition and writes.
    m_window->saver().save(tab, nullptr);
    EXPECT_FALSE(tab.pendingSave);
    EXPECT_TRUE(tab.autosaveTimer.isActive()) << "tried again while composing";
    EXPECT_EQ(tab.autosaveTimer.interval(), int(TabSaver::kCompositionRetryMs * kTimeScale));

    Answer answer;
    m_window->saver().save(tab, answer.completion());
    EXPECT_FALSE(view->composition().isActive());
    ASSERT_TRUE(answer.wait());
    EXPECT_EQ(answer.onDisk, true);
    // Only the beginning is compared, which leaves open what the committed composition adds behind
    // it.
    EXPECT_TRUE(read(path).startsWith("Text x"));
}

TEST_F(WindowSaving, ASaveRefusesWhileTheFileChangedOnDiskAndWritesNothing)
{
    setAutosave(false);
    const QString path = write(QStringLiteral("a.md"), "Text\n");
    DocumentTab& tab = open(path);
    type(tab, QStringLiteral(" mine"));
    write(QStringLiteral("a.md"), "Theirs\n");

    Answer first;
    // The test does not wait for the monitor to report the new bytes, so the save may be the first
    // to meet them and must refuse by itself.
    m_window->saver().save(tab, first.completion());
    ASSERT_TRUE(first.wait());
    EXPECT_EQ(first.onDisk, false);
    EXPECT_TRUE(tab.hasExternalConflict);
    EXPECT_EQ(tab.editorVC().banner()->message(), L(QStringLiteral("banner.externalChange")));
    EXPECT_EQ(m_window->sheet(), nullptr) << "a conflict is a banner, not an alert";

    Answer again;
    m_window->saver().save(tab, again.completion());
    // There is no wait in between: with the conflict already known, the answer has to come before
    // the call returns.
    EXPECT_EQ(again.onDisk, false) << "refused at once while the banner is up";
    EXPECT_EQ(read(path), QByteArray("Theirs\n"));
    EXPECT_TRUE(tab.isDirty());
}

TEST_F(WindowSaving, AWriteWithdrawnByAReloadIsDroppedAndItsCallersHearFalse)
{
    const QString path = write(QStringLiteral("a.md"), "Text\n");
    DocumentTab& tab = open(path);
    type(tab, QStringLiteral(" mine"));
    // The write must still be waiting when the reload comes, otherwise "Text mine\n" would already
    // be on disk.
    const std::function<void()> release = holdDocumentsQueue();
    Answer answer;
    m_window->saver().save(tab, answer.completion());
    const std::optional<MarkdownFile::Version> onDisk = tab.file->version();
    ASSERT_TRUE(onDisk);
    m_window->outsideChanges().reloadFromDisk(*onDisk, tab, tab.file);
    // The caller hears false while the queue is still held, so the answer comes from the
    // withdrawal and not from the write.
    EXPECT_EQ(answer.onDisk, false);
    release();
    // Lets the withdrawn job have its turn, then delivers whatever it posted back. Only after both
    // steps do an unchanged file and a clean tab prove that it was dropped.
    TabSaver::fileQueue().drain();
    ASSERT_TRUE(test::flushPostedEvents());
    EXPECT_EQ(read(path), QByteArray("Text\n"));
    EXPECT_FALSE(tab.isDirty());
}

TEST_F(WindowSaving, SaveAsIsRefusedForAFileAnotherTabShowsUnderAnyName)
{
    const QString shown = write(QStringLiteral("shown.md"), "Shown\n");
    ASSERT_TRUE(QFile::link(shown, m_folder.filePath(QStringLiteral("symlink.md"))));
    // A hard link has no target path to resolve, so this name can only be recognized by comparing
    // the files themselves. Comparing resolved paths would catch the symbolic link but not this
    // one.
    ASSERT_EQ(::link(QFile::encodeName(shown).constData(),
                  QFile::encodeName(m_folder.filePath(QStringLiteral("hardlink.md"))).constData()),
        0);
    // The file is open in another window, so the search for a tab that shows it has to go beyond
    // the window doing the save.
    std::unique_ptr<WorkspaceWindowController> other = makeWindow();
    open(*other, shown);
    DocumentTab& tab = open(write(QStringLiteral("mine.md"), "Mine\n"));
    for (const char* target : { "shown.md", "symlink.md", "hardlink.md" }) {
        SCOPED_TRACE(target);
        Answer answer;
        m_window->saver().writeDocument(
            tab, m_folder.filePath(QString::fromLatin1(target)), answer.completion());
        EXPECT_EQ(answer.onDisk, false);
        auto* alert = sheet<QMessageBox>();
        ASSERT_NE(alert, nullptr);
        EXPECT_EQ(alert->text(),
            L(QStringLiteral("error.alreadyOpen"), false, QString::fromLatin1(target)));
        // Closes this case's alert, so that the next target is judged by an alert of its own.
        alert->done(QMessageBox::Ok);
    }
    EXPECT_EQ(read(shown), QByteArray("Shown\n"));
}

TEST_F(WindowSaving, SaveAsOntoItsOwnFileIsASaveAndRefusedLikeOneWhileTheFileChangedOnDisk)
{
    setAutosave(false);
    const QString path = write(QStringLiteral("a.md"), "Text\n");
    DocumentTab& tab = open(path);
    type(tab, QStringLiteral(" one"));
    Answer saved;
    // "./a.md" spells the tab's own path differently. It must count as the same file, neither
    // refused as already open nor bound to the tab under the new spelling.
    m_window->saver().writeDocument(
        tab, m_folder.filePath(QStringLiteral("./a.md")), saved.completion());
    ASSERT_TRUE(saved.wait());
    EXPECT_EQ(saved.onDisk, true);
    EXPECT_EQ(read(path), QByteArray("Text one\n"));
    EXPECT_EQ(tab.file->url(), path);

    type(tab, QStringLiteral(" two"));
    write(QStringLiteral("a.md"), "Theirs\n");
    Answer conflict;
    // This first save finds the other program's text and sets the conflict, which the Save As
    // below needs as its starting point.
    m_window->saver().save(tab, conflict.completion());
    ASSERT_TRUE(conflict.wait());
    ASSERT_TRUE(tab.hasExternalConflict);
    Answer refused;
    // Choosing the file's own name must not be a way around the conflict, or "Theirs\n" would be
    // overwritten without the banner's question being answered.
    m_window->saver().writeDocument(tab, path, refused.completion());
    EXPECT_EQ(refused.onDisk, false);
    EXPECT_EQ(read(path), QByteArray("Theirs\n"));
}

// A file that is gone is written anew by a Save As onto its own name, and the tab is bound to it.
TEST_F(WindowSaving, SaveAsOntoTheOwnNameOfADeletedFileWritesIt)
{
    setAutosave(false);
    const QString path = write(QStringLiteral("a.md"), "Text\n");
    DocumentTab& tab = open(path);
    type(tab, QStringLiteral(" kept"));
    ASSERT_TRUE(QFile::remove(path));
    // Hands the deletion to the monitor directly, so the tab is in that state at once and no
    // watcher report has to be waited for.
    m_window->outsideChanges().handleChange(MarkdownFile::ExternalChange::deleted(), tab, tab.file);
    Answer written;
    // Unlike a file that was changed, a deleted one has no other text to overwrite, so this Save
    // As goes through and ends the conflict.
    m_window->saver().writeDocument(tab, path, written.completion());
    ASSERT_TRUE(written.wait());
    EXPECT_EQ(written.onDisk, true);
    EXPECT_EQ(read(path), QByteArray("Text kept\n"));
    EXPECT_FALSE(tab.hasExternalConflict);
    EXPECT_FALSE(tab.editorVC().isBannerShown());
    EXPECT_EQ(tab.file->url(), path);
}

TEST_F(WindowSaving, SaveAsWaitsForARunningWriteThenKeepsTheFormatAndMovesTheTab)
{
    // The file uses CRLF line endings, which must survive both the ordinary save and the copy.
    const QString path = write(QStringLiteral("crlf.md"), "Text\r\n");
    DocumentTab& tab = open(path);
    type(tab, QStringLiteral(" one"));
    const std::function<void()> release = holdDocumentsQueue();
    m_window->saver().save(tab, nullptr);
    const QString target = m_folder.filePath(QStringLiteral("copy/new.md"));
    QDir().mkpath(QFileInfo(target).absolutePath());
    Answer answer;
    m_window->saver().writeDocument(tab, target, answer.completion());
    // The Save As is parked behind the held write. Once released, the old file gets "Text one\r\n"
    // first, and only then does the tab move to the target.
    EXPECT_EQ(tab.afterSave.size(), 1u) << "waits for the running write";
    release();
    ASSERT_TRUE(answer.wait());
    EXPECT_EQ(answer.onDisk, true);
    EXPECT_EQ(read(path), QByteArray("Text one\r\n"));
    EXPECT_EQ(read(target), QByteArray("Text one\r\n")) << "line endings of the file it came from";
    EXPECT_EQ(tab.file->url(), target);
    // The base address moves along with the tab, so relative links in the text resolve from the
    // new folder.
    EXPECT_EQ(tab.editor().baseURL(), QUrl::fromLocalFile(target));
    EXPECT_TRUE(m_window->outsideChanges().watchedFolders().contains(
        FileSystem::resolveSymlinks(QFileInfo(target).absolutePath())));
}

TEST_F(WindowSaving, SaveAsOfARecoveredDraftGivesItAFileAndEndsTheRecovery)
{
    const QString lost = m_folder.filePath(QStringLiteral("notes/lost.md"));
    QDir().mkpath(QFileInfo(lost).absolutePath());
    m_window->openRecovered(
        { QUuid::createUuid(), lost, QStringLiteral("# Kept\n"), QDateTime::currentDateTimeUtc() });
    DocumentTab& tab = m_window->current();
    // A recovered draft has no file of its own yet, so the Save command has to ask for a place.
    m_window->saver().saveDocument();
    auto* panel = sheet<QFileDialog>();
    ASSERT_NE(panel, nullptr);
    // Only the folder's last name is compared, so different spellings of the path above it do not
    // matter.
    EXPECT_EQ(QFileInfo(panel->directory().absolutePath()).fileName(), QStringLiteral("notes"))
        << "starts where the recovered file was";
    const QString target = m_folder.filePath(QStringLiteral("saved.md"));
    choose(panel, target);
    ASSERT_TRUE(waitUntilSaved(tab));
    EXPECT_EQ(read(target), QByteArray("# Kept\n"));
    // Once the text has a file, the tab must forget where it was recovered from, and the recovery
    // banner goes with it.
    EXPECT_FALSE(tab.recoveredFrom);
    EXPECT_FALSE(tab.editorVC().isBannerShown());
    EXPECT_EQ(titles(), QStringList { "saved.md" });
}

// A second crash must not lose the file a recovered draft belongs to.
TEST_F(WindowSaving, DraftsOfARecoveredDraftStillNameItsFile)
{
    const QString lost = m_folder.filePath(QStringLiteral("lost.md"));
    // The ID is kept in a variable so that the draft written later can be matched with the
    // recovered one.
    const QUuid id = QUuid::createUuid();
    m_window->openRecovered(
        { id, lost, QStringLiteral("# Kept\n"), QDateTime::currentDateTimeUtc() });
    DocumentTab& tab = m_window->current();
    type(tab, QStringLiteral("more"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return tab.recoveryRevision == tab.editorVC().revision(); }));
    const QList<DraftStore::Draft> written = drafts();
    // One draft with the old ID means that the new draft took the place of the recovered one. A
    // new ID would leave two drafts for the same text.
    ASSERT_EQ(written.size(), 1);
    EXPECT_EQ(written[0].id, id);
    EXPECT_EQ(written[0].file, lost);
}

TEST_F(WindowSaving, AFailingDraftIsReportedOnceUntilADraftSucceedsAgain)
{
    setAutosave(false);
    // A file where the drafts folder belongs: no draft can be written, whoever runs the test.
    QDir().mkpath(QFileInfo(draftsFolder()).absolutePath());
    // A plain file now has the name of the drafts folder. Unlike removed permissions, this stops
    // even a test run as root.
    write(QStringLiteral("data/Wendroft/Drafts"), "not a folder");
    DocumentTab& tab = open(write(QStringLiteral("a.md"), "Text\n"));

    type(tab, QStringLiteral(" one"));
    auto* alert = sheet<QMessageBox>();
    ASSERT_NE(alert, nullptr);
    alert->done(QMessageBox::Ok);
    // The first alert must be gone, or the later check for an absent sheet would find this one.
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_window->sheet() == nullptr; }));
    type(tab, QStringLiteral(" two"));
    // With the timer stopped and no draft in progress, the second attempt is over. Draining the
    // queue afterwards gives a late failure the chance to show itself.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return !tab.draftTimer.isActive() && !tab.draftInProgress; }));
    ASSERT_TRUE(test::drain(TabSaver::fileQueue()));
    EXPECT_EQ(m_window->sheet(), nullptr) << "the same failure is not shown twice";

    // Clears the way for the folder, so the next draft can succeed.
    QFile::remove(draftsFolder());
    type(tab, QStringLiteral(" three"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return tab.recoveryRevision == tab.editorVC().revision(); }));
    // The success resets the flag, so a failure after this one would be shown again.
    EXPECT_FALSE(tab.lastDraftErrorShown);
}

TEST_F(WindowSaving, AFileReadAsLatin1IsWrittenAsUtf8OnlyWhenTheUserAgrees)
{
    setAutosave(false);
    // Bytes no known encoding reads: ISO Latin 1 is only a guess.
    const QString path = write(QStringLiteral("latin.md"), "\x81\x81 caf\xe9\n");
    DocumentTab& tab = open(path);
    ASSERT_EQ(tab.file->version()->decoded->format.encoding, "ISO-8859-1");
    // ISO-8859-1 has no code for this character, so the file cannot keep its encoding and the save
    // has to ask.
    type(tab, QString::fromUtf8(" \u4e2d"));
    // Taken before the question appears, this is the whole text in UTF-8 that must be on disk
    // after the user agrees.
    const QByteArray converted = text(tab).toUtf8();
    m_window->saver().saveDocument();
    auto* question = sheet<QMessageBox>();
    ASSERT_NE(question, nullptr);
    EXPECT_EQ(question->text(),
        L(QStringLiteral("error.encodingChange"), false, QStringLiteral("latin.md")));
    // While the question is open, the file must still hold its old bytes.
    EXPECT_EQ(read(path), QByteArray("\x81\x81 caf\xe9\n"));

    answer(question, QStringLiteral("alert.convertEncoding"));
    ASSERT_TRUE(waitUntilSaved(tab));
    // Makes sure the expected bytes really differ from the old encoding: the single byte e9 after
    // "caf" has become c3 a9.
    EXPECT_TRUE(converted.contains("caf\xc3\xa9 \xe4\xb8\xad"));
    EXPECT_EQ(read(path), converted);
}

TEST_F(WindowSaving, AnUntitledDocumentAskedToHoldImagesIsSavedFirst)
{
    m_window->showUntitled(QStringLiteral("# Pictures\n"), DocumentWindow::TabChoice::Append);
    DocumentTab& tab = m_window->current();
    type(tab, QStringLiteral("!"));
    struct Case
    {
        const char* name;
        const char* button;
        bool saved;
    };
    // The order matters, as both cases use the same tab: cancelling must leave it untitled, so
    // that the second request asks again.
    const Case cases[] = {
        { "Cancelled", "alert.cancel", false },
        { "Saved", "image.needSave.save", true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Answer reply;
        ASSERT_TRUE(tab.editor().requestSaveLocation);
        tab.editor().requestSaveLocation(reply.completion());
        auto* question = sheet<QMessageBox>();
        ASSERT_NE(question, nullptr);
        EXPECT_EQ(question->text(), L(QStringLiteral("image.needSave.title")));
        answer(question, QString::fromLatin1(c.button));
        // Only agreeing leads on to the file dialog. After a cancel the request has to be answered
        // without one.
        if (c.saved)
            choose(sheet<QFileDialog>(), m_folder.filePath(QStringLiteral("pictures.md")));
        ASSERT_TRUE(reply.wait());
        EXPECT_EQ(reply.onDisk, c.saved);
    }
    // The typed "!" is in the file too, so the save wrote the edited text and not the text the tab
    // was opened with.
    EXPECT_EQ(read(m_folder.filePath(QStringLiteral("pictures.md"))), QByteArray("# Pictures!\n"));
}

} // namespace
} // namespace wendroft
