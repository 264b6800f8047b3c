/*
 * Drives the whole chat panel from both ends. In one direction a fake session announces changes to
 * its transcript or state, and the tests read the rows, scroll position, buttons and empty state
 * that result; in the other, clicks and keys in the panel are read back from the session's
 * counters. Some updates are delayed and gathered, so several tests first check that nothing has
 * happened yet and then let the event loop run. The second fixture uses stored settings and a
 * model service on loopback to test the model picker, including what two open panels share.
 */
#include "AI/UI/ChatViewController.h"
#include "AI/UI/ChatComposer.h"
#include "AI/UI/ChatEmptyState.h"
#include "AI/UI/ChatModelPicker.h"
#include "AI/UI/ChatTranscript.h"

#include "AI/Core/AISettingsNotifier.h"
#include "AI/Core/FakeModelService.h"
#include "AI/UI/ChatSession.h"
#include "AI/UI/CircleButton.h"
#include "AI/UI/ComposerTextView.h"
#include "AI/UI/ElidedLabel.h"
#include "AI/UI/NoticeRow.h"
#include "AI/UI/ToolRow.h"
#include "Support/Drain.h"
#include "Support/Localization.h"
#include "Support/TestOutput.h"
#include "Support/UserDefaults.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace wendroft {
namespace {

using namespace Qt::StringLiterals;
using Change = AgentSessionChange;
using Kind = ChatItem::Kind;

// A transcript the test writes directly, announcing each change as the agent session would.
class FakeChatSession final : public ChatSession
{
public:
    // Gives out the live list, so a test can change the transcript while the panel knows nothing
    // of it until a change is announced.
    const QList<ChatItem>& items() const override { return transcript; }
    bool isRunning() const override { return running; }
    std::optional<QString> status() const override { return statusText; }
    // Holds a single listener; a second registration replaces the first.
    void setOnChange(std::function<void(Change)> onChange) override { m_onChange = onChange; }
    // The text is only recorded. No item is added and no turn starts, so tests do both themselves
    // when they need them.
    void send(const QString& text) override { sent.append(text); }
    void cancel() override { ++cancels; }
    void retry() override { ++retries; }
    void revert() override { ++reverts; }
    void clear() override { ++clears; }

    // The item goes into the list first, because the listener may read items() while it handles
    // the change. The index names the new last item: the fifth one is announced as 4.
    void add(ChatItem item)
    {
        transcript.append(std::move(item));
        announce(Change::append(int(transcript.size()) - 1));
    }
    void announce(Change change)
    {
        // No listener is registered until a panel exists, and tests may fill the transcript before
        // that.
        if (m_onChange)
            m_onChange(change);
    }
    void setRunning(bool on)
    {
        // The flag and the status text are both set before the announcement, so the listener sees
        // them agree.
        running = on;
        statusText = on ? std::optional(u"Thinking"_s) : std::nullopt;
        announce(Change::status());
    }

    QList<ChatItem> transcript;
    bool running = false;
    std::optional<QString> statusText;
    QStringList sent;
    int cancels = 0;
    int retries = 0;
    int reverts = 0;
    int clears = 0;

private:
    std::function<void(Change)> m_onChange;
};

ChatItem item(Kind kind, const QString& text = {})
{
    ChatItem made(kind);
    made.text = text;
    return made;
}

// Rows that write down every configuration, in order, by the text they show.
class RecordingRow final : public ChatRowView
{
public:
    // The log is kept by reference and must outlive the row.
    explicit RecordingRow(QStringList& log)
        : m_log(log)
    {
        // A fixed least height makes the content predictable: twenty rows need at least 1200
        // pixels, far more than a panel 420 high can show.
        setMinimumHeight(60);
    }

protected:
    void present(const ChatItem& item) override { m_log.append(item.text); }

private:
    QStringList& m_log;
};

AISettings keyedSettings(const QString& baseURL)
{
    return { baseURL, u"openrouter/free"_s, u"test-key"_s, true };
}

class ChatViewControllerTest : public ::testing::Test
{
protected:
    // Items already in the session's transcript are shown from the start, so tests fill it before
    // this call when they want no announcements. The assertion at the end leaves only this
    // function; after a failure the calling test still goes on.
    void makePanel(std::function<AISettings()> settings = {}, bool recording = false)
    {
        ChatViewController::Options options;
        options.settings = settings ? settings : [] {
            return keyedSettings(u"https://models.example.com/api/v1"_s);
        };
        if (recording) {
            // Every kind of item gets the same recording row, so the log shows the order of
            // configurations across the whole transcript.
            options.makeRow = [this](Kind) { return std::make_unique<RecordingRow>(log); };
        }
        panel = std::make_unique<ChatViewController>(session, options);
        panel->resize(360, 420);
        panel->show();
        // Layout and scroll range are only meaningful once the window is on screen.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(panel.get()));
    }

