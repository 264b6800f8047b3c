/*
 * Exercises the draw.io sheet in two ways: the start address, language codes and sheet size are
 * checked as plain functions, and an open editor is driven by JSON messages handed straight to it.
 * The fixture keeps a shown window, a guarded pointer to the editor on it and the list of drawings
 * delivered for saving. A test presents an editor, feeds it events such as load, autosave or save,
 * then checks what was delivered and whether the editor is still the current one. Closing takes
 * effect in two stages: the editor first stops being current, and its object is deleted later in
 * the event loop, so tests wait for the pointer to turn null before they present again.
 */
#include "Drawio/DrawioEditor.h"

#include "Drawio/DrawioSheet.h"
#include "Support/Localization.h"
#include "Support/WindowActivation.h"

#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QUrlQuery>

#include <gtest/gtest.h>

namespace wendroft {
namespace {

constexpr int kPatience = 30'000; // ms; the web engine starts slowly on a loaded machine

TEST(DrawioEditorStart, URLHoldsDrawioParametersInByteOrder)
{
    const QUrl url = DrawioEditor::startURL(false, QStringLiteral("en"));
    EXPECT_EQ(url.scheme(), QStringLiteral("wendroft-drawio"));
    EXPECT_EQ(url.host(), QStringLiteral("app"));
    EXPECT_EQ(url.path(), QStringLiteral("/host.html"));
    // Comparing the whole query as one string pins the parameters, their values and their order
    // together, so a new parameter must also be added here at its sorted place.
    EXPECT_EQ(url.query(),
        QStringLiteral("dark=0&embed=1&lang=en&lockdown=1&noExitBtn=1&noSaveBtn=1&offline=1"
                       "&proto=json&saveAndExit=0&spin=1&stealth=1&ui=kennedy"));
    EXPECT_EQ(QUrlQuery(DrawioEditor::startURL(true, QStringLiteral("fr")))
                  .queryItemValue(QStringLiteral("dark")),
        QStringLiteral("1"));
}

TEST(DrawioEditorStart, InterfaceLanguagesMapToDrawioCodes)
{
    // Only Chinese needs a real translation: zh-Hans shrinks to zh and zh-Hant becomes zh-tw. The
    // Brazilian code just goes to lower case, and the plain two-letter codes pass through.
    const std::pair<const char*, const char*> cases[] = {
        { "zh-Hans", "zh" },
        { "zh-Hant", "zh-tw" },
        { "pt-BR", "pt-br" },
        { "en", "en" },
        { "ja", "ja" },
        { "ru", "ru" },
    };
    for (const auto& [code, expected] : cases) {
        SCOPED_TRACE(code);
        EXPECT_EQ(DrawioEditor::drawioLanguage(QLatin1String(code)), QLatin1String(expected));
    }
    const QUrl url
        = DrawioEditor::startURL(false, DrawioEditor::drawioLanguage(QStringLiteral("pt-BR")));
    EXPECT_EQ(QUrlQuery(url).queryItemValue(QStringLiteral("lang")), QStringLiteral("pt-br"));
}

TEST(DrawioEditorStart, SheetSizeFollowsTheWindowWithinBounds)
{
    // The first frame is cut to the upper bound of 1500 x 1000. The second is raised to the lower
    // bound of 720 x 520, even though that is larger than the window. The third lies between the
    // bounds and loses a margin: 1200 - 80 = 1120 and 900 - 40 = 860.
    const std::pair<QSize, QSize> cases[] = {
        { { 2000, 1400 }, { 1500, 1000 } },
        { { 600, 400 }, { 720, 520 } },
        { { 1200, 900 }, { 1120, 860 } },
    };
    for (const auto& [frame, expected] : cases) {
        SCOPED_TRACE(testing::Message() << frame.width() << "x" << frame.height());
        EXPECT_EQ(DrawioEditor::sheetSize(frame), expected);
    }
}

// One editor on a shown document window; the page loads in the background while the tests
// speak the protocol to the editor directly.
class DrawioEditorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        window = std::make_unique<QWidget>();
        window->resize(1200, 900);
        window->show();
        // Visibility checks and key clicks need a window that is really on screen, so no test
        // starts before it is exposed.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }

