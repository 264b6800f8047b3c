#pragma once

#include <QStringList>

namespace wendroft {

// A line diff of an edit as a tool card shows it: rows start with "+", "-" or a blank.
struct DiffPreview
{
    int added = 0;
    int removed = 0;
    QStringList lines;
    bool isTruncated = false; // the rows stop before the end of the change

    friend bool operator==(const DiffPreview&, const DiffPreview&) = default;
};

} // namespace wendroft
