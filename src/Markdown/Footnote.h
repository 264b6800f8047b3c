#pragma once

#include "Platform/Text/TextRange.h"

#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>

namespace wendroft {

// Footnote references ("[^label]") and definitions ("[^label]:" at the start of a paragraph or
// source line), recognised the same way by every reader and writer of Markdown.
namespace Footnote {

struct Token
{
    TextRange range; // from "[" through "]"
    QString label;
};

struct Definition
{
    QString label;
    TextRange marker; // from "[" through the ":"
};

// The reference starting exactly at (UTF-16). Labels take ASCII letters and digits, "-", "."
// and "_", and alphanumerics of the Basic Multilingual Plane.
std::optional<Token> token(QStringView text, int at);
// The same test over user-perceived characters, whose labels take letters and numbers of any
// plane; the index just after "]".
std::optional<int> tokenEnd(const QStringList& characters, int at);
// The definition marker at the start of a paragraph text, after at most three spaces.
std::optional<Definition> definition(QStringView text);
bool startsDefinition(QStringView line);
// The index of the last line of the definition that begins at line from (a valid index); its
// continuation lines begin with a tab or two spaces and are not blank.
std::optional<int> definitionEnd(const QStringList& lines, int from);

} // namespace Footnote

} // namespace wendroft
