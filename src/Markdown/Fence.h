#pragma once

#include <QChar>
#include <QStringList>
#include <QStringView>

#include <optional>

namespace wendroft {

// The opening run of a fenced code block: its character (backtick or tilde) and length. The
// importer scans source lines with these rules and the assistant's text tools apply them too, so
// both agree on where code starts and ends. Only spaces indent a fence; a tab does not.
struct Fence
{
    QChar character;
    int length = 0;

    friend bool operator==(const Fence&, const Fence&) = default;
};

// At most three leading spaces, then a run of at least three backticks or tildes; after a
// backtick run the rest of the line holds no backtick.
std::optional<Fence> openingFence(QStringView line);
// At most three leading spaces, a run of the open fence's character at least as long as its
// opening run, then nothing but spaces and tabs.
bool isClosingFence(QStringView line, Fence open);
// Whether a fence is still open after the last line.
bool hasUnclosedFence(const QStringList& lines);
// Whether a fence is still open after the first `afterLine` lines.
bool isInsideFence(qsizetype afterLine, const QStringList& lines);

} // namespace wendroft