    void TearDown() override
    {
        // An editor left open would still be current in the next test, and present() would then
        // return null there. close() ends it even with changes pending, without the question that
        // cancel() brings up. The window goes last, after the editor's deletion has been seen.
        if (DrawioEditor* open = DrawioEditor::current())
            open->close();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !editor; }));
        window.reset();
    }

    // Appends each delivery to the list instead of keeping the last one, so tests can check how
    // often the callback ran as well as what it got. The result is null when the editor refuses to
    // open.
    DrawioEditor* present(const QString& xml = QStringLiteral("<mxfile/>"))
    {
        editor = DrawioEditor::present(
            window.get(), xml, [this](const QString& result) { saved.push_back(result); });
        return editor;
    }

    // Stands in for a message from the page and is handled before the call returns. An editor must
    // be open, as the pointer is not checked.
    void receive(const char* json) { editor->receive(QString::fromUtf8(json)); }

    // Finds the open question about unsaved changes, or null if there is none. A dismissed box can
    // stay a child of the sheet until it is deleted, so only a visible one counts.
    QMessageBox* discardPrompt() const
    {
        if (!editor || !editor->sheet())
            return nullptr;
        for (QMessageBox* box : editor->sheet()->findChildren<QMessageBox*>()) {
            if (box->isVisible())
                return box;
        }
        return nullptr;
    }

    // Matches the localized label of the key, so the lookup does not depend on the interface
    // language or on the order of the buttons.
    static QAbstractButton* button(const QMessageBox& box, const char* key)
    {
        for (QAbstractButton* candidate : box.buttons()) {
            if (candidate->text() == L(QLatin1String(key)))
                return candidate;
        }
        return nullptr;
    }

    std::unique_ptr<QWidget> window;
    // Turns null by itself when the editor object is deleted, which is what the waits in these
    // tests look for.
    QPointer<DrawioEditor> editor;
    std::vector<QString> saved;
};

TEST_F(DrawioEditorTest, OnlyOneEditorOpensAndNotOverAnotherSheet)
{
    ASSERT_TRUE(present());
    EXPECT_EQ(DrawioEditor::current(), editor);
    EXPECT_TRUE(DrawioEditor::carriesSheet(window.get()));
    EXPECT_EQ(DrawioEditor::present(window.get(), QString(), {}), nullptr);
    editor->close();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !editor; }));
    EXPECT_EQ(DrawioEditor::current(), nullptr);

    // Another window-modal box on the window blocks the editor just as an open editor does.
    // Deleting the box frees the window again.
    auto other = std::make_unique<QMessageBox>(window.get());
    other->setWindowModality(Qt::WindowModal);
    other->open();
    EXPECT_EQ(DrawioEditor::present(window.get(), QString(), {}), nullptr);
    other.reset();
    EXPECT_TRUE(present());
}

TEST_F(DrawioEditorTest, SheetTakesItsSizeFromTheWindowAndDoneWaitsForTheLoad)
{
    ASSERT_TRUE(present());
    EXPECT_TRUE(editor->sheet()->isVisible());
    EXPECT_EQ(editor->sheet()->size(), DrawioEditor::sheetSize(window->frameGeometry().size()));
    EXPECT_FALSE(editor->doneButton()->isEnabled());
    receive(R"({"event":"load"})");
    EXPECT_TRUE(editor->isLoaded());
    EXPECT_TRUE(editor->doneButton()->isEnabled());
}

TEST_F(DrawioEditorTest, DoneClosesWithoutSavingBeforeLoadOrWithoutChanges)
{
    for (const bool loaded : { false, true }) {
        SCOPED_TRACE(loaded ? "Loaded" : "NotLoaded");
        ASSERT_TRUE(present());
        if (loaded)
            receive(R"({"event":"load"})");
        // Calls done() directly, because the button is still disabled in the pass without a load
        // event. With nothing changed there is no save to wait for, so the editor stops being
        // current before the call returns.
        editor->done();
        EXPECT_EQ(DrawioEditor::current(), nullptr);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !editor; }));
        EXPECT_TRUE(saved.empty());
    }
}

