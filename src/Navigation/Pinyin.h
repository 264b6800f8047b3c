#pragma once

#include <QString>

namespace wendroft {

// Search keys for names written in Chinese characters: each Han character becomes its pinyin
// without tones, every other character below U+2E80 stays as it is, lowercased. Each character's
// pinyin is worked out once per process. Safe from any thread.
namespace Pinyin {

struct Keys
{
    QString full; // 中文笔记 → zhongwenbiji
    QString initials; // 中文笔记 → zwbj

    friend bool operator==(const Keys&, const Keys&) = default;
};

Keys keys(const QString& name);

} // namespace Pinyin
} // namespace wendroft
