#pragma once

#include "Platform/Text/TextRange.h"

#include <QString>
#include <QStringList>

#include <expected>
#include <vector>

namespace wendroft {

class SpellDocument;

enum class SpellCheckerError {
    NoDictionary, // no dictionary is installed for the language asked for
};

QString toString(SpellCheckerError error);

// Spell checking over Enchant with one dictionary at a time. Without any dictionary every word
// counts as correct and there are no guesses. Learned words go to the user's personal word list.
// Main thread only: Enchant's dictionaries are not safe to share between threads.
class SpellChecker
{
public:
    // Opens the dictionary for the system's language, else the first one installed.
    SpellChecker();
    ~SpellChecker();
    Q_DISABLE_COPY_MOVE(SpellChecker)

    static SpellChecker& shared();

    QStringList availableLanguages() const; // dictionary tags such as "en_US"
    QString language() const { return m_language; }
    [[nodiscard]] std::expected<void, SpellCheckerError> setLanguage(const QString& language);
    bool hasDictionary() const { return m_dictionary != nullptr; }

    bool isCorrect(const QString& word, const SpellDocument* document = nullptr) const;
    QStringList guesses(const QString& word) const;
    void learn(const QString& word);

    // The misspelled words of text that lie in range, in text order. Words are found with the
    // Unicode word rules; segments without a letter (numbers, punctuation) are never checked.
    std::vector<TextRange> misspelledRanges(
        const QString& text, TextRange range, const SpellDocument* document = nullptr) const;

private:
    struct Enchant;
    Enchant* m_enchant;
    void* m_dictionary = nullptr;
    QString m_language;
};

} // namespace wendroft
