#include "Platform/Spelling/LanguageIdentifier.h"

#include <QByteArray>
#include <QFileInfo>

#include <libexttextcat/textcat.h>

namespace wendroft {

namespace {

// Where distributions install the models and their index.
const char* const kModelFolders[]
    = { "/usr/share/libexttextcat/", "/usr/local/share/libexttextcat/" };
constexpr const char* kIndex = "fpdb.conf";

// Fewer letters than this say too little about a language: a heading, a name, a list item of a
// few words; the models mistake short English for German or Dutch.
constexpr int kShortestIdentified = 40;
// A few hundred characters settle the language; more only costs time.
constexpr int kLongestRead = 600;
constexpr int kMostCandidates = 3;

int letterCount(QStringView text)
{
    int letters = 0;
    for (const QChar c : text)
        letters += c.isLetter() ? 1 : 0;
    return letters;
}

} // namespace

LanguageIdentifier::LanguageIdentifier()
{
    for (const char* folder : kModelFolders) {
        const QByteArray index = QByteArray(folder) + kIndex;
        if (!QFileInfo::exists(QString::fromLocal8Bit(index)))
            continue;
        m_handle = special_textcat_Init(index.constData(), folder);
        if (m_handle)
            break;
    }
}

LanguageIdentifier::~LanguageIdentifier()
{
    if (m_handle)
        textcat_Done(m_handle);
}

bool LanguageIdentifier::isLongEnough(QStringView text)
{
    return letterCount(text.left(kLongestRead)) >= kShortestIdentified;
}

QStringList LanguageIdentifier::identify(QStringView text) const
{
    if (!m_handle)
        return {};
    text = text.left(kLongestRead);
    if (!isLongEnough(text))
        return {};
    const QByteArray utf8 = text.toUtf8();
    const char* answer = textcat_Classify(m_handle, utf8.constData(), size_t(utf8.size()));
    // "[fr--utf8]", or the closest few best first ("[sco--utf8][en--utf8]"); a long list means
    // the models could not tell the languages apart, "SHORT" or "UNKNOWN" that there is no answer.
    const QByteArray result = answer ? QByteArray(answer) : QByteArray();
    if (!result.startsWith('[') || result.count('[') > kMostCandidates)
        return {};
    QStringList languages;
    for (const QByteArray& bracketed : result.split(']')) {
        // Tags are language-country-encoding; the models of Chinese carry the script in the
        // country.
        const QList<QByteArray> parts = bracketed.mid(1).split('-');
        const QString language = QString::fromLatin1(parts.value(0));
        if (language == u"zh")
            languages << (parts.value(1) == "TW" ? QStringLiteral("zh-Hant")
                                                 : QStringLiteral("zh-Hans"));
        else if (!language.isEmpty())
            languages << language;
    }
    return languages;
}

} // namespace wendroft
