// The writing assistant in the built program, used as a user uses it: a workspace window under its
// own display and window manager, a model service on loopback scripted inside the test, the chat
// driven by keys and the mouse, and the window read through the accessibility bus.

#include "ProgramProcess.h"

#include "AI/Core/AITestSupport.h"
#include "AI/Core/FakeModelService.h"
#include "Support/Localization.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRect>
#include <QSettings>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <optional>

namespace wendroft {
namespace {

using namespace Qt::StringLiterals;
using Reply = FakeModelService::Reply;

// Prints every accessible object of the program with the given process id as JSON: its role,
// name, text, whether it shows and has focus, and where it is on the screen.
const char* const kProbe = R"(
import json, sys
import pyatspi

pid = int(sys.argv[1])
found = []

def visit(node, depth):
    if node is None or depth > 80:
        return
    try:
        role = node.getRoleName()
        states = node.getState()
        item = {'role': role, 'name': node.name or '',
                'showing': states.contains(pyatspi.STATE_SHOWING),
                'focused': states.contains(pyatspi.STATE_FOCUSED)}
    except Exception:
        return
    try:
        x, y, w, h = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        item.update(x=x, y=y, w=w, h=h)
    except Exception:
        pass
    try:
        item['text'] = node.queryText().getText(0, -1)
    except Exception:
        pass
    found.append(item)
    # What a hidden widget holds is hidden too; menus are read only when opened.
    if role in ('menu', 'menu bar') or (depth > 0 and not item['showing']):
        return
    for index in range(node.childCount):
        try:
            visit(node.getChildAtIndex(index), depth + 1)
        except Exception:
            pass

for app in pyatspi.Registry.getDesktop(0):
    try:
        if app is not None and app.get_process_id() == pid:
            visit(app, 0)
    except Exception:
        pass
print(json.dumps(found))
)";

struct Element
{
    QString role;
    QString name;
    QString text;
    bool showing = false;
    bool focused = false;
    QRect rect;
};

QByteArray toolArguments(const QJsonObject& arguments)
{
    return QJsonDocument(arguments).toJson(QJsonDocument::Compact);
}

class AssistantProcess : public ApplicationProcess
{
protected:
    void SetUp() override
    {
        ApplicationProcess::SetUp();
        if (!hasDisplay())
            GTEST_SKIP() << "the assistant is driven in a shown window";
        testing::useEnglish();
        QSettings settings(path(u"config/Wendroft/Wendroft.ini"_s), QSettings::IniFormat);
        settings.setValue(Settings::kAssistantBaseURL.key, service.baseURL());
        settings.setValue(Settings::kAssistantModel.key, u"openrouter/free"_s);
        settings.setValue(Settings::kAutosave.key, true);
        settings.sync();
        m_environment.insert(u"OPENROUTER_API_KEY"_s, u"sk-test-key"_s);
        m_environment.insert(u"QT_LINUX_ACCESSIBILITY_ALWAYS_ON"_s, u"1"_s);
        m_environment.insert(u"QT_ACCESSIBILITY"_s, u"1"_s);
        m_environment.insert(u"XDG_CACHE_HOME"_s, path(u"cache"_s));
        QDir(m_home.path()).mkpath(u"work"_s);
        write(u"work/a.md"_s, kA.toByteArray());
        write(u"work/b.md"_s, kB.toByteArray());
        write(u"work/c.md"_s, kC.toByteArray());
        ASSERT_TRUE(startWindowManager());
        // The panel asks for the model list when it first shows.
        service.answerModelListWith(FakeModelService::json(200,
            R"({"data":[{"id":"openrouter/free","name":"Free Router","supported_parameters":["tools"]}]})"));
    }

    void enqueueCall(const QString& id, const QString& tool, const QJsonObject& arguments)
    {
        service.enqueue(
            FakeModelService::toolCall(id, tool, QString::fromUtf8(toolArguments(arguments))));
    }

