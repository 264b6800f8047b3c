/*
 * Picks an Enchant dictionary for each paragraph and checks, suggests or learns words with it.
 * Callers pass the paragraph and its document, and dictionaryFor turns them into a dictionary: the
 * one identified from the text, else the document's dominant language, else the default.
 * Dictionaries opened on the way and the choices made per paragraph are cached in mutable members,
 * so const calls change state too. misspelledRanges notes languages in the document before it
 * checks a word, and later calls for short paragraphs build on those notes.
 */
#include "Platform/Spelling/SpellChecker.h"

#include "Platform/Spelling/LanguageIdentifier.h"
#include "Platform/Spelling/SpellDocument.h"

#include <QLocale>
#include <QTextBoundaryFinder>

#include <enchant.h>

namespace wendroft {

QString toString(SpellCheckerError error)
{
    switch (error) {
    case SpellCheckerError::NoDictionary:
        return QStringLiteral("no dictionary is installed for this language");
    }
    return {};
}

// Owns the broker that every dictionary comes from. Defined here, it keeps Enchant's header out of
// the class's own, which is also why dictionaries travel as void*.
struct SpellChecker::Enchant
{
    EnchantBroker* broker = enchant_broker_init();
    ~Enchant() { enchant_broker_free(broker); }
};

namespace {

EnchantDict* dict(void* dictionary)
{
    return static_cast<EnchantDict*>(dictionary);
}

// Paragraphs remembered with their dictionary; identifying one costs far more than a lookup.
constexpr qsizetype kRememberedParagraphs = 4096;

bool isParagraphBreak(QChar c)
{
    return c == u'\n' || c == QChar::ParagraphSeparator;
}

// isLetter sees one UTF-16 unit, so a letter stored as a surrogate pair would fail it; a high
// surrogate therefore counts as a letter.
bool hasLetter(QStringView segment)
{
    for (const QChar c : segment) {
        if (c.isLetter() || c.isHighSurrogate())
            return true;
    }
    return false;
}

} // namespace

SpellChecker::SpellChecker()
    : m_enchant(new Enchant)
{
    const QString system = QLocale::system().name();
    const QStringList installed = availableLanguages();
    // The fallback is the first tag in sorted order, or empty when nothing is installed. A system
    // name of "de_DE" is tried whole, then as "de".
    QString choice = installed.value(0);
    for (const QString& candidate : { system, system.section(QLatin1Char('_'), 0, 0) }) {
        if (installed.contains(candidate)) {
            choice = candidate;
            break;
        }
    }
    if (!choice.isEmpty())
        (void)setLanguage(choice);
}

SpellChecker::~SpellChecker()
{
    // Dictionaries go back to the broker before it is freed. An entry can be null, since
    // dictionaryOfLanguage also records a failed opening.
    for (void* other : std::as_const(m_dictionaries)) {
        if (other)
            enchant_broker_free_dict(m_enchant->broker, dict(other));
    }
    if (m_dictionary)
        enchant_broker_free_dict(m_enchant->broker, dict(m_dictionary));
    delete m_enchant;
}

SpellChecker& SpellChecker::shared()
{
    static SpellChecker checker;
    return checker;
}

QStringList SpellChecker::availableLanguages() const
{
    QStringList tags;
    enchant_broker_list_dicts(
        m_enchant->broker,
        [](const char* tag, const char*, const char*, const char*, void* data) {
            auto* list = static_cast<QStringList*>(data);
            const QString name = QString::fromUtf8(tag);
            if (!list->contains(name))
                list->append(name);
        },
        &tags);
    // Sorting makes the constructor's fallback and the choice among a language's countries
    // independent of the order Enchant lists them in.
    tags.sort();
    return tags;
}

std::expected<void, SpellCheckerError> SpellChecker::setLanguage(const QString& language)
{
    const QByteArray tag = language.toUtf8();
    EnchantDict* next = enchant_broker_dict_exists(m_enchant->broker, tag.constData())
        ? enchant_broker_request_dict(m_enchant->broker, tag.constData())
        : nullptr;
    // Returning before anything is released leaves the previous dictionary and language in use
    // after a failure.
    if (!next)
        return std::unexpected(SpellCheckerError::NoDictionary);
    if (m_dictionary)
        enchant_broker_free_dict(m_enchant->broker, dict(m_dictionary));
    m_dictionary = next;
    m_language = language;
    // Remembered choices may point to the dictionary just freed, and which one suits a language
    // depends on the default.
    m_paragraphs.clear();
    return {};
}

void SpellChecker::setIdentifiesLanguage(bool on)
{
    if (on == bool(m_identifier))
        return;
    m_identifier = on ? std::make_unique<LanguageIdentifier>() : nullptr;
    m_paragraphs.clear();
}

QString SpellChecker::languageOf(QStringView paragraph, const SpellDocument* document) const
{
    return tagOf(dictionaryFor(paragraph, document));
}

// The default is compared first because its tag lives in m_language. Without any dictionary, null
// equals null and the tag is empty.
QString SpellChecker::tagOf(void* dictionary) const
{
    if (dictionary == m_dictionary)
        return m_language;
    return m_dictionaries.key(dictionary);
}

void* SpellChecker::identifiedDictionary(QStringView paragraph) const
{
    if (!m_identifier || !m_dictionary || paragraph.isEmpty())
        return nullptr;
    const size_t key = qHash(paragraph);
    // A found null is an answer too: the paragraph was identified before without yielding a
    // dictionary, and is not put through the models again.
    if (const auto known = m_paragraphs.constFind(key); known != m_paragraphs.cend())
        return *known;
    void* chosen = nullptr;
    // The first candidate with a dictionary wins, not just the likeliest: for "sco" then "en" with
    // only en_US installed, en_US is chosen.
    for (const QString& language : m_identifier->identify(paragraph)) {
        if (void* found = dictionaryOfLanguage(language)) {
            chosen = found;
            break;
        }
    }
    // The 4097th distinct paragraph empties the whole cache, which bounds its memory; the dropped
    // ones are identified again when next met.
    if (m_paragraphs.size() >= kRememberedParagraphs)
        m_paragraphs.clear();
    m_paragraphs.insert(key, chosen);
    return chosen;
}

// A paragraph too short to tell takes the language most of its document is in.
void* SpellChecker::dictionaryFor(QStringView paragraph, const SpellDocument* document) const
{
    if (void* identified = identifiedDictionary(paragraph))
        return identified;
    // A paragraph long enough to tell but of no clear or installed language keeps the default.
    if (LanguageIdentifier::isLongEnough(paragraph))
        return m_dictionary;
    const QString dominant = document && m_identifier ? document->dominantLanguage() : QString();
    if (dominant.isEmpty() || dominant == m_language)
        return m_dictionary;
    // Only dictionaries already open are considered. The document's languages are tags from tagOf,
    // such as "fr_FR", so they match these keys directly.
    if (void* open = m_dictionaries.value(dominant))
        return open;
    return m_dictionary;
}

// The installed dictionary of a language: the default when it is of that language, else the
// language's own ("ko"), else its main country's ("de_DE"), else any of its countries ("pt_BR").
void* SpellChecker::dictionaryOfLanguage(const QString& language) const
{
    const QString base = language.section(u'-', 0, 0);
    // The underscore keeps "fr" from matching a tag such as "frr_DE".
    if (m_language == base || m_language.startsWith(base + u'_'))
        return m_dictionary;
    const QStringList installed = availableLanguages();
    QString tag;
    for (const QString& candidate : { base, base + u'_' + base.toUpper() }) {
        if (installed.contains(candidate)) {
            tag = candidate;
            break;
        }
    }
    // Reached with "en" when neither "en" nor "en_EN" is installed: of en_AU, en_GB and en_US, the
    // first in sorted order is taken.
    for (auto it = installed.cbegin(); tag.isEmpty() && it != installed.cend(); ++it) {
        if (it->startsWith(base + u'_'))
            tag = *it;
    }
    if (tag.isEmpty())
        return nullptr;
    if (const auto open = m_dictionaries.constFind(tag); open != m_dictionaries.cend())
        return *open;
    const QByteArray utf8 = tag.toUtf8();
    void* opened = enchant_broker_request_dict(m_enchant->broker, utf8.constData());
    // A null result is stored as well, so a dictionary that fails to open is not requested again
    // for each paragraph.
    m_dictionaries.insert(tag, opened);
    return opened;
}

bool SpellChecker::isCorrect(
    const QString& word, const SpellDocument* document, QStringView paragraph) const
{
    return isCorrectIn(dictionaryFor(paragraph, document), word, document);
}

bool SpellChecker::isCorrectIn(
    void* dictionary, const QString& word, const SpellDocument* document) const
{
    if (!dictionary || word.isEmpty() || (document && document->isIgnored(word)))
        return true;
    const QByteArray utf8 = word.toUtf8();
    // Enchant returns 0 for a word it accepts. The length is in UTF-8 bytes, not characters.
    return enchant_dict_check(dict(dictionary), utf8.constData(), utf8.size()) == 0;
}

QStringList SpellChecker::guesses(
    const QString& word, QStringView paragraph, const SpellDocument* document) const
{
    void* dictionary = dictionaryFor(paragraph, document);
    if (!dictionary || word.isEmpty())
        return {};
    const QByteArray utf8 = word.toUtf8();
    size_t count = 0;
    char** list = enchant_dict_suggest(dict(dictionary), utf8.constData(), utf8.size(), &count);
    QStringList result;
    for (size_t i = 0; i < count; ++i)
        result << QString::fromUtf8(list[i]);
    // The strings are copied into result before the list is released, through the same dictionary
    // that made it.
    if (list)
        enchant_dict_free_string_list(dict(dictionary), list);
    return result;
}

void SpellChecker::learn(const QString& word, QStringView paragraph, const SpellDocument* document)
{
    // The word is added to the dictionary that checks this paragraph, so pass the same paragraph
    // and document as for the check.
    void* dictionary = dictionaryFor(paragraph, document);
    if (!dictionary || word.isEmpty())
        return;
    const QByteArray utf8 = word.toUtf8();
    enchant_dict_add(dict(dictionary), utf8.constData(), utf8.size());
}

std::vector<TextRange> SpellChecker::misspelledRanges(
    const QString& text, TextRange range, SpellDocument* document) const
{
    std::vector<TextRange> result;
    range = range.clamped(int(text.size()));
    if (!m_dictionary || range.isEmpty())
        return result;
    const QStringView whole(text);
    // The whole paragraphs the range touches.
    std::vector<std::pair<int, int>> paragraphs;
    int paragraphStart = range.location;
    // Backs up to the paragraph's start, so that the language is judged from the whole paragraph
    // even when range covers a few words of it.
    while (paragraphStart > 0 && !isParagraphBreak(whole[paragraphStart - 1]))
        --paragraphStart;
    while (paragraphStart < range.end()) {
        int paragraphEnd = paragraphStart;
        while (paragraphEnd < whole.size() && !isParagraphBreak(whole[paragraphEnd]))
            ++paragraphEnd;
        paragraphs.emplace_back(paragraphStart, paragraphEnd);
        // Steps over the break, which belongs to no paragraph. In "ab\ncd\nef", a range from 4 to
        // 7 gives (3, 5) and (6, 8).
        paragraphStart = paragraphEnd + 1;
    }
    // The long paragraphs' languages first: the short ones before them follow the document's.
    if (document) {
        for (const auto& [start, end] : paragraphs) {
            const QStringView paragraph = whole.mid(start, end - start);
            if (void* identified = identifiedDictionary(paragraph))
                document->noteLanguage(qHash(paragraph), tagOf(identified), end - start);
        }
    }
    for (const auto& [start, end] : paragraphs) {
        void* dictionary = dictionaryFor(whole.mid(start, end - start), document);
        // Only the part inside range is checked. If range starts on the break ending a paragraph,
        // from equals end and the part is empty.
        const int from = std::max(start, range.location);
        const QStringView part = whole.mid(from, std::min(end, range.end()) - from);
        QTextBoundaryFinder words(QTextBoundaryFinder::Word, part.data(), int(part.size()));
        int wordStart = 0;
        while (words.toNextBoundary() != -1) {
            const int wordEnd = int(words.position());
            const QStringView segment = part.mid(wordStart, wordEnd - wordStart);
            // Uses the dictionary chosen once for the paragraph instead of choosing again per
            // word. Boundaries count from the part's start, so with from 6, a segment from 4 to 9
            // is reported at 10 with length 5.
            if (hasLetter(segment) && !isCorrectIn(dictionary, segment.toString(), document))
                result.push_back({ from + wordStart, wordEnd - wordStart });
            wordStart = wordEnd;
        }
    }
    return result;
}

} // namespace wendroft
