// The drawing editor as the built program loads it: the web engine stays out of the program until
// the user opens a drawing, and the editor that comes then writes its drawing as before.

#include "ProgramProcess.h"
#include "Support/DrawingPages.h"
#include "Support/TestOutput.h"

#include <QImage>
#include <QRegularExpression>

#include <gtest/gtest.h>
#include <zlib.h>

#include <csignal>

namespace {

using namespace Qt::StringLiterals;

constexpr int kDrawioMs = 120'000; // the whole draw.io application starts in a fresh engine

// Walks the program's windows on the accessibility bus down to their widgets, never into the
// web pages they show (whose trees are large and slow to read), and prints what a check found.
constexpr char kProbe[] = R"(
import sys
import pyatspi

pid, check, text = int(sys.argv[1]), sys.argv[2], sys.argv[3]

def walk(node, depth):
    if depth > 4:
        return
    for index in range(node.childCount):
        child = node.getChildAtIndex(index)
        if child is None:
            continue
        if check == 'button' and child.getRoleName() == 'push button' and child.name == text:
            print('enabled' if child.getState().contains(pyatspi.STATE_ENABLED) else 'disabled')
        if check == 'text' and text in (child.name or ''):
            print('found')
        walk(child, depth + 1)

for app in pyatspi.Registry.getDesktop(0):
    try:
        if app is not None and app.get_process_id() == pid:
            walk(app, 1)
    except Exception:
        continue
)";

// A drawing as draw.io keeps it: one page with a box.
constexpr char kDrawing[]
    = "<mxfile host=\"wendroft\"><diagram id=\"page-1\" name=\"Page-1\"><mxGraphModel dx=\"800\" "
      "dy=\"600\" grid=\"1\" gridSize=\"10\" page=\"1\" pageWidth=\"850\" pageHeight=\"1100\">"
      "<root><mxCell id=\"0\"/><mxCell id=\"1\" parent=\"0\"/><mxCell id=\"box\" value=\"Old "
      "box\" style=\"rounded=1;whiteSpace=wrap;\" vertex=\"1\" parent=\"1\"><mxGeometry x=\"80\" "
      "y=\"80\" width=\"160\" height=\"60\" as=\"geometry\"/></mxCell></root></mxGraphModel>"
      "</diagram></mxfile>";

// The shared libraries a process has mapped.
QByteArray mappedFiles(qint64 pid)
{
    QFile maps(u"/proc/%1/maps"_s.arg(pid));
    return maps.open(QIODevice::ReadOnly) ? maps.readAll() : QByteArray();
}

class DrawingEditorProcess : public ApplicationProcess
{
protected:
    void SetUp() override
    {
        ApplicationProcess::SetUp();
        if (!hasDisplay())
            GTEST_SKIP() << "the drawing editor is a shown window";
        m_environment.insert(u"QT_LINUX_ACCESSIBILITY_ALWAYS_ON"_s, u"1"_s);
        setAutosave(false);
        ASSERT_TRUE(startWindowManager());
    }

    QString probe(qint64 pid, const QString& check, const QString& text) const
    {
        QProcess probe;
        // The system interpreter: the accessibility bindings are a Debian package.
        probe.start(u"/usr/bin/python3"_s,
            { u"-c"_s, QString::fromLatin1(kProbe), QString::number(pid), check, text });
        probe.waitForFinished(kStartMs);
        return QString::fromUtf8(probe.readAllStandardOutput()).trimmed();
    }

    bool buttonEnabled(qint64 pid, const QString& name) const
    {
        return probe(pid, u"button"_s, name) == u"enabled"_s;
    }

    bool shows(qint64 pid, const QString& text) const
    {
        return probe(pid, u"text"_s, text).contains(u"found"_s);
    }

    // What a window shows on the screen.
    QImage grab(const QString& window) const
    {
        const QString file = m_home.filePath(u"grab.png"_s);
        QProcess::execute(u"import"_s, { u"-window"_s, window, file });
        return QImage(file).convertToFormat(QImage::Format_RGB32);
    }

