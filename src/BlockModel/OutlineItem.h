#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace wendroft {

// One heading of a document, for the outline panel, heading links and the title of an untitled
// tab. Lists of them are in document order, so locations ascend.
struct OutlineItem
{
    int level = 1; // 1 for a top-level heading
    QString title;
    int location = 0; // UTF-16 offset of the heading's start in its text

    static QStringList titles(const QList<OutlineItem>& items)
    {
        QStringList result;
        result.reserve(items.size());
        for (const OutlineItem& item : items)
            result.append(item.title);
        return result;
    }

    friend bool operator==(const OutlineItem&, const OutlineItem&) = default;
};

} // namespace wendroft
