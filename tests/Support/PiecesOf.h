#pragma once

#include "Support/TextPieces.h"

#include <QStringList>

namespace wendroft::test {

// The pieces as given, empty ones included, read without joining them.
inline TextPieces piecesOf(const QStringList& pieces)
{
    qsizetype size = 0;
    for (const QString& piece : pieces)
        size += piece.size();
    return TextPieces(size, [pieces](const TextPieces::Take& take) {
        for (const QString& piece : pieces) {
            if (!take(piece))
                return false;
        }
        return true;
    });
}

} // namespace wendroft::test