    // The program's top-level window with the given title.
    QString windowNamed(qint64 pid, const QString& title) const
    {
        return xdotool({ u"search"_s, u"--all"_s, u"--onlyvisible"_s, u"--pid"_s,
                           QString::number(pid), u"--name"_s, u"^"_s + title + u"$"_s })
            .section(u'\n', 0, 0);
    }

    void screenshot(const QString& name) const
    {
        QProcess grab;
        grab.start(u"import"_s,
            { u"-window"_s, u"root"_s, wendroft::test::testOutputPath(name + u".png"_s) });
        grab.waitForFinished(kStartMs);
    }
};

TEST_F(DrawingEditorProcess, WebEngineComesOnlyWithTheDrawingEditorWhoseDoneWritesTheDrawing)
{
    write(u"math.md"_s, "Inline $x^2 + y^2$ here.\n");
    const QByteArray document = "```drawio\n" + QByteArray(kDrawing) + "\n```\n";
    write(u"draw.md"_s, document);
    QProcess& program = start({ path(u"math.md"_s) });
    ASSERT_TRUE(program.waitForStarted(kStartMs));
    const qint64 pid = program.processId();
    const QString window = windowOf(program);
    ASSERT_FALSE(window.isEmpty());
    ASSERT_TRUE(waitForTitle(window, u"math.md"_s));

    // The formula is drawn by the render helper's web engine, not by one in the program.
    ASSERT_TRUE(QTest::qWaitFor([&] { return runsWebEngineBelow(pid); }, kStartMs));
    for (const char* library : { "libQt6WebEngineCore", "libQt6Quick", "libQt6Qml" }) {
        SCOPED_TRACE(library);
        EXPECT_FALSE(mappedFiles(pid).contains(library));
    }

    // The drawing, opened in the running program, selected whole and opened with Return.
    QProcess& later = start({ path(u"draw.md"_s) });
    ASSERT_TRUE(later.waitForFinished(kStartMs));
    ASSERT_TRUE(waitForTitle(window, u"draw.md"_s));
    xdotool({ u"windowactivate"_s, u"--sync"_s, window });
    key(window, u"ctrl+a"_s);
    key(window, u"Return"_s);
    QString sheet;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return !(sheet = windowNamed(pid, u"Drawing"_s)).isEmpty(); }, kStartMs));
    EXPECT_TRUE(mappedFiles(pid).contains("libQt6WebEngineCore"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return buttonEnabled(pid, u"Done"_s); }, kDrawioMs))
        << "the draw.io application did not load";
    screenshot(u"drawing-editor-plugin-loaded"_s);

    // The sheet's size, for clicks in it; its window was made anew for the web view.
    sheet = windowNamed(pid, u"Drawing"_s);
    const QStringList geometry
        = xdotool({ u"getwindowgeometry"_s, u"--shell"_s, sheet }).split(u'\n');
    const auto field = [&](const QString& name) {
        for (const QString& line : geometry) {
            if (line.startsWith(name + u'='))
                return line.section(u'=', 1).toInt();
        }
        return -1;
    };
    const int width = field(u"WIDTH"_s);
    const int height = field(u"HEIGHT"_s);
    ASSERT_GT(width, 0);

    // Into the drawing, select everything and delete it: the box leaves the sheet.
    xdotool({ u"windowactivate"_s, u"--sync"_s, sheet });
    xdotool({ u"mousemove"_s, u"--window"_s, sheet, QString::number(width / 2),
        QString::number(height / 2), u"click"_s, u"1"_s });
    const QImage before = grab(sheet);
    const auto changedPixels = [&](const QImage& after) {
        int changed = 0;
        for (int y = 0; y < std::min(before.height(), after.height()); ++y) {
            for (int x = 0; x < std::min(before.width(), after.width()); ++x)
                changed += before.pixel(x, y) != after.pixel(x, y);
        }
        return changed;
    };
    key(sheet, u"ctrl+a"_s);
    key(sheet, u"Delete"_s);
    ASSERT_TRUE(QTest::qWaitFor([&] { return changedPixels(grab(sheet)) > 200; }, kStartMs));
    screenshot(u"drawing-editor-plugin-edited"_s);

    // Done, as the user clicks it at the sheet's lower right; the document is saved.
    xdotool({ u"mousemove"_s, u"--window"_s, sheet, QString::number(width - 60),
        QString::number(height - 26), u"click"_s, u"1"_s });
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return windowNamed(pid, u"Drawing"_s).isEmpty(); }, kDrawioMs));
    key(window, u"ctrl+s"_s);
    ASSERT_TRUE(QTest::qWaitFor([&] { return read(u"draw.md"_s) != document; }, kStartMs));
    const QString saved = QString::fromUtf8(read(u"draw.md"_s));
    EXPECT_TRUE(saved.startsWith(u"```drawio\n<mxfile"_s)) << saved.toStdString();
    EXPECT_TRUE(saved.endsWith(u"</mxfile>\n```\n"_s)) << saved.toStdString();
    EXPECT_TRUE(pagesText(saved).contains(u"<mxGraphModel"_s)) << saved.toStdString();
    EXPECT_FALSE(pagesText(saved).contains(u"Old box"_s)) << saved.toStdString();

    // Quitting with the plugin loaded ends the program cleanly.
    key(window, u"ctrl+q"_s);
    ASSERT_TRUE(program.waitForFinished(kStartMs));
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0);
}

