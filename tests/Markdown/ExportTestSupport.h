#pragma once

#include "BlockModel/AttributeKeys.h"
#include "BlockModel/BlockOrigin.h"
#include "Markdown/MarkdownExporter.h"
#include "Markdown/MarkdownImporter.h"

#include <QDirIterator>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

#include <unordered_set>
#include <zlib.h>

namespace wendroft::test {

inline QString exportDataPath(const QString& relative)
{
    return qEnvironmentVariable("WENDROFT_TEST_DATA") + QStringLiteral("/Markdown/") + relative;
}

inline QByteArray readFileBytes(const QString& path)
{
    if (path.endsWith(QStringLiteral(".gz"))) {
        QByteArray out;
        gzFile file = gzopen(path.toLocal8Bit().constData(), "rb");
        if (!file)
            return out;
        char buffer[65536];
        int n = 0;
        while ((n = gzread(file, buffer, sizeof buffer)) > 0)
            out.append(buffer, n);
        gzclose(file);
        return out;
    }
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

struct Example
{
    QString name; // "gfm-12" or "commonmark-12"
    QString markdown;
};

// The examples of the GFM reference text, from the tests' own copy of their inputs.
inline std::vector<Example> gfmExamples()
{
    std::vector<Example> examples;
    const QJsonArray array = QJsonDocument::fromJson(
        readFileBytes(exportDataPath(QStringLiteral("gfm-examples.json"))))
                                 .array();
    for (const QJsonValue& value : array) {
        const QJsonObject object = value.toObject();
        examples.push_back({ QStringLiteral("gfm-%1").arg(object.value(u"example").toInt()),
            object.value(u"markdown").toString() });
    }
    return examples;
}

inline std::vector<Example> commonMarkExamples()
{
    std::vector<Example> examples;
    const QJsonArray array = QJsonDocument::fromJson(
        readFileBytes(exportDataPath(QStringLiteral("commonmark-examples.json"))))
                                 .array();
    for (const QJsonValue& value : array) {
        const QJsonObject object = value.toObject();
        examples.push_back({ QStringLiteral("commonmark-%1").arg(object.value(u"example").toInt()),
            object.value(u"markdown").toString() });
    }
    return examples;
}

// Real-world Markdown: the documentation of the npm packages the build installs from
// web/package-lock.json, and the real-shaped files of the tests' own data (a CRLF README among
// them). The same files on every machine, whatever else it has installed.
inline QStringList realWorldMarkdownFiles()
{
    const QStringList patterns { QStringLiteral("*.md"), QStringLiteral("*.md.gz"),
        QStringLiteral("*.markdown"), QStringLiteral("*.markdown.gz") };
    const QString data = qEnvironmentVariable("WENDROFT_TEST_DATA");
    QStringList files;
    for (const QString& root : { data + QStringLiteral("/../../web/node_modules"),
             data + QStringLiteral("/AI/Core/outline") }) {
        QDirIterator it(root, patterns, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext())
            files.append(it.next());
    }
    return files;
}

// Every origin of a text, for marking every block changed.
inline std::unordered_set<const BlockOrigin*> allOrigins(const AttributedString& text)
{
    std::unordered_set<const BlockOrigin*> origins;
    text.enumerateAttribute(kOriginAttribute, { 0, text.length() },
        [&](const std::optional<AttributeValue>& value, TextRange, bool&) {
            if (value)
                origins.insert(value->as<BlockOrigin>().get());
        });
    origins.erase(nullptr);
    return origins;
}

// Import, baseline, export of an untouched document.
inline QString untouchedRoundTrip(const QString& markdown)
{
    const MarkdownImporter::Result imported = MarkdownImporter().importDocument(markdown);
    const MarkdownExporter exporter;
    const Baseline baseline = exporter.captureBaseline(imported.content);
    return exporter.exportMarkdown(
        imported.content, imported.meta, baseline, std::unordered_set<const BlockOrigin*>());
}

// Every block in the exporter's own form: no baseline, every origin changed.
inline QString ownFormRoundTrip(const QString& markdown)
{
    const MarkdownImporter::Result imported = MarkdownImporter().importDocument(markdown);
    return MarkdownExporter().exportMarkdown(
        imported.content, imported.meta, Baseline(), allOrigins(imported.content));
}

} // namespace wendroft::test