    QScrollBar* bar() const { return panel->transcript()->scrollArea()->verticalScrollBar(); }
    ChatEmptyState* empty() const { return panel->transcript()->emptyState(); }

    // Members are destroyed in reverse order, so the panel goes first, while the session and the
    // log it refers to still exist.
    FakeChatSession session;
    QStringList log;
    std::unique_ptr<ChatViewController> panel;
};

TEST_F(ChatViewControllerTest, TenUpdatesOfARowWithinTheDelayReconfigureItOnce)
{
    for (const char* text : { "question", "answer", "tool", "streaming" })
        session.transcript.append(item(Kind::Assistant, QString::fromUtf8(text)));
    makePanel({}, true);
    // Drops the configurations from building the panel, so that only the updates below are
    // counted.
    log.clear();
    for (int i = 0; i < 10; ++i) {
        // The event loop does not run inside this loop, so all ten updates are still waiting when
        // the log is checked for being empty.
        session.transcript[3].text = u"streaming "_s + QString::number(i);
        session.announce(Change::update(3));
    }
    EXPECT_TRUE(log.isEmpty());
    ASSERT_TRUE(QTest::qWaitFor([this] { return !log.isEmpty(); }));
    // Gives a second configuration the chance to show up before the log is compared. The one entry
    // reads "streaming 9" because the row takes the item as it is when the delay ends.
    QCoreApplication::processEvents();
    EXPECT_EQ(log, QStringList { u"streaming 9"_s });
}

TEST_F(ChatViewControllerTest, AppendReconfiguresPendingRowsBeforeInserting)
{
    for (const char* text : { "question", "answer", "tool", "old" })
        session.transcript.append(item(Kind::Assistant, QString::fromUtf8(text)));
    makePanel({}, true);
    log.clear();
    session.transcript[3].text = u"updated"_s;
    session.announce(Change::update(3));
    session.add(item(Kind::Tool, u"new row"_s));
    // No events were processed since the update, so the append itself must have carried out the
    // waiting configuration, and done so before it made the new row.
    EXPECT_EQ(log, (QStringList { u"updated"_s, u"new row"_s }));
    ASSERT_EQ(panel->transcript()->rows().size(), 5u);
    // Waits beyond the flush delay to show that the timer does not configure the updated row a
    // second time.
    ASSERT_TRUE(test::waitPastTimersOf(ChatTranscript::kFlushDelayMs));
    EXPECT_EQ(log.size(), 2);
}

TEST_F(ChatViewControllerTest, ChangesThatDoNotFitRebuildEveryRow)
{
    session.transcript = { item(Kind::User, u"a"_s), item(Kind::Assistant, u"b"_s) };
    makePanel({}, true);
    // Two items are added but only the second is announced. With two rows the next index would be
    // 2, so an append at 3 does not fit, and all four items must get their rows.
    session.transcript.append(item(Kind::Assistant, u"c"_s));
    session.transcript.append(item(Kind::Assistant, u"d"_s));
    session.announce(Change::append(3));
    EXPECT_EQ(panel->transcript()->rows().size(), 4u);
    session.transcript.removeLast();
    // Index 7 lies outside the four rows, so the rows are brought back in line with the three
    // items left.
    session.announce(Change::remove(7));
    EXPECT_EQ(panel->transcript()->rows().size(), 3u);
    session.transcript.removeFirst();
    session.announce(Change::remove(0));
    EXPECT_EQ(panel->transcript()->rows().size(), 2u);
    // The count alone would not show whether the right row went; the front one must now be "b".
    EXPECT_EQ(panel->transcript()->rows().front()->item()->text, u"b"_s);
}

TEST_F(ChatViewControllerTest, ViewFollowsTheEndOnlyWhileTheUserReadsIt)
{
    for (int i = 0; i < 20; ++i)
        session.transcript.append(item(Kind::Assistant, QString::number(i)));
    makePanel({}, true);
    // Waits until there is a real distance to scroll, since otherwise the start and the end would
    // be the same position.
    ASSERT_TRUE(QTest::qWaitFor([this] { return bar()->maximum() > 200; }));
    ASSERT_TRUE(QTest::qWaitFor([this] { return bar()->value() == bar()->maximum(); }));

    session.add(item(Kind::Assistant, u"followed"_s));
    ASSERT_TRUE(QTest::qWaitFor([this] { return bar()->value() == bar()->maximum(); }));

    // triggerAction emits actionTriggered, as a user's own scrolling does; setValue would move the
    // bar without that signal.
    bar()->triggerAction(QAbstractSlider::SliderToMinimum);
    session.add(item(Kind::Tool, u"not followed"_s));
    // Lets posted layout and scroll work run first, so that a bar still at 0 means the view was
    // really left alone.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(bar()->value(), 0);

    // A message of the user's own brings the view back to the end even after scrolling away.
    session.add(item(Kind::User, u"mine"_s));
    ASSERT_TRUE(QTest::qWaitFor([this] { return bar()->value() == bar()->maximum(); }));
}

TEST_F(ChatViewControllerTest, RetryOnlyOnTheLastNoticeWhileIdle)
{
    ChatItem notice = item(Kind::Notice, u"The service failed."_s);
    notice.isError = true;
    notice.canRetry = true;
    session.transcript = { item(Kind::User, u"Hi"_s), notice };
    makePanel();
    auto* row = dynamic_cast<NoticeRow*>(panel->transcript()->rows().back());
    ASSERT_NE(row, nullptr);
    // The button may be null until a retry is allowed. The row is captured as a pointer, so this
    // relies on status and append changes keeping the existing rows.
    auto retryShown = [row] { return row->retryButton() && row->retryButton()->isVisibleTo(row); };
    EXPECT_TRUE(retryShown());
    QTest::mouseClick(row->retryButton(), Qt::LeftButton);
    EXPECT_EQ(session.retries, 1);

    // The notice still says canRetry; it is the running turn that hides the button, and it returns
    // when the turn ends.
    session.setRunning(true);
    EXPECT_FALSE(retryShown());
    session.setRunning(false);
    EXPECT_TRUE(retryShown());

    // The notice is no longer the last item, so its button goes although the session is idle.
    session.add(item(Kind::User, u"Again"_s));
    EXPECT_FALSE(retryShown());
}

TEST_F(ChatViewControllerTest, ContextChipNamesTheTabAndTheSelectedLines)
{
    std::optional<ChatContext> context;
    makePanel();
    // The provider reads the variable afresh each time, but the panel asks only when told to
    // refresh, so each new value below is followed by refreshContext.
    panel->contextProvider = [&] { return context; };
    struct Case
    {
        const char* name;
        ChatContext context;
        QString chip;
        QString tip;
    };
    // A selection is added to the name after a middle dot, with the singular wording when it
    // starts and ends on the same line, as 12 to 12 does. The tooltip is the path, or the name for
    // a tab without one.
    const Case cases[] = {
        { "Untitled", { u"Untitled 2"_s, std::nullopt, std::nullopt }, u"Untitled 2"_s,
            u"Untitled 2"_s },
        { "OneLine", { u"notes.md"_s, u"/w/notes.md"_s, ChatContext::Lines { 12, 12 } },
            u"notes.md \u00B7 "_s + L(u"ai.context.selection"_s, true, 12, 12), u"/w/notes.md"_s },
        { "Lines", { u"notes.md"_s, u"/w/notes.md"_s, ChatContext::Lines { 3, 9 } },
            u"notes.md \u00B7 "_s + L(u"ai.context.selection"_s, false, 3, 9), u"/w/notes.md"_s },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        context = c.context;
        panel->refreshContext();
        EXPECT_TRUE(panel->composer()->chipRow()->isVisibleTo(panel.get()));
        EXPECT_EQ(panel->composer()->chipLabel()->fullText(), c.chip);
        EXPECT_EQ(panel->composer()->chipLabel()->toolTip(), c.tip);
    }
    // Without a context the whole chip row is hidden, not just emptied.
    context.reset();
    panel->refreshContext();
    EXPECT_FALSE(panel->composer()->chipRow()->isVisibleTo(panel.get()));
}

TEST_F(ChatViewControllerTest, BurstOfContextChangesRefreshesOnceAfterTheLast)
{
    int asked = 0;
    makePanel();
    panel->contextProvider = [&] {
        ++asked;
        return std::optional(ChatContext { u"a.md"_s, std::nullopt, std::nullopt });
    };
    for (int i = 0; i < 5; ++i)
        panel->contextDidChange();
    // contextDidChange only schedules a refresh, so the provider has not been asked yet.
    EXPECT_EQ(asked, 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return asked > 0; }));
    // Another round of events would bring out a second refresh if the calls had not been gathered
    // into one.
    QCoreApplication::processEvents();
    EXPECT_EQ(asked, 1);
}

