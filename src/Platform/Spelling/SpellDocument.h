#pragma once

#include <QHash>
#include <QSet>
#include <QString>

#include <utility>

namespace wendroft {

// What spelling keeps for one document: the words a user chose to ignore, which count as correct
// there only, and the languages its paragraphs were identified in, by how much text each holds.
// Both are forgotten with the document.
class SpellDocument
{
public:
    void ignore(const QString& word) { m_ignored.insert(word); }
    bool isIgnored(const QString& word) const { return m_ignored.contains(word); }

    // A paragraph (by its hash) was identified as written in language.
    void noteLanguage(size_t paragraph, const QString& language, int length)
    {
        if (m_paragraphs.contains(paragraph))
            return;
        if (m_paragraphs.size() >= kRememberedParagraphs)
            forgetLanguages();
        m_paragraphs.insert(paragraph, { language, length });
        m_lengths[language] += length;
    }
    // The language most of the identified text is written in; empty before any.
    QString dominantLanguage() const
    {
        QString dominant;
        int most = 0;
        for (auto it = m_lengths.cbegin(); it != m_lengths.cend(); ++it) {
            if (it.value() > most) {
                dominant = it.key();
                most = it.value();
            }
        }
        return dominant;
    }
    void forgetLanguages()
    {
        m_paragraphs.clear();
        m_lengths.clear();
    }

private:
    static constexpr qsizetype kRememberedParagraphs = 4096;

    QSet<QString> m_ignored;
    QHash<size_t, std::pair<QString, int>> m_paragraphs; // language and length, by hash
    QHash<QString, int> m_lengths; // by language
};

} // namespace wendroft
