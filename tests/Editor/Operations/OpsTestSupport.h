#pragma once

#include "Editor/Operations/EditorOps.h"
#include "Platform/Text/AttributedString.h"

#include <QStringList>

#include <functional>
#include <initializer_list>

namespace wendroft::opstest {

// Test documents in a one-line-per-paragraph notation: containers, a leaf, a colon, the text.
//   containers: q#N quote, c#N note callout, b#N bullet item, o#N ordered item, t#N task, x#N
//   checked task
//               each optionally followed by a marker, "@" and a start number, and "~" when loose
//   leaves: p, h1..h6, code#N (code#N.lang with an info string), raw#N, math#N, fm#N (front
//   matter),
//           cell#N/row/col/cols (with /l, /c or /r for an alignment), hr
// Equal numbers mean equal ids. "|" marks the caret, "[" and "]" a selection (in a fixture with a
// caret they are text).
struct Fixture
{
    AttributedString text;
    TextRange selection;
};
Fixture build(const QStringList& lines);

// The same notation for a text, ids numbered in order of first appearance, with the selection.
QStringList describe(
    const AttributedString& text, std::optional<TextRange> selection = std::nullopt);

// Applies an edit to a copy of the text, checking that its selection fits.
AttributedString apply(const AttributedString& text, const Edit& edit);

// Empty when the text keeps the block model's rules; otherwise what is broken.
QString invariantViolation(const AttributedString& text);

// Runs the operation on the fixture, checks the invariants, and describes the outcome: the new
// text with its selection for an edit, or "noop" or "system", or "moveCaret" followed by the
// unchanged text.
QStringList run(
    const QStringList& input, const std::function<OpResult(const EditorOps::Doc&, TextRange)>& op);

// A table of operation cases: each runs on its input and must describe the expected outcome.
using Op = std::function<OpResult(const EditorOps::Doc&, TextRange)>;
struct Case
{
    const char* name;
    Op op;
    QStringList input;
    QStringList expected;
};
void runCases(std::initializer_list<Case> cases);

} // namespace wendroft::opstest