TEST_F(ChatViewControllerTest, EmptyStatePointsToTheKeyOrOffersSuggestions)
{
    // The key is empty here. The panel gets a lambda that refers to this variable, so later edits
    // reach it the next time it reads its settings.
    AISettings settings { u"http://10.0.0.5:8080/v1"_s, u"m"_s, QString(), true };
    makePanel([&] { return settings; });
    EXPECT_TRUE(empty()->isVisibleTo(panel.get()));
    EXPECT_EQ(empty()->hint()->text(), L(u"ai.empty.noKey"_s));
    EXPECT_TRUE(empty()->keyButton()->isVisibleTo(panel.get()));
    EXPECT_FALSE(empty()->suggestionButtons().front()->isVisibleTo(panel.get()));
    // Only the host of the base URL is named; port and path are left out.
    EXPECT_EQ(empty()->privacy()->text(), L(u"ai.empty.privacy"_s, false, u"10.0.0.5"_s));

    settings.apiKey = u"key"_s;
    settings.baseURL = u"not a url"_s;
    // Editing the variable tells the panel nothing; the notifier does. The checks follow without
    // running the event loop, so the panel must react within post.
    AISettingsNotifier::instance().post();
    EXPECT_EQ(empty()->hint()->text(), L(u"ai.empty.hint"_s));
    EXPECT_FALSE(empty()->keyButton()->isVisibleTo(panel.get()));
    EXPECT_TRUE(empty()->suggestionButtons().front()->isVisibleTo(panel.get()));
    // Text that yields no host is shown as it stands.
    EXPECT_EQ(empty()->privacy()->text(), L(u"ai.empty.privacy"_s, false, u"not a url"_s));

    QTest::mouseClick(empty()->suggestionButtons()[1], Qt::LeftButton);
    EXPECT_EQ(session.sent, QStringList { L(u"ai.suggest.polish"_s) });
    // The fake session did not add the sent suggestion to the transcript, so an item is added by
    // hand to make the empty state give way.
    session.add(item(Kind::User, u"x"_s));
    EXPECT_FALSE(empty()->isVisibleTo(panel.get()));
}

