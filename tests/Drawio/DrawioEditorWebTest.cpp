/*
 * Runs the real editor with the bundled draw.io application in a web engine page, over a window
 * that shows a Markdown view. The fixture routes the view's drawing service to the editor, so an
 * edit begun in the document opens the sheet, and saving writes the result back into the text.
 * Tests wait until the application has loaded, act on the page through JavaScript, and then watch
 * the effect outside it: blocked requests, the document, an exported file or a question box. The
 * page works asynchronously, so outcomes are polled with a generous limit.
 */
#include "Drawio/DrawioEditor.h"

#include "Drawio/DrawioSheet.h"
#include "Drawio/DrawioWebView.h"
#include "Editor/EditorController.h"
#include "Editor/Layout/DiagramRenderer.h"
#include "Editor/Layout/RenderClock.h"
#include "EditorView/Drawings.h"
#include "EditorView/MarkdownTextView.h"
#include "Platform/Text/UndoManager.h"
#include "Platform/Web/OfflineGuard.h"
#include "Support/DrawingPages.h"
#include "Support/TestOutput.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <QWebEnginePage>

#include <gtest/gtest.h>
#include <zlib.h>

#include <set>

namespace wendroft {
namespace {

constexpr int kPatience = 90'000; // ms: the whole draw.io application starts in a fresh engine

// A drawing as draw.io keeps it: one page with a box.
QString drawing(const QString& extraCell)
{
    // The extra cell is inserted as raw XML next to the box, so it must be well formed; an empty
    // string gives the drawing with one box. The result has no line breaks and therefore fills a
    // single line of a fenced block.
    return QStringLiteral(
               "<mxfile host=\"wendroft\"><diagram id=\"page-1\" name=\"Page-1\">"
               "<mxGraphModel dx=\"800\" dy=\"600\" grid=\"1\" gridSize=\"10\" page=\"1\" "
               "pageWidth=\"850\" pageHeight=\"1100\"><root><mxCell id=\"0\"/>"
               "<mxCell id=\"1\" parent=\"0\"/>"
               "<mxCell id=\"box\" value=\"Old box\" style=\"rounded=1;whiteSpace=wrap;\" "
               "vertex=\"1\" parent=\"1\"><mxGeometry x=\"80\" y=\"80\" width=\"160\" "
               "height=\"60\" as=\"geometry\"/></mxCell>")
        + extraCell + QStringLiteral("</root></mxGraphModel></diagram></mxfile>");
}

// Has its own id, so it does not clash with the box when merged. It starts at x = 320, while the
// box ends at 80 + 160 = 240, so the two do not overlap.
const QString kAddedCell = QStringLiteral(
    "<mxCell id=\"added\" value=\"Added by test\" style=\"ellipse;whiteSpace=wrap;\" "
    "vertex=\"1\" parent=\"1\"><mxGeometry x=\"320\" y=\"80\" width=\"140\" height=\"80\" "
    "as=\"geometry\"/></mxCell>");

// The real drawing editor over a document window that shows a rich editor.
class DrawioEditorWebTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A renderer of the test's own: its page must go while the web engine still runs.
        controller = std::make_unique<EditorController>(&MarkdownTextView::make, renderer, clock);
        // The cast relies on the factory given to the controller, which makes this type of view.
        // The pointer is only borrowed.
        view = static_cast<MarkdownTextView*>(controller->textView());
        // The editor of this process, not the plugin's copy the program loads.
        view->services.editDrawing
            = [](QWidget* window, const QString& xml, std::function<void(const QString&)> onSave) {
                  DrawioEditor::present(window, xml, std::move(onSave));
              };
        window = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(window.get());
        // The layout makes the window the Qt parent of the view, although the controller owns it.
        // Deleting the controller first takes the view out of the window, so it is not deleted a
        // second time with it.
        layout->addWidget(view);
        window->resize(1200, 900);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }

    void TearDown() override
    {
        // Asks for the current editor rather than the fixture's pointer, because an editor opened
        // through the document is not known to the fixture until the test fetches it.
        if (DrawioEditor* open = DrawioEditor::current())
            open->close();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !DrawioEditor::current(); }));
        controller.reset(); // the view's owner, before the window that shows it
        window.reset();
    }

    // Makes the asynchronous script call look synchronous by running the event loop until the
    // callback has stored its value. Scripts run only for their effect end in 0, so that they have
    // a plain result to hand back.
    QVariant evaluate(const QString& script)
    {
        QVariant result;
        bool finished = false;
        editor->webView()->page()->runJavaScript(script, [&](const QVariant& value) {
            result = value;
            finished = true;
        });
        EXPECT_TRUE(QTest::qWaitFor([&] { return finished; }, kPatience));
        return result;
    }

    // The renderer and the clock are handed to the controller, so they are declared before it:
    // members are destroyed in reverse order, and these two must outlast it.
    DiagramRenderer renderer;
    TimerRenderClock clock;
    std::unique_ptr<EditorController> controller;
    MarkdownTextView* view = nullptr;
    std::unique_ptr<QWidget> window;
    QPointer<DrawioEditor> editor;
};

