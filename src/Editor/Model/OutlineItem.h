#pragma once

#include <QString>

namespace wendroft {

// One heading of a document, for the outline panel, heading links and the title of an untitled
// tab. Lists of them are in document order, so locations ascend.
struct OutlineItem
{
    int level = 1; // 1 for a top-level heading
    QString title;
    int location = 0; // UTF-16 offset of the heading's start in its text

    friend bool operator==(const OutlineItem&, const OutlineItem&) = default;
};

} // namespace wendroft