    // Starts the program on the workspace with a.md open, opens the assistant with its shortcut
    // and sends the prompt from the keyboard.
    void startAndSend(const QString& prompt)
    {
        m_program = &start({ path(u"work"_s), path(u"work/a.md"_s) });
        ASSERT_TRUE(m_program->waitForStarted(kStartMs));
        m_window = windowOf(*m_program);
        ASSERT_FALSE(m_window.isEmpty());
        ASSERT_TRUE(waitForTitle(m_window, u"a.md"_s));
        // A loaded machine may lose the first press to the window's activation: press again
        // while the panel is closed, or click into a composer shown without the focus, a bounded
        // number of times, as a user would.
        const auto isComposer
            = [](const Element& e) { return e.name == L(u"ai.composer.placeholder"_s); };
        xdotool({ u"windowactivate"_s, u"--sync"_s, m_window });
        press(u"ctrl+l"_s);
        std::optional<Element> composer;
        for (int attempt = 0; attempt < 4; ++attempt) {
            composer = waitFor(
                [&](const Element& e) { return e.focused && isComposer(e); }, kStartMs / 4);
            if (composer)
                break;
            if (const auto shown = waitFor(isComposer, 0)) {
                click(*shown);
            } else {
                xdotool({ u"windowactivate"_s, u"--sync"_s, m_window });
                press(u"ctrl+l"_s);
            }
        }
        ASSERT_TRUE(composer) << "the composer did not get the focus";
        xdotool({ u"type"_s, u"--delay"_s, u"15"_s, prompt });
        press(u"Return"_s);
    }

    void press(const QString& keys) const { xdotool({ u"key"_s, u"--clearmodifiers"_s, keys }); }

    void click(const Element& element) const
    {
        const QPoint centre = element.rect.center();
        xdotool({ u"mousemove"_s, u"--sync"_s, QString::number(centre.x()),
            QString::number(centre.y()), u"click"_s, u"1"_s });
    }

    QList<Element> elements() const
    {
        QProcess probe;
        probe.start(u"/usr/bin/python3"_s,
            { u"-c"_s, QString::fromUtf8(kProbe), QString::number(m_program->processId()) });
        // The test's event loop runs meanwhile: the model service answers the program only then.
        if (!QTest::qWaitFor([&] { return probe.state() == QProcess::NotRunning; }, kStartMs)) {
            probe.kill();
            probe.waitForFinished(kStartMs);
            return {};
        }
        QList<Element> found;
        const QJsonArray items = QJsonDocument::fromJson(probe.readAllStandardOutput()).array();
        for (const QJsonValue& value : items) {
            const QJsonObject item = value.toObject();
            found.append(Element { item[u"role"_s].toString(), item[u"name"_s].toString(),
                item[u"text"_s].toString(), item[u"showing"_s].toBool(),
                item[u"focused"_s].toBool(),
                QRect(item[u"x"_s].toInt(), item[u"y"_s].toInt(), item[u"w"_s].toInt(),
                    item[u"h"_s].toInt()) });
        }
        return found;
    }

    // What the window shows, for a failure's message.
    std::string shown() const
    {
        QStringList lines;
        for (const Element& element : elements()) {
            if (element.showing)
                lines.append(element.role + u" \""_s + element.name + u"\" "_s
                    + element.text.left(80).replace(u'\n', u' '));
        }
        for (const FakeModelService::Request& request : service.requests())
            lines.append(QString::fromUtf8(
                request.method + ' ' + request.path + ' ' + request.body.right(300)));
        return lines.join(u'\n').toStdString();
    }

    // The first shown element that matches, once there is one; the test's own event loop (and
    // with it the model service) runs meanwhile.
    std::optional<Element> waitFor(
        const std::function<bool(const Element&)>& matches, int limit = kStartMs) const
    {
        std::optional<Element> found;
        const bool shown = QTest::qWaitFor(
            [&] {
                for (const Element& element : elements()) {
                    if (element.showing && matches(element)) {
                        found = element;
                        return true;
                    }
                }
                return false;
            },
            limit);
        return shown ? found : std::nullopt;
    }

    std::optional<Element> waitForButton(const QString& name) const
    {
        return waitFor([&](const Element& e) {
            return e.role == u"push button"_s && e.name == name && !e.rect.isEmpty();
        });
    }

    // A shown label or text that says exactly this, or holds it when `part` is set.
    std::optional<Element> waitForText(const QString& text, bool part = false) const
    {
        return waitFor([&](const Element& e) {
            return part ? (e.name.contains(text) || e.text.contains(text))
                        : (e.name == text || e.text == text);
        });
    }

