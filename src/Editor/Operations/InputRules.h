#pragma once

#include "Editor/Operations/EditorOps.h"

#include <QRegularExpression>

#include <optional>
#include <variant>

namespace wendroft {

// The typing rules that turn Markdown syntax into blocks and inline styles as it is typed. Pure,
// like EditorOps; no result means that no rule applies and the typed text stays.
namespace InputRules {

struct Heading
{
    int level = 1;
    friend bool operator==(const Heading&, const Heading&) = default;
};
struct Bullet
{
    QChar marker;
    friend bool operator==(const Bullet&, const Bullet&) = default;
};
struct Ordered
{
    int start = 1;
    QChar delimiter;
    friend bool operator==(const Ordered&, const Ordered&) = default;
};
struct Task
{
    bool checked = false;
    friend bool operator==(const Task&, const Task&) = default;
};
struct Quote
{
    friend bool operator==(const Quote&, const Quote&) = default;
};
// The parsed prefix of a line: "#" to "######", "-", "*" or "+", up to nine digits and "." or
// ")", "[ ]" or "[x]", ">".
using BlockRule = std::variant<Heading, Bullet, Ordered, Task, Quote>;

std::optional<BlockRule> parseBlockPrefix(const QString& prefix);

// After a typed space, with the caret just after it.
std::optional<OpResult> blockOnSpace(const EditorOps::Doc& doc, int caret);
// On Return, before anything is inserted.
std::optional<OpResult> blockOnReturn(const EditorOps::Doc& doc, int caret);
// After any other typed character, with the caret just after it: paired markers, links, emoji
// shortcodes and inline formulas.
std::optional<OpResult> inlineRule(const EditorOps::Doc& doc, int caret, const QString& typed);

// A Markdown link ending the searched text: group 1 is its text, group 2 its destination.
const QRegularExpression& linkPattern();

} // namespace InputRules

} // namespace wendroft
