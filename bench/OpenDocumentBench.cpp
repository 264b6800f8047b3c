#include "Markdown/MarkdownImporter.h"
#include "Platform/Text/TextView.h"
#include "SampleDocument.h"
#include "Support/Dispatch.h"
#include "Workspace/DocumentTab.h"
#include "Workspace/EditorViewController.h"
#include "Workspace/TabLoader.h"
#include "Workspace/WorkspaceWindowController.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QFile>
#include <QMainWindow>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <optional>
#include <vector>

namespace {

using namespace wendroft;
using Clock = std::chrono::steady_clock;

// Notes the first paint of a view once the document is in its tab.
class PaintWatch : public QObject
{
public:
    explicit PaintWatch(const DocumentTab& tab)
        : m_tab(tab)
    { }
    bool painted = false;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && m_tab.file)
            painted = true;
        return QObject::eventFilter(watched, event);
    }

private:
    const DocumentTab& m_tab;
};

double median(std::vector<double> times)
{
    std::ranges::sort(times);
    return times[times.size() / 2];
}

// Opening from the Open command to the first painted screen (reading, decoding and importing on
// the loading queue, installing and painting on the main thread), as a ratio to the import alone.
// Both are medians of their runs: the first open's import runs in memory no one has touched yet
// and costs several times a later one (page faults), so the first runs are reported on their own
// (the first import alone follows the first open on the same thread).
void BM_OpenToFirstPaint(benchmark::State& state)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("large.md"));
    QFile file(path);
    const QByteArray bytes = bench::sampleDocument().toUtf8();
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
        state.SkipWithError("the document could not be written");
        return;
    }
    file.close();

    const QString markdown = QString::fromUtf8(bytes);
    std::vector<double> imports;
    std::vector<double> opens;
    for (auto _ : state) {
        state.PauseTiming();
        WorkspaceWindowController window;
        window.window()->resize(1100, 760);
        window.window()->show();
        QApplication::processEvents();
        DocumentTab& tab = window.current();
        PaintWatch watch(tab);
        tab.editorVC().editor().textView()->viewport()->installEventFilter(&watch);
        state.ResumeTiming();

        const auto start = Clock::now();
        window.openFile(path);
        // Sleeps until the next event: the overload with a time limit drops WaitForMoreEvents and
        // would spin, taking a core from the loading thread it waits for.
        while (!watch.painted)
            QApplication::processEvents(QEventLoop::WaitForMoreEvents);
        opens.push_back(std::chrono::duration<double>(Clock::now() - start).count());

        state.PauseTiming();
        tab.editorVC().editor().documentMarkdown().baseline();
        // The import alone on the loading queue, after each open: the thread and heap the open's
        // own import ran on, warmed alike, and a machine that speeds up or slows down during the
        // run moves both. Its text is dropped outside the timing, as the open keeps its own.
        TabLoader::queue().sync([&] {
            std::optional<MarkdownImporter::Result> imported;
            const auto start = Clock::now();
            imported = MarkdownImporter(QUrl::fromLocalFile(path)).importDocument(markdown);
            imports.push_back(std::chrono::duration<double>(Clock::now() - start).count());
        });
        state.ResumeTiming();
    }
    state.counters["import_ms"] = median(imports) * 1000;
    state.counters["first_paint_to_import"] = median(opens) / median(imports);
    state.counters["first_open_ms"] = opens.front() * 1000;
    state.counters["first_import_ms"] = imports.front() * 1000;
}

} // namespace

BENCHMARK(BM_OpenToFirstPaint)->Unit(benchmark::kMillisecond)->Iterations(5);

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Settings of a run of its own, never the user's.
    QTemporaryDir home;
    qputenv("XDG_CONFIG_HOME", home.filePath(QStringLiteral("config")).toUtf8());
    qputenv("XDG_DATA_HOME", home.filePath(QStringLiteral("data")).toUtf8());
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