    // Shows the document by clicking it in the sidebar's file list.
    void showDocument(const QString& name) const
    {
        const auto entry = waitFor([&](const Element& e) {
            return e.role == u"table cell"_s && e.name == name && !e.rect.isEmpty();
        });
        ASSERT_TRUE(entry) << "no file " << name.toStdString() << " in the sidebar";
        click(*entry);
        ASSERT_TRUE(waitForTitle(m_window, name));
    }

    // The text of the shown editor, once it holds the part.
    bool editorShows(const QString& part) const
    {
        return waitFor([&](const Element& e) {
            return (e.role == u"text"_s || e.role == u"document text"_s || e.role == u"paragraph"_s)
                && e.name != L(u"ai.composer.placeholder"_s) && e.text.contains(part);
        }).has_value();
    }

    bool diskShows(const QString& name, const QByteArray& bytes) const
    {
        return QTest::qWaitFor(
            [&] { return QFile::exists(path(name)) && read(name) == bytes; }, kStartMs);
    }

    bool diskLacks(const QString& name) const
    {
        return QTest::qWaitFor([&] { return !QFile::exists(path(name)); }, kStartMs);
    }

    void screenshot(const QString& name) const
    {
        QProcess grab;
        grab.start(
            u"import"_s, { u"-window"_s, u"root"_s, u"assistant-process-"_s + name + u".png"_s });
        grab.waitForFinished(kStartMs);
    }

    // The chat requests the model service received, in order (the model list left out).
    QList<QByteArray> chatBodies() const
    {
        QList<QByteArray> bodies;
        for (const FakeModelService::Request& request : service.requests()) {
            if (request.method == "POST" && request.path.endsWith("/chat/completions"))
                bodies.append(request.body);
        }
        return bodies;
    }

    // What the tools answered the model in the last request, in order.
    QStringList lastToolResults() const
    {
        const QList<QByteArray> bodies = chatBodies();
        QStringList results;
        if (bodies.isEmpty())
            return results;
        const QJsonArray messages
            = QJsonDocument::fromJson(bodies.last()).object()[u"messages"_s].toArray();
        for (const QJsonValue& message : messages) {
            if (message[u"role"_s] == u"tool"_s)
                results.append(message[u"content"_s].toString());
        }
        return results;
    }

    // Sends another message from the composer, reached with the mouse.
    void sendAgain(const QString& prompt)
    {
        const auto composer = waitFor([](const Element& e) {
            return e.name == L(u"ai.composer.placeholder"_s) && !e.rect.isEmpty();
        });
        ASSERT_TRUE(composer) << "no composer" << shown();
        click(*composer);
        ASSERT_TRUE(waitFor([](const Element& e) {
            return e.focused && e.name == L(u"ai.composer.placeholder"_s);
        })) << "the composer did not get the focus";
        xdotool({ u"type"_s, u"--delay"_s, u"15"_s, prompt });
        press(u"Return"_s);
    }

    QStringList workFolder() const
    {
        return QDir(path(u"work"_s))
            .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    }

    static constexpr QByteArrayView kA = "# Notes\n\nThe draft is rough.\n";
    static constexpr QByteArrayView kB = "# Old\n\nNo longer needed.\n";
    static constexpr QByteArrayView kC = "# Keep\n\nStays here.\n";