TEST_F(DrawioEditorTest, DoneWithAnUnansweredSaveDeliversTheLastAutosaveTrimmed)
{
    ASSERT_TRUE(present());
    receive(R"({"event":"load"})");
    receive(R"({"event":"autosave","xml":"<mxfile>first</mxfile>"})");
    // Replaces the first autosave. The blanks in front and the line end behind are there to show
    // that delivery trims the text.
    receive(R"({"event":"autosave","xml":"  <mxfile>last</mxfile>\r\n"})");
    editor->done();
    // Done is now waiting for the page to answer with a save: the button is off and nothing has
    // been delivered. When no answer comes, the wait runs out and the latest autosave is delivered
    // instead.
    EXPECT_FALSE(editor->doneButton()->isEnabled());
    EXPECT_TRUE(saved.empty());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !editor; }, kPatience));
    EXPECT_EQ(saved, std::vector { QStringLiteral("<mxfile>last</mxfile>") });
}

TEST_F(DrawioEditorTest, SaveAnswerDuringDoneIsDeliveredAndCloses)
{
    ASSERT_TRUE(present());
    receive(R"({"event":"load"})");
    receive(R"({"event":"autosave","xml":"<mxfile>auto</mxfile>"})");
    editor->done();
    // The answer wins over the earlier autosave and is delivered and closes the editor within this
    // call, so the checks below need no wait.
    receive(R"({"event":"save","xml":"<mxfile>saved</mxfile>\n"})");
    EXPECT_EQ(saved, std::vector { QStringLiteral("<mxfile>saved</mxfile>") });
    EXPECT_EQ(DrawioEditor::current(), nullptr);
}

TEST_F(DrawioEditorTest, AutosavesWithoutXmlLeaveNothingToDeliver)
{
    ASSERT_TRUE(present());
    receive(R"({"event":"load"})");
    // An autosave without xml marks the drawing as changed but brings no text. Done then has
    // nothing to fall back on and closes without calling the save callback.
    receive(R"({"event":"autosave"})");
    receive(R"({"event":"autosave"})");
    EXPECT_TRUE(editor->isModified());
    EXPECT_EQ(editor->latestXML(), std::nullopt);
    editor->done();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !editor; }, kPatience));
    EXPECT_TRUE(saved.empty());
}

TEST_F(DrawioEditorTest, SaveEventOutsideDoneDeliversButBlankXmlKeepsTheChange)
{
    ASSERT_TRUE(present());
    receive(R"({"event":"load"})");
    receive(R"({"event":"autosave","xml":"<mxfile>a</mxfile>"})");
    // In the raw string \n and \t are JSON escapes, so the parsed text is only white space. Such a
    // save must neither be delivered nor clear the changed state, or the edit would count as
    // stored while nothing was written.
    receive(R"({"event":"save","xml":" \n\t"})");
    EXPECT_TRUE(saved.empty());
    EXPECT_TRUE(editor->isModified());
    receive(R"({"event":"save","xml":"<mxfile>b</mxfile>"})");
    EXPECT_EQ(saved, std::vector { QStringLiteral("<mxfile>b</mxfile>") });
    EXPECT_FALSE(editor->isModified());
    // A save that was not asked for by done() delivers the drawing but leaves the editor open.
    EXPECT_EQ(DrawioEditor::current(), editor);
}

TEST_F(DrawioEditorTest, MessagesThatAreNotEventObjectsAreIgnored)
{
    ASSERT_TRUE(present());
    // In order: text that is no JSON, JSON that is an array or a string, an object without an
    // event, an event that is not a string, and an unknown event name. The objects carry xml on
    // purpose, to show that it is not picked up before the event has been recognized.
    const char* messages[] = {
        "not json",
        R"(["autosave"])",
        R"("autosave")",
        R"({"xml":"<mxfile/>"})",
        R"({"event":7,"xml":"<mxfile/>"})",
        R"({"event":"exported","xml":"<mxfile/>"})",
    };
    for (const char* message : messages) {
        SCOPED_TRACE(message);
        receive(message);
        EXPECT_FALSE(editor->isModified());
        EXPECT_EQ(editor->latestXML(), std::nullopt);
        EXPECT_EQ(DrawioEditor::current(), editor);
    }
}

