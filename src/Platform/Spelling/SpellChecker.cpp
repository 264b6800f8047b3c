#include "Platform/Spelling/SpellChecker.h"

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
    tags.sort();
    return tags;
}

std::expected<void, SpellCheckerError> SpellChecker::setLanguage(const QString& language)
{
    const QByteArray tag = language.toUtf8();
    EnchantDict* next = enchant_broker_dict_exists(m_enchant->broker, tag.constData())
        ? enchant_broker_request_dict(m_enchant->broker, tag.constData())
        : nullptr;
    if (!next)
        return std::unexpected(SpellCheckerError::NoDictionary);
    if (m_dictionary)
        enchant_broker_free_dict(m_enchant->broker, dict(m_dictionary));
    m_dictionary = next;
    m_language = language;
    return {};
}

bool SpellChecker::isCorrect(const QString& word, const SpellDocument* document) const
{
    if (!m_dictionary || word.isEmpty() || (document && document->isIgnored(word)))
        return true;
    const QByteArray utf8 = word.toUtf8();
    return enchant_dict_check(dict(m_dictionary), utf8.constData(), utf8.size()) == 0;
}

QStringList SpellChecker::guesses(const QString& word) const
{
    if (!m_dictionary || word.isEmpty())
        return {};
    const QByteArray utf8 = word.toUtf8();
    size_t count = 0;
    char** list = enchant_dict_suggest(dict(m_dictionary), utf8.constData(), utf8.size(), &count);
    QStringList result;
    for (size_t i = 0; i < count; ++i)
        result << QString::fromUtf8(list[i]);
    if (list)
        enchant_dict_free_string_list(dict(m_dictionary), list);
    return result;
}

void SpellChecker::learn(const QString& word)
{
    if (!m_dictionary || word.isEmpty())
        return;
    const QByteArray utf8 = word.toUtf8();
    enchant_dict_add(dict(m_dictionary), utf8.constData(), utf8.size());
}

std::vector<TextRange> SpellChecker::misspelledRanges(
    const QString& text, TextRange range, const SpellDocument* document) const
{
    std::vector<TextRange> result;
    range = range.clamped(int(text.size()));
    if (!m_dictionary || range.isEmpty())
        return result;
    const QStringView part = QStringView(text).mid(range.location, range.length);
    QTextBoundaryFinder words(QTextBoundaryFinder::Word, part.data(), int(part.size()));
    int start = 0;
    while (words.toNextBoundary() != -1) {
        const int end = int(words.position());
        const QStringView segment = part.mid(start, end - start);
        if (hasLetter(segment) && !isCorrect(segment.toString(), document))
            result.push_back({ range.location + start, end - start });
        start = end;
    }
    return result;
}

} // namespace wendroft