TEST_F(DrawioEditorWebTest, BundledApplicationLoadsAndReachesNoNetwork)
{
    OfflineRules* rules = nullptr;
    // The rules arrive through a callback, hence the wait. They are connected before the editor
    // opens, so that requests blocked while the application loads are recorded too.
    OfflineGuard::list([&](OfflineRules* made) { rules = made; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return rules; }));
    std::set<QString> blocked;
    QObject::connect(rules, &OfflineRules::requestBlocked, window.get(),
        [&](const QUrl& url) { blocked.insert(url.path()); });
    // A real listener on a port picked by the system. A request that got past the rules would show
    // up here as a connection.
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    int connections = 0;
    QObject::connect(&server, &QTcpServer::newConnection, &server, [&] {
        // One signal can stand for several waiting connections, so the queue is emptied each time.
        while (QTcpSocket* socket = server.nextPendingConnection()) {
            ++connections;
            socket->abort();
        }
    });

    editor = DrawioEditor::present(window.get(), drawing(QString()), {});
    ASSERT_TRUE(editor);
    ASSERT_TRUE(QTest::qWaitFor([&] { return editor->isLoaded(); }, kPatience));
    EXPECT_TRUE(editor->doneButton()->isEnabled());
    EXPECT_EQ(
        evaluate(QStringLiteral("typeof sendToEditor")).toString(), QStringLiteral("function"));

    // Both the host page and the application try the loopback server.
    const QString base = QStringLiteral("http://127.0.0.1:%1").arg(server.serverPort());
    // Four attempts: a fetch and an image from the host page, and the same from the application's
    // frame. Each has its own path, so the blocked list shows which of them was stopped. The catch
    // handlers swallow the expected failures.
    evaluate(QStringLiteral("{ fetch('%1/host-fetch').catch(() => 0);"
                            "new Image().src = '%1/host-image';"
                            "const app = document.getElementById('app').contentWindow;"
                            "app.fetch('%1/app-fetch').catch(() => 0);"
                            "app.document.body.appendChild(app.document.createElement('img'))"
                            ".src = '%1/app-image'; } 0")
                 .arg(base));
    const std::set<QString> tried { QStringLiteral("/host-fetch"), QStringLiteral("/host-image"),
        QStringLiteral("/app-fetch"), QStringLiteral("/app-image") };
    // The includes algorithm needs sorted ranges, which std::set provides. Other blocked paths may
    // be in the set as well; only these four are required. The connection count is read after all
    // four have been reported, not while some are still under way.
    ASSERT_TRUE(QTest::qWaitFor([&] { return std::ranges::includes(blocked, tried); }, kPatience));
    EXPECT_EQ(connections, 0);
    EXPECT_TRUE(std::ranges::none_of(blocked, [](const QString& path) { return path.isEmpty(); }));
}

TEST_F(DrawioEditorWebTest, ScriptedEditIsWrittenIntoTheDocumentAndUndoRestoresIt)
{
    const QString original
        = QStringLiteral("# Plan\n\n```drawio\n") + drawing(QString()) + QStringLiteral("\n```\n");
    controller->load(original);
    // The position is searched in the view's own storage, since its offsets need not match those
    // of the Markdown source.
    const std::optional<TextRange> block = view->drawings().range(
        int(controller->storage().string().indexOf(QStringLiteral("<mxfile"))));
    ASSERT_TRUE(block);
    view->drawings().edit(*block);
    // The view opens the editor through the service set in the fixture, within the edit call, so
    // the editor is already current here.
    editor = DrawioEditor::current();
    ASSERT_TRUE(editor);
    ASSERT_TRUE(QTest::qWaitFor([&] { return editor->isLoaded(); }, kPatience));

    // An edit through the application's own embedding protocol: the page merges a second box in.
    const QString message = QString::fromUtf8(QJsonDocument(
        QJsonObject { { QStringLiteral("action"), QStringLiteral("merge") },
            { QStringLiteral("xml"),
                drawing(kAddedCell) } }).toJson(QJsonDocument::Compact));
    // Turns the message into a quoted script string by wrapping it in a JSON array and cutting off
    // the brackets. For example, {"a":1} becomes ["{\"a\":1}"] and then "{\"a\":1}", with the
    // inner quotes escaped.
    editor->webView()->page()->runJavaScript(
        QStringLiteral("sendToEditor(%1)")
            .arg(QString::fromUtf8(QJsonDocument(QJsonArray { message })
                                       .toJson(QJsonDocument::Compact)
                                       .chopped(1)
                                       .sliced(1))));
    // Both conditions are needed, because an autosave without xml sets the changed state but
    // leaves no drawing to read.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return editor->isModified() && editor->latestXML(); }, kPatience));
    const QString edited = editor->latestXML()->trimmed();
    // Searches the text of the pages rather than the raw file, as draw.io can store a page in
    // compressed form.
    EXPECT_TRUE(pagesText(edited).contains(QStringLiteral("Added by test")))
        << edited.toStdString();

    // Only leaves a picture for a person to look at; nothing is checked on it.
    wendroft::test::savePictureToLookAt(
        editor->sheet()->grab(), QStringLiteral("drawio-editor.png"));

    QTest::mouseClick(editor->doneButton(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !DrawioEditor::current(); }, kPatience));
    const QString markdown = controller->markdownSnapshot()();
    // The fence and the text around it must be untouched, with only the drawing replaced. The
    // expected text uses the trimmed xml, since that is how the editor delivers it.
    EXPECT_EQ(
        markdown, QStringLiteral("# Plan\n\n```drawio\n") + edited + QStringLiteral("\n```\n"));
    // The comparison above would accept a carriage return that came from the page inside the
    // drawing itself, so it is ruled out separately.
    EXPECT_FALSE(markdown.contains(u'\r'));

    // One undo step must bring back the whole former drawing, so the replacement has to count as a
    // single edit.
    controller->undo().undo();
    EXPECT_EQ(controller->markdownSnapshot()(), original);
}

