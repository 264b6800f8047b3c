/*
 * Times WorkspaceIndex on a large generated tree: one benchmark scans it and compares that with a
 * plain recursive listing, the other runs short queries over entries scanned once. Both get the
 * tree from workspace() before their timing loops, so the cost of building it stays out of the
 * results. The counters come from separate clock readings, because an iteration of the scan
 * benchmark also contains the listing.
 */
#include "Navigation/WorkspaceIndex.h"

#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>

#include <dirent.h>

namespace {

using wendroft::WorkCancellation;
using wendroft::WorkspaceIndex;

constexpr int kFiles = 100'000;
constexpr int kPerFolder = 500;

// A workspace of 100,000 documents in 200 folders, with Chinese names among them, made once.
const QString& workspace()
{
    // Declared before root, whose initializer uses its path. Being static, it keeps the tree until
    // the program exits, when its destructor removes it.
    static QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/wendroft-index-bench-XXXXXX"));
    static const QString root = [] {
        const QStringList words
            = { "notes", "plan", "readme", "journal", "中文笔记", "设计", "meeting", "draft" };
        for (int i = 0; i < kFiles; ++i) {
            const QString folder = dir.path() + QStringLiteral("/area-%1").arg(i / kPerFolder);
            // True for i = 0, 500, 1000 and so on, so a folder exists before its first file is
            // opened.
            if (i % kPerFolder == 0)
                QDir().mkpath(folder);
            // The number keeps names unique while the words repeat: i = 500 gives 500 % 8 = 4,
            // hence "area-1/中文笔记 500.md".
            QFile file(folder + QStringLiteral("/%1 %2.md").arg(words[i % words.size()]).arg(i));
            file.open(QIODevice::WriteOnly);
        }
        return dir.path();
    }();
    return root;
}

double milliseconds(std::chrono::steady_clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

// The baseline: listing the same tree with nothing but readdir.
int walk(const QByteArray& folder)
{
    DIR* stream = opendir(folder.constData());
    if (stream == nullptr)
        return 0;
    int count = 0;
    while (const dirent* entry = readdir(stream)) {
        // Passes over "." and "..", which would otherwise make the recursion endless, and hidden
        // entries with them.
        if (entry->d_name[0] == '.')
            continue;
        if (entry->d_type == DT_DIR)
            count += walk(folder + '/' + entry->d_name);
        else
            ++count;
    }
    closedir(stream);
    return count;
}

// A scan of the 100,000 files, reported per 10,000 and against the bare listing.
void BM_WorkspaceIndexScan(benchmark::State& state)
{
    const QString& root = workspace();
    double scanMs = 0;
    double listMs = 0;
    for (auto _ : state) {
        WorkCancellation token;
        auto start = std::chrono::steady_clock::now();
        const auto entries = WorkspaceIndex::scan(root, token);
        scanMs += milliseconds(std::chrono::steady_clock::now() - start);
        benchmark::DoNotOptimize(entries.size());
        start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(walk(QFile::encodeName(root)));
        listMs += milliseconds(std::chrono::steady_clock::now() - start);
    }
    const double runs = static_cast<double>(state.iterations());
    // Three scans taking 900 ms together give 900 / 3 / 10 = 30 ms per 10,000 files.
    state.counters["index_ms_per_10k"] = scanMs / runs / (kFiles / 10'000.0);
    state.counters["ratio_to_listing"] = scanMs / listMs;
}
BENCHMARK(BM_WorkspaceIndexScan)->Iterations(3)->Unit(benchmark::kMillisecond);

// One quick-open query over 100,000 entries: it must answer within a frame (16 ms).
void BM_WorkspaceIndexQuery(benchmark::State& state)
{
    WorkCancellation token;
    const auto entries = WorkspaceIndex::scan(workspace(), token);
    const QString queries[] = { "mtg", "zwbj", "readme 9", "plan", "xyzzy" };
    double totalMs = 0;
    int asked = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        // The five queries take turns, so 50 iterations ask each one ten times.
        const auto found = WorkspaceIndex::match(queries[asked % 5], entries, 60, token);
        totalMs += milliseconds(std::chrono::steady_clock::now() - start);
        benchmark::DoNotOptimize(found.size());
        ++asked;
    }
    state.counters["query_ms"] = totalMs / asked;
    state.counters["entries"] = static_cast<double>(entries.size());
}
BENCHMARK(BM_WorkspaceIndexQuery)->Iterations(50)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