// The inspector never makes the assistant narrower than this.
constexpr int kNarrowestPanel = 300;

// Light, then dark: the panel as the user sees it in both appearances.
void grabBothAppearances(QWidget& panel, const QString& name)
{
    // The light picture has to come first, because the dark palette set below stays on the panel.
    ASSERT_TRUE(wendroft::test::savePictureToLookAt(panel.grab(), name + u"-light.png"_s));
    QPalette dark = panel.palette();
    dark.setColor(QPalette::Window, QColor(30, 31, 34));
    dark.setColor(QPalette::WindowText, QColor(230, 230, 232));
    dark.setColor(QPalette::Base, QColor(24, 25, 27));
    dark.setColor(QPalette::Text, QColor(230, 230, 232));
    dark.setColor(QPalette::Button, QColor(52, 53, 57));
    dark.setColor(QPalette::ButtonText, QColor(230, 230, 232));
    panel.setPalette(dark);
    // Has the panel paint its window colour itself, so that the dark background appears in the
    // picture.
    panel.setAutoFillBackground(true);
    // Lets the widgets handle the palette change before they are grabbed.
    QCoreApplication::processEvents();
    ASSERT_TRUE(wendroft::test::savePictureToLookAt(panel.grab(), name + u"-dark.png"_s));
}

