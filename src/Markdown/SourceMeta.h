#pragma once

#include <QString>

namespace wendroft {

// What an import remembers beyond its blocks; the editor keeps it with the document and hands it
// to the exporter.
struct SourceMeta
{
    QString trailer; // the text after the last block's source; all of it when there is none
    int lastIndex = -1; // the last block's origin index, -1 when there is none
    friend bool operator==(const SourceMeta&, const SourceMeta&) = default;
};

} // namespace wendroft
