// md-roundtrip [--all-changed] FILE: imports a Markdown file, takes the baseline and writes the
// export to standard output. --all-changed writes every block in the exporter's own form, as
// after an edit of each: no baseline is taken and every block counts as changed.

#include "BlockModel/BlockOrigin.h"
#include "Markdown/MarkdownExporter.h"
#include "Markdown/MarkdownImporter.h"

#include <QFile>
#include <QStringDecoder>

#include <cstdio>
#include <cstring>
#include <unordered_set>
#include <vector>

using namespace wendroft;

int main(int argc, char* argv[])
{
    bool allChanged = false;
    std::vector<const char*> paths;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--all-changed") == 0)
            allChanged = true;
        else
            paths.push_back(argv[i]);
    }
    if (paths.size() != 1) {
        std::fputs("usage: md-roundtrip [--all-changed] FILE\n", stderr);
        return 2;
    }
    const char* path = paths.front();
    QFile file(QString::fromLocal8Bit(path));
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "md-roundtrip: cannot read %s\n", path);
        return 1;
    }
    // Stateless: a sequence cut off at the end of the file counts as an error instead of
    // waiting for bytes that never come.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringConverter::Flag::Stateless);
    const QString markdown = decoder(file.readAll());
    if (decoder.hasError()) {
        std::fprintf(stderr, "md-roundtrip: %s is not UTF-8\n", path);
        return 1;
    }

    const MarkdownImporter::Result imported = MarkdownImporter().importDocument(markdown);
    const MarkdownExporter exporter;
    std::unordered_set<const BlockOrigin*> changed;
    Baseline baseline;
    if (allChanged) {
        changed = originsIn(imported.content);
    } else {
        baseline = exporter.captureBaseline(imported.content);
    }
    const QByteArray out
        = exporter.exportMarkdown(imported.content, imported.meta, baseline, changed).toUtf8();
    std::fwrite(out.constData(), 1, size_t(out.size()), stdout);
    return std::ferror(stdout) ? 1 : 0;
}