// Whether the label's whole text shows inside the panel: on screen within its bounds and given
// the height its wrapped lines need.
bool showsWhole(const QLabel& label, const QWidget& panel)
{
    // The label's corner is mapped into the panel's coordinates, so the bounds can be compared
    // however deeply the label is nested.
    const QRect shown(label.mapTo(&panel, QPoint(0, 0)), label.size());
    return label.isVisible() && panel.rect().contains(shown)
        && label.height() >= label.heightForWidth(label.width());
}

TEST_F(ChatViewControllerTest, AtTheNarrowestWidthTheEmptyStateShowsItsPrivacyLineWhole)
{
    makePanel([] { return keyedSettings(u"https://openrouter.ai/api/v1"_s); });
    for (const int height : { 420, 520 }) {
        SCOPED_TRACE(height);
        panel->resize(kNarrowestPanel, height);
        // The layout settles some time after the resize, so the condition is waited for instead of
        // checked once.
        EXPECT_TRUE(QTest::qWaitFor([&] { return showsWhole(*empty()->hint(), *panel); }));
        EXPECT_TRUE(QTest::qWaitFor([&] { return showsWhole(*empty()->privacy(), *panel); }));
        EXPECT_TRUE(empty()->privacy()->text().contains(u"openrouter.ai"_s));
    }
    grabBothAppearances(*panel, u"assistant-empty-narrowest"_s);
}

TEST_F(ChatViewControllerTest, AtTheNarrowestWidthToolTitlesStayWhole)
{
    makePanel();
    panel->resize(kNarrowestPanel, 420);
    const struct
    {
        const char* title;
        const char* detail;
    } cards[] = {
        { "Write new.md", "Created with 12 lines" },
        { "Edit notes/chapter-one.md", "No change" },
        { "Delete b.md", "Declined" },
    };
    // The cards are added while the panel is already narrow, so their titles are laid out at that
    // width from the start.
    for (const auto& card : cards) {
        ChatItem tool(Kind::Tool);
        tool.tool
            = ToolSummary { u"square.and.pencil"_s, QString::fromUtf8(card.title), std::nullopt };
        tool.detail = QString::fromUtf8(card.detail);
        tool.toolState = ChatItem::ToolState::Done;
        session.add(tool);
    }
    ASSERT_EQ(panel->transcript()->rows().size(), std::size(cards));
    for (size_t i = 0; i < std::size(cards); ++i) {
        auto* row = dynamic_cast<ToolRow*>(panel->transcript()->rows()[i]);
        ASSERT_NE(row, nullptr);
        // text() is what the label displays, so once it equals the full title nothing has been cut
        // off. On failure the displayed text is printed.
        EXPECT_TRUE(QTest::qWaitFor([&] {
            return row->title()->text() == QString::fromUtf8(cards[i].title);
        })) << row->title()->text().toStdString();
        EXPECT_EQ(row->title()->accessibleName(), QString::fromUtf8(cards[i].title));
    }
    grabBothAppearances(*panel, u"assistant-tool-cards-narrowest"_s);
}

