/*
 * Builds two search strings for a name, one of whole syllables and one of first letters. keys()
 * walks the name by code point and sends those from kFirstCjk up to syllable(), which looks in a
 * cache shared by all threads before it runs the calling thread's own ICU transliterator.
 */
#include "Navigation/Pinyin.h"

#include <QHash>

#include <memory>
#include <mutex>

#include <unicode/translit.h>
#include <unicode/unistr.h>

namespace wendroft::Pinyin {

namespace {

constexpr char32_t kFirstCjk = 0x2E80; // the CJK radicals block

struct Syllable
{
    QString full;
    QString initial;
};

std::mutex cacheLock;
// Guarded by cacheLock.
QHash<char32_t, Syllable>& cache()
{
    static QHash<char32_t, Syllable> syllables;
    return syllables;
}

// Mandarin to Latin, then without diacritics, lower case. Transliterators are not safe to
// share between threads, so each thread makes its own.
QString transliterated(char32_t scalar)
{
    // Runs once per thread, on its first call. A failed creation is remembered as null, so that
    // thread gets empty strings from then on.
    thread_local const std::unique_ptr<icu::Transliterator> transliterator = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::Transliterator> made(icu::Transliterator::createInstance(
            "Han-Latin; NFD; [:Nonspacing Mark:] Remove; NFC; Lower", UTRANS_FORWARD, status));
        return U_SUCCESS(status) ? std::move(made) : nullptr;
    }();
    if (!transliterator)
        return {};
    icu::UnicodeString text(static_cast<UChar32>(scalar));
    transliterator->transliterate(text);
    return QString(reinterpret_cast<const QChar*>(text.getBuffer()), text.length());
}

Syllable syllable(char32_t scalar)
{
    {
        // The lock ends with this block: the mutex is not recursive and is taken again below, and
        // other threads need not wait for a transliteration. Two threads may both miss the same
        // character; the later insert then stores an equal value.
        const std::lock_guard lock(cacheLock);
        const auto cached = cache().constFind(scalar);
        if (cached != cache().cend())
            return *cached;
    }
    QString letters;
    for (const QChar c : transliterated(scalar)) {
        if ((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'))
            letters += c;
    }
    const QString own = QString::fromUcs4(&scalar, 1);
    // A character that yields no Latin letters stands for itself in both keys, so it can still be
    // found.
    Syllable result
        = letters.isEmpty() ? Syllable { own, own } : Syllable { letters, letters.left(1) };
    const std::lock_guard lock(cacheLock);
    cache().insert(scalar, result);
    return result;
}

} // namespace

Keys keys(const QString& name)
{
    Keys result;
    // Code points, not UTF-16 units: a Han character outside the basic plane is a surrogate pair
    // and would otherwise be looked up as two halves.
    for (const char32_t scalar : name.toUcs4()) {
        if (scalar < kFirstCjk) {
            const QString lowered = QString::fromUcs4(&scalar, 1).toLower();
            result.full += lowered;
            result.initials += lowered;
            continue;
        }
        // For "A中" the full key becomes "azhong" and the initials "az".
        const Syllable s = syllable(scalar);
        result.full += s.full;
        result.initials += s.initial;
    }
    return result;
}

} // namespace wendroft::Pinyin
