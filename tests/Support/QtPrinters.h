#pragma once

#include <QSet>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <ostream>

// Readable failure messages for Qt's text types (found by argument-dependent lookup, so they live
// in Qt's namespace, the global one).
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << ::testing::PrintToString(text.toStdString());
}

inline void PrintTo(const QStringList& list, std::ostream* out)
{
    *out << '[';
    for (qsizetype i = 0; i < list.size(); ++i)
        *out << (i ? ", " : "") << ::testing::PrintToString(list[i].toStdString());
    *out << ']';
}

// Sorted, so that two equal sets print alike.
inline void PrintTo(const QSet<QString>& set, std::ostream* out)
{
    QStringList list(set.cbegin(), set.cend());
    list.sort();
    PrintTo(list, out);
}
