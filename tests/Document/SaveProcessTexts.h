#pragma once

#include <QByteArray>
#include <QString>

namespace wendroft::testing {

// The two large contents the save process alternates between: lines of one letter, 64 bytes each.
inline QByteArray alternatingContents(char letter, int kibibytes)
{
    const QByteArray line = QByteArray(63, letter) + '\n';
    return line.repeated(kibibytes * 16);
}

// The word the draft process types before the text at its store number `count`.
inline QString typedWord(int count)
{
    return QStringLiteral("w%1 ").arg(count);
}

} // namespace wendroft::testing
