#pragma once

#include <QByteArray>

namespace wendroft::testing {

// The two large contents the save process alternates between: lines of one letter, 64 bytes each.
inline QByteArray alternatingContents(char letter, int kibibytes)
{
    const QByteArray line = QByteArray(63, letter) + '\n';
    return line.repeated(kibibytes * 16);
}

} // namespace wendroft::testing
