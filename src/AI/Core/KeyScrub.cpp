#include "AI/Core/KeyScrub.h"

#include <QSet>

#include <algorithm>
#include <vector>

namespace wendroft::KeyScrub {

QString scrubbed(QStringView text, QStringView key)
{
    if (key.isEmpty())
        return text.toString();
    // A run of the key in the text is a chain of overlapping pieces of the key of the shortest
    // length, so marking where those pieces occur marks every run.
    const qsizetype length = std::min(kShortestRun, key.size());
    QSet<QStringView> pieces;
    for (qsizetype start = 0; start + length <= key.size(); ++start)
        pieces.insert(key.sliced(start, length));
    std::vector<bool> covered(size_t(text.size()), false);
    for (qsizetype start = 0; start + length <= text.size(); ++start) {
        if (pieces.contains(text.sliced(start, length)))
            std::fill_n(covered.begin() + start, length, true);
    }

    QString result;
    result.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (!covered[size_t(i)])
            result += text[i];
        else if (i == 0 || !covered[size_t(i - 1)])
            result += QChar(0x2026);
    }
    return result;
}

} // namespace wendroft::KeyScrub
