#pragma once

#include "Platform/Text/AttributeRun.h"
#include "Platform/Text/TextRange.h"

#include <QString>
#include <QStringView>

#include <optional>
#include <vector>

namespace wendroft {

class TextStorage;

// Colours plain Markdown in the source editor. It only sets display attributes (font, colours,
// strikethrough), never characters, and reports the multi-line constructs it found so that the
// editor can tell how far a later edit must restyle. Stateless; main thread, on the storage given.
namespace SourceStyler {

// Longer texts are never coloured: they keep the base attributes and have no sections.
inline constexpr int kMaxStyledLength = 80'000;

// Front matter or a fenced code block. Ranges include their lines' terminators.
struct Section
{
    TextRange range; // opening line through closing line; unclosed: to the end of the scope
    TextRange opening;
    std::optional<TextRange> closing;

    friend bool operator==(const Section&, const Section&) = default;
};

struct Heading
{
    int level = 1;
    QString title;

    friend bool operator==(const Heading&, const Heading&) = default;
};

// The look of text no rule styles: the monospaced font at size, regular, in the primary colour.
Attributes baseAttributes(qreal size);
// Resets the whole text to the base attributes and styles it, in one editing batch.
std::vector<Section> apply(TextStorage& storage, qreal size);
// Styles the whole lines of scope on top of attributes the caller has reset, inside the caller's
// editing batch.
std::vector<Section> style(TextStorage& storage, qreal size, TextRange scope);
// Whether the lines touching range could open or close front matter or a fence.
bool hasMultilineMarker(const TextStorage& storage, TextRange range);
// An ATX heading line: level and title without the closing hashes.
std::optional<Heading> heading(QStringView line);
// The run of three or more backticks or tildes that makes line a code fence line.
std::optional<QString> fenceMarker(QStringView line);
// Whether line closes a fence opened by openingRun: a run of its character, at least as long,
// and nothing else but whitespace.
bool closesFence(QStringView line, QStringView openingRun);
// text without the platform's whitespace (tab and the space separators) at either end.
QStringView trimmed(QStringView text);

} // namespace SourceStyler

} // namespace wendroft
