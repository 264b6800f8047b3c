#pragma once

#include "Platform/Text/TextRange.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <expected>
#include <memory>
#include <vector>

namespace wendroft {

class LanguageIdentifier;
class SpellDocument;

enum class SpellCheckerError {
    NoDictionary, // no dictionary is installed for the language asked for
};

QString toString(SpellCheckerError error);

// Spell checking over Enchant. One dictionary is the default; with language identification on,
// each paragraph long enough to tell is checked with the dictionary of its own language when one
// is installed, and a shorter one (a heading, a list item) with the language most of its
// document's identified text is in, else the default. Without any dictionary every word counts as
// correct and there are no guesses.
// Learned words go to the user's personal word list.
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

    // Paragraphs are checked in their own language from now on (off at first).
    void setIdentifiesLanguage(bool on);
    // The dictionary's tag a paragraph of the document is checked with.
    QString languageOf(QStringView paragraph, const SpellDocument* document = nullptr) const;

    // A word of the given paragraph of the document (the default dictionary's language without
    // one).
    bool isCorrect(const QString& word, const SpellDocument* document = nullptr,
        QStringView paragraph = {}) const;
    QStringList guesses(const QString& word, QStringView paragraph = {},
        const SpellDocument* document = nullptr) const;
    void learn(
        const QString& word, QStringView paragraph = {}, const SpellDocument* document = nullptr);

    // The misspelled words of text that lie in range, in text order, each paragraph in its own
    // language; the languages identified go into the document. Words are found with the Unicode
    // word rules; segments without a letter (numbers, punctuation) are never checked.
    std::vector<TextRange> misspelledRanges(
        const QString& text, TextRange range, SpellDocument* document = nullptr) const;

private:
    struct Enchant;
    void* identifiedDictionary(QStringView paragraph) const;
    void* dictionaryFor(QStringView paragraph, const SpellDocument* document) const;
    QString tagOf(void* dictionary) const;
    void* dictionaryOfLanguage(const QString& language) const;
    bool isCorrectIn(void* dictionary, const QString& word, const SpellDocument* document) const;

    Enchant* m_enchant;
    void* m_dictionary = nullptr;
    QString m_language;
    std::unique_ptr<LanguageIdentifier> m_identifier; // while identification is on
    mutable QHash<QString, void*> m_dictionaries; // by tag, the default's excepted
    // A paragraph's hash to the dictionary of its identified language; null when none.
    mutable QHash<size_t, void*> m_paragraphs;
};

} // namespace wendroft
