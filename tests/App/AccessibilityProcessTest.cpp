// The built program read through the desktop's accessibility bus, as a screen reader reads it:
// the events typing sends from the editor, and the tabs.

#include "ProgramProcess.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace {

using namespace Qt::StringLiterals;

// Prints, one JSON line each, the text and caret events of every program on the bus, with the
// process they come from; "listening" once it is registered for them.
constexpr char kListener[] = R"(
import json, sys
import pyatspi
from gi.repository import GLib

def heard(event):
    try:
        source = event.source
        item = {'type': event.type, 'offset': event.detail1,
                'text': event.any_data if isinstance(event.any_data, str) else '',
                'role': source.getRoleName(), 'name': source.name or '',
                'pid': source.get_process_id()}
    except Exception:
        return
    print(json.dumps(item), flush=True)

pyatspi.Registry.registerEventListener(heard, 'object:text-changed:insert',
    'object:text-changed:delete', 'object:text-caret-moved')
def ready():
    print('listening', flush=True)
    return False
GLib.idle_add(ready)
GLib.timeout_add_seconds(int(sys.argv[1]), lambda: pyatspi.Registry.stop())
pyatspi.Registry.start()
)";

// Prints the program's page tab lists as JSON: each with its name and its tabs' names and
// selected states.
constexpr char kTabProbe[] = R"(
import json, sys
import pyatspi

pid = int(sys.argv[1])
lists = []
for app in pyatspi.Registry.getDesktop(0):
    try:
        if app is None or app.get_process_id() != pid:
            continue
        found = pyatspi.findAllDescendants(app, lambda a: a.getRoleName() == 'page tab list')
    except Exception:
        continue
    for strip in found:
        tabs = []
        for index in range(strip.childCount):
            tab = strip.getChildAtIndex(index)
            tabs.append({'role': tab.getRoleName(), 'name': tab.name or '',
                         'selected': tab.getState().contains(pyatspi.STATE_SELECTED)})
        lists.append({'name': strip.name or '', 'tabs': tabs})
print(json.dumps(lists))
)";

struct Heard
{
    QString type;
    int offset = -1;
    QString text;
    QString role;
    QString name;
};

class AccessibilityProcess : public ApplicationProcess
{
protected:
    void SetUp() override
    {
        ApplicationProcess::SetUp();
        if (!hasDisplay())
            GTEST_SKIP() << "the accessibility bus reads a shown window";
        m_environment.insert(u"QT_LINUX_ACCESSIBILITY_ALWAYS_ON"_s, u"1"_s);
        setAutosave(false);
        ASSERT_TRUE(startWindowManager());
    }

    void TearDown() override
    {
        ApplicationProcess::TearDown();
        if (m_listener.state() != QProcess::NotRunning) {
            m_listener.kill();
            m_listener.waitForFinished(kStartMs);
        }
    }

    // Listens before the program starts, so the program knows from its start that someone does.
    bool listen()
    {
        // The system interpreter: the accessibility bindings are a Debian package.
        m_listener.start(
            u"/usr/bin/python3"_s, { u"-c"_s, QString::fromLatin1(kListener), u"240"_s });
        return QTest::qWaitFor(
            [&] {
                while (m_listener.canReadLine()) {
                    if (m_listener.readLine().trimmed() == "listening")
                        return true;
                }
                return false;
            },
            kStartMs);
    }

    // The events heard so far from the program.
    const QList<Heard>& heard()
    {
        while (m_listener.canReadLine()) {
            const QJsonObject item = QJsonDocument::fromJson(m_listener.readLine()).object();
            if (item[u"pid"_s].toInteger() != m_program->processId())
                continue;
            m_heard.append(Heard { item[u"type"_s].toString(), item[u"offset"_s].toInt(),
                item[u"text"_s].toString(), item[u"role"_s].toString(),
                item[u"name"_s].toString() });
        }
        return m_heard;
    }

    bool hears(const std::function<bool(const Heard&)>& matches, int limit = kStartMs)
    {
        return QTest::qWaitFor([&] { return std::ranges::any_of(heard(), matches); }, limit);
    }

    void press(const QString& keys) const { xdotool({ u"key"_s, u"--clearmodifiers"_s, keys }); }

    QJsonArray tabLists() const
    {
        QProcess probe;
        probe.start(u"/usr/bin/python3"_s,
            { u"-c"_s, QString::fromLatin1(kTabProbe), QString::number(m_program->processId()) });
        if (!probe.waitForFinished(kStartMs))
            return {};
        return QJsonDocument::fromJson(probe.readAllStandardOutput()).array();
    }