TEST_F(ChatViewControllerTest, ReturnSendsTheTrimmedMessageAndEscapeStopsATurn)
{
    makePanel();
    ComposerTextView* composer = panel->composer()->textView();
    EXPECT_FALSE(panel->composer()->sendButton()->isEnabled());
    EXPECT_EQ(panel->composer()->sendButton()->alpha(), 0.35);
    // With nothing typed, Return must not send an empty message, just as the button is faded and
    // disabled.
    QTest::keyClick(composer, Qt::Key_Return);
    EXPECT_TRUE(session.sent.isEmpty());

    QTest::keyClicks(composer, u"  Hello there  "_s);
    EXPECT_TRUE(panel->composer()->sendButton()->isEnabled());
    EXPECT_EQ(panel->composer()->sendButton()->symbolName(), u"arrow.up"_s);
    QTest::keyClick(composer, Qt::Key_Return);
    EXPECT_EQ(session.sent, QStringList { u"Hello there"_s });
    // Sending clears the composer for the next message.
    EXPECT_TRUE(composer->toPlainText().isEmpty());

    // While idle, Escape has no turn to stop and must not reach the session.
    QTest::keyClick(composer, Qt::Key_Escape);
    EXPECT_EQ(session.cancels, 0);
    session.setRunning(true);
    // The same button now stops the turn, and it stays enabled although the composer is empty.
    EXPECT_EQ(panel->composer()->sendButton()->symbolName(), u"stop.fill"_s);
    EXPECT_TRUE(panel->composer()->sendButton()->isEnabled());
    QTest::keyClicks(composer, u"Next"_s);
    // During a turn Return sends nothing and leaves the typed text in place, so the draft is not
    // lost.
    QTest::keyClick(composer, Qt::Key_Return);
    EXPECT_EQ(session.sent.size(), 1);
    EXPECT_EQ(composer->toPlainText(), u"Next"_s);
    QTest::keyClick(composer, Qt::Key_Escape);
    EXPECT_EQ(session.cancels, 1);
    // The button takes the same way as Escape, which brings the count to two.
    QTest::mouseClick(panel->composer()->sendButton(), Qt::LeftButton);
    EXPECT_EQ(session.cancels, 2);
}

TEST_F(ChatViewControllerTest, HeaderButtonsStartANewChatAndOpenTheSettings)
{
    int settings = 0;
    makePanel();
    panel->onOpenSettings = [&] { ++settings; };
    QTest::mouseClick(panel->settingsButton(), Qt::LeftButton);
    EXPECT_EQ(settings, 1);
    QTest::mouseClick(panel->newChatButton(), Qt::LeftButton);
    EXPECT_EQ(session.clears, 1);
}

TEST_F(ChatViewControllerTest, ComposerGrowsWithItsTextUpToAMaximum)
{
    makePanel();
    ComposerTextView* composer = panel->composer()->textView();
    EXPECT_EQ(composer->height(), ChatComposer::kMinHeight);
    QTest::keyClicks(composer, u"one"_s);
    // Shift with Return breaks the line instead of sending the message.
    QTest::keyClick(composer, Qt::Key_Return, Qt::ShiftModifier);
    QTest::keyClicks(composer, u"two"_s);
    EXPECT_GT(composer->height(), ChatComposer::kMinHeight);
    // Twelve more lines go well past the limit, so the height must stop at exactly the maximum.
    for (int i = 0; i < 12; ++i)
        QTest::keyClick(composer, Qt::Key_Return, Qt::ShiftModifier);
    EXPECT_EQ(composer->height(), ChatComposer::kMaxHeight);
}

// ---- The model picker, against a model service on loopback

const QByteArray kModels = R"({"data":[
    {"id":"openrouter/free","name":"Free Router","supported_parameters":["tools"]},
    {"id":"b/beta:free","name":"Beta","supported_parameters":["tools"]},
    {"id":"c/paid","name":"Paid","supported_parameters":["tools"]}
]})";

// The model's id is kept as the data of each entry, while the visible text may be its readable
// name.
QStringList shownModels(const QComboBox& popup)
{
    QStringList ids;
    for (int i = 0; i < popup.count(); ++i)
        ids.append(popup.itemData(i).toString());
    return ids;
}

class ModelPickerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_home.isValid());
        // Redirects the configuration directory before the settings below are written. The
        // variable stays set in the process after the test.
        qputenv("XDG_CONFIG_HOME", m_home.filePath(u"config"_s).toUtf8());
        UserDefaults::standard().setValue(Settings::kAssistantBaseURL, service.baseURL());
        // This id is missing from the service's list on purpose, so the tests can see whether the
        // stored model is kept.
        UserDefaults::standard().setValue(Settings::kAssistantModel, u"z/current"_s);
        UserDefaults::standard().setValue(Settings::kAssistantFreeOnly, false);
    }

    std::unique_ptr<ChatViewController> makePanel(FakeChatSession& session)
    {
        ChatViewController::Options options;
        // The stored settings are loaded on every call, which is how a model chosen in one panel
        // reaches the other. The key is not part of that load and is filled in by hand.
        options.settings = [] {
            AISettings settings = AISettings::loadWithoutKey(UserDefaults::standard());
            settings.apiKey = u"test-key"_s;
            return settings;
        };
        auto panel = std::make_unique<ChatViewController>(session, options);
        // The panel is returned without being shown, because showing it is what starts the fetch
        // of the model list.
        panel->resize(360, 420);
        return panel;
    }

    // Two panels of two windows appear while the service has one model list to give.
    void showTwoPanels()
    {
        // A single answer is queued for two panels, so both can fill their lists only if they
        // share one request.
        service.enqueue(FakeModelService::json(200, kModels));
        one = makePanel(first);
        two = makePanel(second);
        // Before the panel appears, the picker knows just the stored model.
        EXPECT_EQ(shownModels(*one->composer()->modelPicker()), QStringList { u"z/current"_s });
        one->show();
        two->show();
        // Three entries are the stored model and the two free ones.
        ASSERT_TRUE(QTest::qWaitFor([&] { return two->composer()->modelPicker()->count() == 3; }));
    }

    // Declared before the panels, so that the service and the sessions are destroyed after them.
    QTemporaryDir m_home;
    FakeModelService service;
    FakeChatSession first;
    FakeChatSession second;
    std::unique_ptr<ChatViewController> one;
    std::unique_ptr<ChatViewController> two;
};