    FakeModelService service;
    QProcess* m_program = nullptr;
    QString m_window;
};

// One turn through every kind of change, the deletion agreed with the mouse; Revert undoes all
// of it, on disk and in the editor, and takes the deleted file back out of the Trash.
TEST_F(AssistantProcess, ATurnThatReadsEditsWritesAndDeletesIsRevertedWhole)
{
    enqueueCall(u"call-1"_s, u"read_file"_s, { { u"path"_s, u"a.md"_s } });
    enqueueCall(u"call-2"_s, u"str_replace"_s,
        { { u"path"_s, u"a.md"_s }, { u"old_string"_s, u"draft"_s },
            { u"new_string"_s, u"final"_s } });
    enqueueCall(u"call-3"_s, u"write_file"_s,
        { { u"path"_s, u"new.md"_s }, { u"content"_s, u"# New\n\nWritten for you.\n"_s } });
    enqueueCall(u"call-4"_s, u"delete_file"_s, { { u"path"_s, u"b.md"_s } });
    service.enqueue(FakeModelService::answer({ u"All done: "_s, u"a.md now reads final."_s }));

    ASSERT_NO_FATAL_FAILURE(startAndSend(u"Tidy up the notes"_s));

    // The question about the deletion, answered with the mouse.
    const auto trash = waitForButton(L(u"ai.approve.delete.action"_s));
    ASSERT_TRUE(trash) << "no delete confirmation" << shown();
    EXPECT_TRUE(waitForText(L(u"ai.approve.delete.title"_s)));
    screenshot(u"delete-confirmation"_s);
    click(*trash);

    ASSERT_TRUE(waitForText(u"a.md now reads final."_s, true))
        << "the turn did not go on" << shown();
    for (const QString& card :
        { L(u"ai.tool.read"_s).arg(u"a.md"_s), L(u"ai.tool.replace"_s).arg(u"a.md"_s),
            L(u"ai.tool.write"_s).arg(u"new.md"_s), L(u"ai.tool.delete"_s).arg(u"b.md"_s) })
        EXPECT_TRUE(waitForText(card)) << "no tool card " << card.toStdString();
    screenshot(u"answered"_s);

    EXPECT_TRUE(diskShows(u"work/a.md"_s, "# Notes\n\nThe final is rough.\n"));
    EXPECT_TRUE(diskShows(u"work/new.md"_s, "# New\n\nWritten for you.\n"));
    EXPECT_TRUE(diskLacks(u"work/b.md"_s));
    EXPECT_EQ(read(u"data/Trash/files/b.md"_s), kB.toByteArray());
    EXPECT_TRUE(QFile::exists(path(u"data/Trash/info/b.md.trashinfo"_s)));
    ASSERT_NO_FATAL_FAILURE(showDocument(u"a.md"_s));
    EXPECT_TRUE(editorShows(u"The final is rough."_s));

    const auto revert = waitForButton(L(u"ai.row.revert"_s));
    ASSERT_TRUE(revert);
    click(*revert);
    EXPECT_TRUE(diskShows(u"work/a.md"_s, kA.toByteArray()));
    EXPECT_TRUE(diskLacks(u"work/new.md"_s));
    EXPECT_TRUE(diskShows(u"work/b.md"_s, kB.toByteArray()));
    EXPECT_FALSE(QFile::exists(path(u"data/Trash/files/b.md"_s)));
    EXPECT_TRUE(editorShows(u"The draft is rough."_s));
    EXPECT_EQ(read(u"work/c.md"_s), kC.toByteArray());
    screenshot(u"reverted"_s);
}

TEST_F(AssistantProcess, AMoveAgreedByReturnIsRevertedToo)
{
    enqueueCall(
        u"call-1"_s, u"move_file"_s, { { u"from"_s, u"c.md"_s }, { u"to"_s, u"archive/c.md"_s } });
    service.enqueue(FakeModelService::answer({ u"Moved c.md into the archive."_s }));

    ASSERT_NO_FATAL_FAILURE(startAndSend(u"Archive c.md"_s));

    ASSERT_TRUE(waitForButton(L(u"ai.approve.move.action"_s))) << "no move confirmation" << shown();
    screenshot(u"move-confirmation"_s);
    press(u"Return"_s);

    ASSERT_TRUE(waitForText(u"Moved c.md into the archive."_s, true)) << shown();
    EXPECT_TRUE(waitForText(L(u"ai.tool.move"_s).arg(u"c.md"_s)));
    EXPECT_TRUE(diskShows(u"work/archive/c.md"_s, kC.toByteArray()));
    EXPECT_TRUE(diskLacks(u"work/c.md"_s));

    const auto revert = waitForButton(L(u"ai.row.revert"_s));
    ASSERT_TRUE(revert);
    click(*revert);
    EXPECT_TRUE(diskShows(u"work/c.md"_s, kC.toByteArray()));
    EXPECT_TRUE(diskLacks(u"work/archive/c.md"_s));
}

// The program fetches only public addresses: a page on this machine is refused without a
// question, and a public one is asked about; Escape declines it and the turn goes on. The same
// for a deletion.
TEST_F(AssistantProcess, EscapeDeclinesAndTheTurnGoesOn)
{
    FakeModelService page;
    page.enqueue(FakeModelService::json(200, R"({"never":"read"})"));
    const QString local = page.baseURL() + u"/page"_s;
    enqueueCall(u"call-1"_s, u"web_fetch"_s, { { u"url"_s, local } });
    enqueueCall(u"call-2"_s, u"web_fetch"_s, { { u"url"_s, u"https://example.com/notes"_s } });
    enqueueCall(u"call-3"_s, u"delete_file"_s, { { u"path"_s, u"c.md"_s } });
    service.enqueue(FakeModelService::answer({ u"Nothing was fetched or deleted."_s }));

    ASSERT_NO_FATAL_FAILURE(startAndSend(u"Look it up"_s));

    ASSERT_TRUE(waitForButton(L(u"ai.approve.fetch.action"_s)))
        << "no fetch confirmation" << shown();
    EXPECT_TRUE(waitForText(u"https://example.com/notes"_s, true));
    screenshot(u"fetch-confirmation"_s);
    press(u"Escape"_s);
    ASSERT_TRUE(waitForButton(L(u"ai.approve.delete.action"_s)))
        << "the turn did not go on" << shown();
    press(u"Escape"_s);

    ASSERT_TRUE(waitForText(u"Nothing was fetched or deleted."_s, true)) << shown();
    screenshot(u"declined"_s);
    EXPECT_TRUE(page.requests().isEmpty());
    EXPECT_EQ(read(u"work/c.md"_s), kC.toByteArray());
    // Each tool's result reached the model: the refusal, the declined fetch and deletion.
    const QJsonArray messages
        = QJsonDocument::fromJson(service.requests().last().body).object()[u"messages"_s].toArray();
    QStringList results;
    for (const QJsonValue& message : messages) {
        if (message[u"role"_s] == u"tool"_s)
            results.append(message[u"content"_s].toString());
    }
    ASSERT_EQ(results.size(), 3);
    EXPECT_TRUE(results[0].contains(u"can't be fetched"_s)) << results[0].toStdString();
    EXPECT_TRUE(results[1].contains(u"declined"_s)) << results[1].toStdString();
    EXPECT_TRUE(results[2].contains(u"declined"_s)) << results[2].toStdString();
}

// Names that look like another name once drawn, and a path hundreds of folders deep, are refused
// before anything reaches the disk: the sidebar keeps its single a.md.
TEST_F(AssistantProcess, LookAlikeAndDeeplyNestedNamesAreRefused)
{
    const QString deep = u"d/"_s.repeated(400) + u"x.md"_s;
    enqueueCall(u"call-1"_s, u"write_file"_s,
        { { u"path"_s, u"a\u200B.md"_s }, { u"content"_s, u"# A twin\n"_s } });
    enqueueCall(u"call-2"_s, u"write_file"_s,
        { { u"path"_s, u"a\u0085.md"_s }, { u"content"_s, u"# A twin\n"_s } });
    enqueueCall(u"call-3"_s, u"write_file"_s,
        { { u"path"_s, u"notes\u202Edm.txt/a.md"_s }, { u"content"_s, u"# A twin\n"_s } });
    enqueueCall(
        u"call-4"_s, u"write_file"_s, { { u"path"_s, deep }, { u"content"_s, u"# Deep\n"_s } });
    service.enqueue(FakeModelService::answer({ u"None of those names could be used."_s }));

    ASSERT_NO_FATAL_FAILURE(startAndSend(u"Make a twin of a.md"_s));

    ASSERT_TRUE(waitForText(u"None of those names could be used."_s, true)) << shown();
    screenshot(u"look-alike-names"_s);
    const QStringList results = lastToolResults();
    ASSERT_EQ(results.size(), 4);
    EXPECT_EQ(results[0],
        u"Error: “a\\u{200B}.md” contains an invisible character (such as a zero-width space or "
        u"a direction mark). Paths cannot contain invisible characters."_s);
    EXPECT_EQ(results[1],
        u"Error: “a\\u{85}.md” contains a control character (such as a line break). Paths "
        u"cannot contain control characters."_s);
    EXPECT_TRUE(results[2].contains(u"contains an invisible character"_s))
        << results[2].toStdString();
    EXPECT_EQ(results[3],
        u"Error: The path is nested too deeply (401 levels). Paths can be at most 32 levels "
        u"deep."_s);
    EXPECT_EQ(workFolder(), (QStringList { u"a.md"_s, u"b.md"_s, u"c.md"_s }));
    int listed = 0;
    for (const Element& element : elements()) {
        if (element.showing && element.role == u"table cell"_s && element.name.startsWith(u'a'))
            ++listed;
    }
    EXPECT_EQ(listed, 1) << shown();
}

// A large document written in one turn is sent whole while that turn lasts; once the user's next
// message starts a new exchange, the write's arguments no longer travel with every request.
TEST_F(AssistantProcess, ALargeWriteIsNotResentWithLaterMessages)
{
    QString content = u"# Long\n\n"_s;
    for (int line = 1; content.size() < 150000; ++line)
        content += u"Line "_s + QString::number(line) + u" of the long document.\n"_s;
    enqueueCall(
        u"call-1"_s, u"write_file"_s, { { u"path"_s, u"long.md"_s }, { u"content"_s, content } });
    service.enqueue(FakeModelService::answer({ u"Wrote long.md."_s }));
    service.enqueue(FakeModelService::answer({ u"Glad it helps."_s }));
    service.enqueue(FakeModelService::answer({ u"Still here."_s }));

    ASSERT_NO_FATAL_FAILURE(startAndSend(u"Write a long document"_s));
    ASSERT_TRUE(waitForText(u"Wrote long.md."_s, true)) << shown();
    EXPECT_TRUE(diskShows(u"work/long.md"_s, content.toUtf8()));
    ASSERT_NO_FATAL_FAILURE(sendAgain(u"Thanks"_s));
    ASSERT_TRUE(waitForText(u"Glad it helps."_s, true)) << shown();
    ASSERT_NO_FATAL_FAILURE(sendAgain(u"One more thing"_s));
    ASSERT_TRUE(waitForText(u"Still here."_s, true)) << shown();

    const QList<QByteArray> bodies = chatBodies();
    ASSERT_EQ(bodies.size(), 4);
    // Within the turn of the write the model still sees what it wrote.
    EXPECT_GT(bodies[1].size(), 150000);
    for (const qsizetype later : { 2, 3 }) {
        SCOPED_TRACE(later);
        EXPECT_LT(bodies[later].size(), 100000);
        const QJsonArray messages
            = QJsonDocument::fromJson(bodies[later]).object()[u"messages"_s].toArray();
        QStringList arguments;
        for (const QJsonValue& message : messages) {
            for (const QJsonValue& call : message[u"tool_calls"_s].toArray())
                arguments.append(call[u"function"_s][u"arguments"_s].toString());
        }
        EXPECT_EQ(arguments, QStringList { u"{}"_s });
    }
}

// A README with Windows line endings: the assistant's outline holds the underlined headings the
// editor shows, and opening it at a line far past its end shows, and names, its last line.
TEST_F(AssistantProcess, ACrlfReadmeIsOutlinedAndOpenedAtItsLastLine)
{
    QFile readme(qEnvironmentVariable("WENDROFT_TEST_DATA") + u"/AI/Core/outline/crlf-readme.md"_s);
    ASSERT_TRUE(readme.open(QIODevice::ReadOnly));
    const QByteArray bytes = readme.readAll();
    ASSERT_TRUE(bytes.startsWith("Tidewater\r\n=========\r\n"));
    write(u"work/README.md"_s, bytes);
    enqueueCall(u"call-1"_s, u"get_outline"_s, { { u"path"_s, u"README.md"_s } });
    enqueueCall(u"call-2"_s, u"open_file"_s,
        { { u"path"_s, u"README.md"_s }, { u"line"_s, 99999999999.0 } });
    service.enqueue(FakeModelService::answer({ u"README.md is open at its end."_s }));

    ASSERT_NO_FATAL_FAILURE(startAndSend(u"Show me the readme"_s));

    ASSERT_TRUE(waitForText(u"README.md is open at its end."_s, true)) << shown();
    EXPECT_TRUE(waitForTitle(m_window, u"README.md"_s));
    screenshot(u"crlf-readme"_s);
    const QStringList results = lastToolResults();
    ASSERT_EQ(results.size(), 2);
    for (const QString& heading : { u"L1  # Tidewater"_s, u"L7  ## Installing"_s,
             u"L19  ## Settings"_s, u"L34  ### Known problems"_s, u"L42  # Licence"_s })
        EXPECT_TRUE(results[0].contains(heading)) << results[0].toStdString();
    EXPECT_EQ(results[1],
        u"OK: opened README.md at line 45 (line 99999999999 is past the end; line 45 is the "
        u"last)."_s);
    EXPECT_EQ(read(u"work/README.md"_s), bytes);
}

} // namespace
} // namespace wendroft
