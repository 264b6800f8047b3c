#pragma once

// How the keyword scanner reads one language; internal to the highlighter.

#include "Editor/Theme/SyntaxScanning.h"

#include <QFlags>
#include <QStringView>

#include <initializer_list>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace wendroft::syntax {

using WordTexts = std::initializer_list<std::u16string_view>;

// A language's keyword, type and literal words in one table, so that a scanned word costs one
// lookup. The views point into string literals; lookups never allocate.
class WordTable
{
public:
    enum Class : unsigned char { Keyword = 0x1, Type = 0x2, Literal = 0x4 };

    WordTable() = default;
    // Each text holds words separated by spaces or line feeds.
    WordTable(WordTexts keywords, WordTexts types, WordTexts literals);

    // The classes the word belongs to, 0 for none.
    unsigned char classes(std::u16string_view word) const
    {
        if (word.size() > m_longest)
            return 0;
        const auto it = m_classes.find(word);
        return it == m_classes.end() ? 0 : it->second;
    }

private:
    struct Hash
    {
        std::size_t operator()(std::u16string_view word) const noexcept
        {
            std::size_t hash = 14695981039346656037ull; // FNV-1a: words are short
            for (const char16_t c : word)
                hash = (hash ^ c) * 1099511628211ull;
            return hash;
        }
    };
    void add(WordTexts texts, Class wordClass);

    std::unordered_map<std::u16string_view, unsigned char, Hash> m_classes;
    std::size_t m_longest = 0;
};

struct BlockComment
{
    std::u16string_view open;
    std::u16string_view close;
};

enum class LanguageFlag {
    TripleQuotes = 0x01, // """...""" and '''...''' strings
    CapitalizedTypes = 0x02, // other words such as "MyClass" are types
    IgnoreCase = 0x04, // the word sets hold lower-case words
    Decorators = 0x08, // "@name.name" is meta
    Preprocessor = 0x10, // "#" first on a line starts a meta line
    Variables = 0x20, // "$name", "${...}", "$1" are properties
    RustLifetimes = 0x40, // 'c' is a character, 'name a lifetime
};
Q_DECLARE_FLAGS(LanguageFlags, LanguageFlag)
Q_DECLARE_OPERATORS_FOR_FLAGS(LanguageFlags)

struct LanguageDefinition
{
    std::vector<std::u16string_view> lineComments;
    std::vector<BlockComment> blockComments;
    std::u16string_view quotes; // each opens a string that ends with its line
    std::u16string_view multilineQuotes; // each opens a string that may span lines
    LanguageFlags flags;
    WordTable words;

    bool has(LanguageFlag flag) const { return flags.testFlag(flag); }
};

// The description of a keyword-scanned language by canonical name, or null.
const LanguageDefinition* languageDefinition(QStringView language);

} // namespace wendroft::syntax
