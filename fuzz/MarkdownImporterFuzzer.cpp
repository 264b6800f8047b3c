// Any bytes, read as UTF-8, must import without a crash and give their text back from the gaps,
// sources and trailer of the blocks.
#include "Editor/Model/AttributeKeys.h"
#include "Editor/Model/BlockOrigin.h"
#include "Editor/Model/ParagraphEntry.h"
#include "Markdown/MarkdownImporter.h"

#include <cstdint>
#include <cstdlib>

using namespace wendroft;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    const MarkdownImporter::Result result = MarkdownImporter().importDocument(text);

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
    rebuilt += result.meta.trailer;
    if (rebuilt != text)
        std::abort();
    return 0;
}