TEST_F(DrawioEditorWebTest, ExportReplacesTheChosenFileAndLeavesNoTemporaryFile)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString target = folder.filePath(QStringLiteral("chosen.svg"));
    // Reads the file anew on each call and gives an empty array when it cannot be opened, so it
    // can be polled while the export is replacing the file.
    const auto contents = [&target] {
        QFile file(target);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    {
        // The inner scope closes the file before the export starts. The old content proves later
        // that an existing file was replaced.
        QFile file(target);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("old");
    }
    const auto temporaries = [] {
        return QDir::temp().entryList(
            { QStringLiteral("wendroft-drawio-*-chosen.svg") }, QDir::Files | QDir::Hidden);
    };

    editor = DrawioEditor::present(window.get(), drawing(QString()), {});
    ASSERT_TRUE(editor);
    std::vector<QString> suggested;
    // Captured by reference below, so the test can change the reply between downloads. No value
    // means that the choice of a file was cancelled.
    std::optional<QString> answer = target;
    editor->chooseExportPath = [&](const QString& name) {
        suggested.push_back(name);
        return answer;
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return editor->isLoaded(); }, kPatience));
    // Offers the text as a download by clicking a link to a blob. The text lands between single
    // quotes in the script, so it must not contain any itself.
    const auto download = [this](const char* text) {
        evaluate(QStringLiteral("{ const a = document.createElement('a');"
                                "a.href = URL.createObjectURL(new Blob(['%1']));"
                                "a.download = 'diagram.svg'; document.body.appendChild(a);"
                                "a.click(); } 0")
                     .arg(QLatin1String(text)));
    };

    download("exported");
    ASSERT_TRUE(QTest::qWaitFor([&] { return contents() == QByteArray("exported"); }, kPatience));
    EXPECT_EQ(suggested, std::vector { QStringLiteral("diagram.svg") });
    EXPECT_EQ(temporaries(), QStringList());

    answer = std::nullopt;
    download("refused");
    // A cancelled export leaves no file to wait for, so the second question for a path is the sign
    // that it got this far. The target must keep the first export.
    ASSERT_TRUE(QTest::qWaitFor([&] { return suggested.size() == 2u; }, kPatience));
    EXPECT_EQ(contents(), QByteArray("exported"));
    EXPECT_EQ(temporaries(), QStringList());
}

// A question of the page is a child of the drawing sheet: when the window goes while it is up
// (as at quit), the question goes with it, once, and the page's wait ends as cancelled.
TEST_F(DrawioEditorWebTest, AQuestionOfThePageGoesWithItsWindow)
{
    // A window of the test's own, so it can be destroyed in mid-question while the fixture's
    // window stays for the teardown.
    auto host = std::make_unique<QWidget>();
    host->resize(1200, 900);
    host->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(host.get()));
    editor = DrawioEditor::present(host.get(), drawing(QString()), {});
    ASSERT_TRUE(editor);
    ASSERT_TRUE(QTest::qWaitFor([&] { return editor->isLoaded(); }, kPatience));

    // The page waits inside the question; only a timer runs meanwhile.
    bool asked = false;
    QTimer watcher;
    QObject::connect(&watcher, &QTimer::timeout, [&] {
        // The editor and its sheet are looked up afresh on each tick, as either may be gone by
        // then.
        const DrawioSheet* sheet = editor ? editor->sheet() : nullptr;
        const auto* box = sheet ? sheet->findChild<QMessageBox*>() : nullptr;
        if (box && box->isVisible()) {
            asked = true;
            // Stopped before the window is destroyed, so that no further tick comes while the
            // sheet and its question are being taken down.
            watcher.stop();
            host.reset();
        }
    });
    watcher.start(20);
    // confirm() holds up the script that calls it, so it is put off with a timer and the script
    // itself ends at once. The box then appears while the test is in its own wait.
    editor->webView()->page()->runJavaScript(
        QStringLiteral("setTimeout(() => { window.answer = confirm('Keep it?'); }, 0); 0"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return asked; }, kPatience));
    EXPECT_FALSE(host);
    // Holds whether the editor object is already deleted or merely has lost its sheet.
    EXPECT_FALSE(editor && editor->sheet());
}

} // namespace
} // namespace wendroft
