// Any bytes, read as UTF-8, must import without a crash, give their text back from the gaps,
// sources and trailer of the blocks, and come back unchanged from an untouched export.
#include "BlockModel/AttributeKeys.h"
#include "BlockModel/BlockOrigin.h"
#include "BlockModel/ParagraphEntry.h"
#include "Markdown/MarkdownExporter.h"
#include "Markdown/MarkdownImporter.h"

#include <cstdint>
#include <cstdlib>
#include <unordered_set>

using namespace wendroft;

namespace {

QString fromOrigins(const MarkdownImporter::Result& result)
{
    QString rebuilt;
    const BlockOrigin* last = nullptr;
    for (const ParagraphEntry& entry : paragraphEntries(result.content)) {
        const std::optional<AttributeValue> value
            = result.content.attribute(kOriginAttribute, entry.range.location);
        const auto origin = value ? value->as<BlockOrigin>() : nullptr;
        if (!origin)
            std::abort();
        if (origin.get() == last)
            continue;
        last = origin.get();
        rebuilt += origin->gapBefore() + origin->source();
    }
    return rebuilt + result.meta.trailer;
}

QString untouchedExport(const MarkdownImporter::Result& result)
{
    const MarkdownExporter exporter;
    const Baseline baseline = exporter.captureBaseline(result.content);
    return exporter.exportMarkdown(
        result.content, result.meta, baseline, std::unordered_set<const BlockOrigin*>());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    const MarkdownImporter::Result result = MarkdownImporter().importDocument(text);
    if (fromOrigins(result) != text || untouchedExport(result) != text)
        std::abort();
    return 0;
}
