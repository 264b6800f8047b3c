#pragma once

#include "BlockModel/SyntaxToken.h"

#include <QList>
#include <QString>
#include <QStringView>

#include <optional>
#include <vector>

namespace wendroft {

// Colours fenced code: turns a code text and a language into token ranges. Pure and stateless;
// its tables are built once, thread-safely, so any thread may call it.
namespace SyntaxHighlighter {

// Longer code texts are not tokenised at all.
inline constexpr qsizetype kMaxCodeLength = 150'000;

// A canonical language and the fence info names that call it, all lower case; each language is
// its own alias.
struct LanguageAliases
{
    const char* language;
    std::vector<const char*> names;
};
// Every language with its aliases, in a fixed order.
const std::vector<LanguageAliases>& languageAliases();

// The canonical language named by a code fence's info string ("{.python}", "js,linenos",
// "py title=x.py"), or nothing when it names no known language.
std::optional<QString> language(QStringView info);

// The tokens of code in text order, never overlapping, never empty and never holding a line
// feed. language must be a canonical name as language(info) returns it; any other gives none.
QList<SyntaxToken> tokens(QStringView code, QStringView language);

} // namespace SyntaxHighlighter

} // namespace wendroft