TEST_F(DrawioEditorTest, ExitEventCloses)
{
    ASSERT_TRUE(present());
    receive(R"({"event":"exit"})");
    EXPECT_EQ(DrawioEditor::current(), nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !editor; }));
}

TEST_F(DrawioEditorTest, QuittingCommitsTheLastAutosaveOnce)
{
    ASSERT_TRUE(present());
    receive(R"({"event":"load"})");
    receive(R"({"event":"autosave","xml":"<mxfile>x</mxfile>\n"})");
    DrawioEditor::commitPendingChanges();
    // The second call finds the change already committed, so the list still holds one drawing.
    // Committing does not close the sheet.
    DrawioEditor::commitPendingChanges();
    EXPECT_EQ(saved, std::vector { QStringLiteral("<mxfile>x</mxfile>") });
    EXPECT_EQ(DrawioEditor::current(), editor);
    EXPECT_TRUE(editor->sheet()->isVisible());
}

TEST_F(DrawioEditorTest, CancelControlWAndCloseAskBeforeDiscardingChanges)
{
    struct Case
    {
        const char* name;
        std::function<void(DrawioEditor&)> act;
    };
    const Case cases[] = {
        { "CancelButton", [](DrawioEditor& e) { e.cancel(); } },
        { "ControlW",
            [](DrawioEditor& e) {
                ASSERT_TRUE(takeActivation(e.sheet()));
                QTest::keyClick(e.sheet(), Qt::Key_W, Qt::ControlModifier);
            } },
        { "CloseCommand", [](DrawioEditor& e) { e.sheet()->close(); } },
    };
    // Each action runs three times: on an unchanged editor, where it closes at once, then twice on
    // a changed one, where the question is answered first with keep and then with discard.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(present());
        c.act(*editor);
        EXPECT_EQ(DrawioEditor::current(), nullptr) << "unchanged: closes at once";
        ASSERT_TRUE(QTest::qWaitFor([&] { return !editor; }));

        ASSERT_TRUE(present());
        receive(R"({"event":"load"})");
        receive(R"({"event":"autosave","xml":"<mxfile>x</mxfile>"})");
        c.act(*editor);
        QMessageBox* prompt = discardPrompt();
        ASSERT_TRUE(prompt);
        EXPECT_EQ(DrawioEditor::current(), editor);
        QAbstractButton* keep = button(*prompt, "drawio.discard.keep");
        ASSERT_TRUE(keep);
        keep->click();
        // Keeping leaves both the editor and its change in place, which is why the same action has
        // to ask again below.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !discardPrompt(); }));
        EXPECT_EQ(DrawioEditor::current(), editor);

        c.act(*editor);
        prompt = discardPrompt();
        ASSERT_TRUE(prompt);
        QAbstractButton* discard = button(*prompt, "drawio.discard.confirm");
        ASSERT_TRUE(discard);
        discard->click();
        EXPECT_EQ(DrawioEditor::current(), nullptr);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !editor; }));
        EXPECT_TRUE(saved.empty());
    }
}

TEST_F(DrawioEditorTest, EscapeLeavesTheSheetOpen)
{
    ASSERT_TRUE(present());
    receive(R"({"event":"load"})");
    receive(R"({"event":"autosave","xml":"<mxfile>x</mxfile>"})");
    ASSERT_TRUE(takeActivation(editor->sheet()));
    QTest::keyClick(editor->sheet(), Qt::Key_Escape);
    // Lets queued events run first, so that a late close or question would be seen by the checks
    // below.
    QCoreApplication::processEvents();
    EXPECT_EQ(DrawioEditor::current(), editor);
    EXPECT_TRUE(editor->sheet()->isVisible());
    EXPECT_EQ(discardPrompt(), nullptr);
}

} // namespace
} // namespace wendroft