TEST_F(ModelPickerTest, TwoPanelsShareOneRequestAndShowFreeModelsAfterTheCurrentOne)
{
    showTwoPanels();
    // The stored model leads although the service does not list it. c/paid is left out even though
    // the free-only setting is false.
    const QStringList expected { u"z/current"_s, u"openrouter/free"_s, u"b/beta:free"_s };
    EXPECT_EQ(shownModels(*one->composer()->modelPicker()), expected);
    EXPECT_EQ(shownModels(*two->composer()->modelPicker()), expected);
    EXPECT_EQ(one->composer()->modelPicker()->currentIndex(), 0);
    EXPECT_EQ(one->composer()->modelPicker()->itemText(1), u"Free Router"_s);
    EXPECT_EQ(service.requests().size(), 1);
    EXPECT_EQ(service.requests().first().path, "/api/v1/models");

    FakeChatSession third;
    auto later = makePanel(third);
    later->show();
    // The events have not been processed since show, so the list must come from the answer already
    // fetched, and the request count stays at one.
    EXPECT_EQ(shownModels(*later->composer()->modelPicker()), expected);
    EXPECT_EQ(service.requests().size(), 1);
}

TEST_F(ModelPickerTest, ChoosingAModelStoresItAndEveryPanelFollows)
{
    showTwoPanels();
    // The stored address gets blanks around it; choosing a model must write it back trimmed.
    UserDefaults::standard().setValue(
        Settings::kAssistantBaseURL, u"  "_s + service.baseURL() + u"\t"_s);
    // The first key press chooses openrouter/free and the second b/beta:free, whether or not
    // z/current has left the list in between.
    QTest::keyClick(one->composer()->modelPicker(), Qt::Key_Down);
    QTest::keyClick(one->composer()->modelPicker(), Qt::Key_Down);
    EXPECT_EQ(UserDefaults::standard().stored(Settings::kAssistantBaseURL), service.baseURL());
    EXPECT_EQ(UserDefaults::standard().stored(Settings::kAssistantModel), u"b/beta:free"_s);
    EXPECT_EQ(UserDefaults::standard().stored(Settings::kAssistantFreeOnly), false);
    EXPECT_EQ(two->composer()->modelPicker()->currentData().toString(), u"b/beta:free"_s);
    // z/current is no longer the chosen model and the service does not list it, so it disappears
    // from the other panel too.
    EXPECT_EQ(shownModels(*two->composer()->modelPicker()),
        (QStringList { u"openrouter/free"_s, u"b/beta:free"_s }));
}

TEST_F(ModelPickerTest, FailedFetchLeavesTheCurrentModelAlone)
{
    service.enqueue(FakeModelService::json(500, "{}"));
    FakeChatSession session;
    auto panel = makePanel(session);
    panel->show();
    // Waits for the first request to finish; processing events afterwards lets the panel handle
    // the failure before its list is checked for being unchanged.
    ASSERT_TRUE(service.waitUntilOver(0));
    QCoreApplication::processEvents();
    EXPECT_EQ(shownModels(*panel->composer()->modelPicker()), QStringList { u"z/current"_s });
}

} // namespace
} // namespace wendroft