    void screenshot(const QString& name) const
    {
        QProcess::execute(u"import"_s, { u"-window"_s, u"root"_s, name });
    }

    QProcess m_listener;
    QProcess* m_program = nullptr;
    QList<Heard> m_heard;
};

TEST_F(AccessibilityProcess, TypingInTheEditorIsHeardAndTheTabsAreReadAsPageTabs)
{
    write(u"notes.md"_s, "# Notes\n\nFirst line.\n");
    write(u"plans.md"_s, "# Plans\n\nSecond file.\n");
    ASSERT_TRUE(listen()) << m_listener.readAllStandardError().toStdString();
    m_program = &start({ path(u"notes.md"_s), path(u"plans.md"_s) });
    ASSERT_TRUE(m_program->waitForStarted(kStartMs));
    const QString window = windowOf(*m_program);
    ASSERT_FALSE(window.isEmpty());
    ASSERT_TRUE(waitForTitle(window, u".md"_s));
    xdotool({ u"windowactivate"_s, u"--sync"_s, window });

    // The bridge may learn of the listener only after the window shows: the first letters wait
    // for it.
    const auto typedLetter = [](const QString& letter) {
        return [letter](const Heard& h) {
            return h.type == u"object:text-changed:insert"_s && h.text == letter;
        };
    };
    bool flowing = false;
    for (int attempt = 0; attempt < 10 && !flowing; ++attempt) {
        xdotool({ u"type"_s, u"q"_s });
        flowing = hears(typedLetter(u"q"_s), 2000);
    }
    ASSERT_TRUE(flowing) << "no text-inserted event from the editor";
    const Heard first = *std::ranges::find_if(heard(), typedLetter(u"q"_s));
    EXPECT_EQ(first.name, u"Editor"_s);

    m_heard.clear();
    xdotool({ u"type"_s, u"--delay"_s, u"30"_s, u"xyz"_s });
    ASSERT_TRUE(hears(typedLetter(u"z"_s)));
    QStringList inserted;
    int lastOffset = -1;
    for (const Heard& h : heard()) {
        if (h.type != u"object:text-changed:insert"_s)
            continue;
        inserted.append(h.text);
        EXPECT_EQ(h.name, u"Editor"_s);
        if (lastOffset >= 0) {
            EXPECT_EQ(h.offset, lastOffset + 1);
        }
        lastOffset = h.offset;
    }
    EXPECT_EQ(inserted, (QStringList { u"x"_s, u"y"_s, u"z"_s }));
    // The caret is heard after the last letter.
    EXPECT_TRUE(hears([&](const Heard& h) {
        return h.type == u"object:text-caret-moved"_s && h.offset == lastOffset + 1;
    }));

    m_heard.clear();
    press(u"BackSpace"_s);
    EXPECT_TRUE(hears([&](const Heard& h) {
        return h.type == u"object:text-changed:delete"_s && h.text == u"z"_s
            && h.offset == lastOffset;
    }));
    screenshot(u"accessibility-typed.png"_s);

    // The tab strip: a page tab list of the two documents, the current one selected.
    const auto selectedTab = [&]() -> QString {
        for (const QJsonValue& strip : tabLists()) {
            for (const QJsonValue& tab : strip[u"tabs"_s].toArray()) {
                if (tab[u"selected"_s].toBool())
                    return tab[u"name"_s].toString();
            }
        }
        return {};
    };
    const QJsonArray lists = tabLists();
    ASSERT_EQ(lists.size(), 1);
    EXPECT_EQ(lists[0][u"name"_s].toString(), u"Open documents"_s);
    QStringList names;
    for (const QJsonValue& tab : lists[0][u"tabs"_s].toArray()) {
        EXPECT_EQ(tab[u"role"_s].toString(), u"page tab"_s);
        names.append(tab[u"name"_s].toString());
    }
    EXPECT_EQ(names, (QStringList { u"notes.md"_s, u"plans.md"_s }));
    const QString before = selectedTab();
    ASSERT_TRUE(names.contains(before));
    press(u"ctrl+Tab"_s);
    EXPECT_TRUE(QTest::qWaitFor([&] {
        const QString now = selectedTab();
        return !now.isEmpty() && now != before;
    }));
    screenshot(u"accessibility-next-tab.png"_s);
}

} // namespace