// A plugin that does not load is told to the user in plain words over the document, and the
// program goes on without the web engine.
TEST_F(DrawingEditorProcess, DamagedPluginIsToldInAnAlertAndTheProgramGoesOn)
{
    // The program in a folder of its own, with a damaged plugin beside it where it looks first.
    ASSERT_TRUE(QDir(path(QString())).mkpath(u"bin"_s));
    const QString executable = path(u"bin/wendroft"_s);
    ASSERT_TRUE(QFile::copy(QStringLiteral(WENDROFT_EXECUTABLE), executable));
    write(u"bin/wendroft-drawio.so"_s, "not a plugin");
    write(u"plan.md"_s, "Some text.\n");
    auto* program = new QProcess;
    m_programs.append(program);
    program->setProcessEnvironment(m_environment);
    program->setWorkingDirectory(path(QString()));
    program->start(executable, { path(u"plan.md"_s) });
    ASSERT_TRUE(program->waitForStarted(kStartMs));
    const qint64 pid = program->processId();
    const QString window = windowOf(*program);
    ASSERT_FALSE(window.isEmpty());
    ASSERT_TRUE(waitUntilLoaded(u"plan.md"_s));

    xdotool({ u"windowactivate"_s, u"--sync"_s, window });
    key(window, u"ctrl+End"_s);
    key(window, u"Return"_s);
    type(window, u"/drawio"_s);
    key(window, u"Return"_s);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return shows(pid, u"The drawing editor could not be started"_s); }, kStartMs));
    EXPECT_TRUE(shows(pid, u"wendroft-drawio.so"_s));
    screenshot(u"drawing-editor-plugin-damaged"_s);
    EXPECT_EQ(program->state(), QProcess::Running);
    EXPECT_FALSE(mappedFiles(pid).contains("libQt6WebEngineCore"));

    // Its OK button lets the user go on typing in the document.
    key(window, u"Return"_s);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return !shows(pid, u"The drawing editor could not be started"_s); }, kStartMs));
    type(window, u"Typed"_s);
    key(window, u"ctrl+s"_s);
    EXPECT_TRUE(QTest::qWaitFor([&] { return read(u"plan.md"_s).contains("Typed"); }, kStartMs))
        << read(u"plan.md"_s).toStdString();
}

} // namespace
