/*
 * Measures how fast the tokenizer gets through ordinary code in ten languages and through six
 * texts built to provoke it. Each benchmark builds its whole text first, by repeating a small
 * sample or a hostile unit, and hands it to one shared timing loop with a language name. That loop
 * times the tokenizer alone and reports bytes per second and a token count. Each text has a single
 * size, so slow growth shows as a hostile case whose throughput falls far below the ordinary ones,
 * not as a fitted complexity.
 */
#include "Editor/Theme/SyntaxHighlighter.h"

#include <benchmark/benchmark.h>

#include <QString>

namespace {

using wendroft::SyntaxHighlighter::kMaxCodeLength;
using wendroft::SyntaxHighlighter::tokens;

// Code blocks the size of a long file (100,000 UTF-16 units), made by repeating a sample.
QString repeated(const char* sample)
{
    const QString unit = QString::fromUtf8(sample);
    QString text;
    // Checking the size before appending keeps whole copies only, so the text ends where a sample
    // ends and stays within the limit: a sample of 300 units gives 333 copies, 99,900 units. The
    // sample must not be empty, or the loop would never end.
    while (text.size() + unit.size() <= 100'000)
        text += unit;
    return text;
}

// Throughput is counted in UTF-8 bytes of the code, the size of the file it came from.
void scan(benchmark::State& state, const QString& code, const QString& language)
{
    const qsizetype bytes = code.toUtf8().size();
    qsizetype count = 0;
    for (auto _ : state) {
        const auto found = tokens(code, language);
        // Overwritten on each pass, not summed, so the counter is the tokens of one pass however
        // many iterations run.
        count = found.size();
        benchmark::DoNotOptimize(found.constData());
    }
    state.SetBytesProcessed(state.iterations() * bytes);
    state.counters["tokens"] = double(count);
}

// Every sample ends in a line feed, so that the next copy starts on a fresh line, as directives,
// line comments and diff markers need. None may contain a closing parenthesis directly followed by
// a double quote, which would end the raw string early.
const char* const kCFamily = R"(#include <vector>
// A small stack with bounds checks.
template <typename T>
class Stack final {
public:
    void push(const T& value) { m_items.push_back(value); }
    bool empty() const noexcept { return m_items.size() == 0u; }
    T pop() {
        if (empty()) throw std::out_of_range("pop on empty stack");
        T top = m_items.back(); /* copy */ m_items.pop_back();
        return top * 2.5e-3 + 0x1F;
    }
private:
    std::vector<T> m_items;
};
)";

const char* const kScript = R"(import os
from typing import List

@app.route('/items/<int:item_id>')
def show(item_id: int, names: List[str]) -> None:
    """Show one item and its neighbours."""
    count = len(names) + 0b1010
    if count is not None and item_id > 3:
        print(f"{count} items", os.getcwd())  # report
    return MyClass(count, 1_000.5e-3)
)";

const char* const kShell = R"(#!/bin/bash
# deploy every build given on the command line
set -euo pipefail
for file in "$@"; do
  if [ -f "${file}" ]; then
    echo 'copying' $file to $HOME/releases
    cp "$file" /tmp/ || exit $?
  fi
done
)";

const char* const kSql = R"(-- active users by signup month
SELECT u.id, COUNT(*) AS total, 'it''s' AS note
FROM users u LEFT JOIN orders o ON o.user_id = u.id
WHERE u.active = TRUE AND u.created_at > '2024-01-01'
GROUP BY u.id HAVING total >= 10 /* at least ten */
ORDER BY total DESC;
)";

// The comma after the last brace separates one copy's object from the next.
const char* const kJson = R"({"name": "wendroft", "version": "0.1.0", "private": true,
 "ratio": -0.5e3, "tags": ["editor", null, 12, false],
 "nested": {"a": 1, "b": {"c": [1.5, 2.5, "x"]}}},
)";

const char* const kMarkup = R"(<div class="card" id='main'>
  <!-- a card -->
  <p>Fish &amp; chips &#160; <a href="https://example.org/x?y=1">link</a></p>
  <img src="a.png" alt="An image" width=120 /><br/>
</div>
)";

const char* const kCss = R"(/* layout */
body, .card > a:hover {
  color: #fff;
  margin: 0 auto;
  width: calc(100% - 2.5em);
  background: rgb(0, 0, 0) !important;
}
@media (min-width: 600px) { .card { padding: 12px; } }
)";

const char* const kYaml = R"(name: wendroft
version: 1.2
enabled: Yes
"quoted key": 'value' # trailing comment
tags:
  - editor
  - name: x
    anchor: &base ~
)";

const char* const kIni = R"([server]
host = "localhost"
port = 8080
debug=on
timeout: -30 ; seconds
)";

const char* const kDiff = R"(diff --git a/main.c b/main.c
--- a/main.c
+++ b/main.c
@@ -1,3 +1,4 @@
 #include <stdio.h>
-int main() { return 0; }
+int main(void) {
+    return 0;
+}
)";

void BM_CFamily(benchmark::State& state)
{
    scan(state, repeated(kCFamily), QStringLiteral("cpp"));
}
void BM_Script(benchmark::State& state)
{
    scan(state, repeated(kScript), QStringLiteral("python"));
}
void BM_Shell(benchmark::State& state)
{
    scan(state, repeated(kShell), QStringLiteral("shell"));
}
void BM_CaseFolded(benchmark::State& state)
{
    scan(state, repeated(kSql), QStringLiteral("sql"));
}
void BM_Json(benchmark::State& state)
{
    scan(state, repeated(kJson), QStringLiteral("json"));
}
void BM_Markup(benchmark::State& state)
{
    scan(state, repeated(kMarkup), QStringLiteral("html"));
}
void BM_Css(benchmark::State& state)
{
    scan(state, repeated(kCss), QStringLiteral("css"));
}
void BM_Yaml(benchmark::State& state)
{
    scan(state, repeated(kYaml), QStringLiteral("yaml"));
}
void BM_Ini(benchmark::State& state)
{
    scan(state, repeated(kIni), QStringLiteral("ini"));
}
void BM_Diff(benchmark::State& state)
{
    scan(state, repeated(kDiff), QStringLiteral("diff"));
}
BENCHMARK(BM_CFamily);
BENCHMARK(BM_Script);
BENCHMARK(BM_Shell);
BENCHMARK(BM_CaseFolded);
BENCHMARK(BM_Json);
BENCHMARK(BM_Markup);
BENCHMARK(BM_Css);
BENCHMARK(BM_Yaml);
BENCHMARK(BM_Ini);
BENCHMARK(BM_Diff);

// Texts at the length limit that never close what they open, or make a careless scanner look
// ahead again and again: they must stay linear.
QString hostile(const char* head, const char* unit)
{
    QString text = QString::fromUtf8(head);
    const QString piece = QString::fromUtf8(unit);
    while (text.size() < kMaxCodeLength)
        text += piece;
    // Cuts the last piece where needed, so the text has exactly the maximum length even when the
    // unit does not divide it.
    text.truncate(kMaxCodeLength);
    return text;
}

void BM_HostileOpenString(benchmark::State& state)
{
    // A template literal may span lines, so the line feeds do not end it and the string runs to
    // the end of the text.
    scan(state, hostile("`", "a\n"), QStringLiteral("js"));
}
void BM_HostileOpenComment(benchmark::State& state)
{
    // Every star could begin the closing mark, but no slash ever follows.
    scan(state, hostile("/*", "*"), QStringLiteral("cpp"));
}
void BM_HostileNestedBrackets(benchmark::State& state)
{
    scan(state, hostile("", "({["), QStringLiteral("css"));
}
void BM_HostileOpenTag(benchmark::State& state)
{
    // The quotes pair up across units, the second closing what the first opened, while no angle
    // bracket ever ends the tag.
    scan(state, hostile("<a", " b='"), QStringLiteral("html"));
}
void BM_HostileDeclarationWords(benchmark::State& state)
{
    // No colon, semicolon or brace follows, so a look-ahead from each word to tell a property from
    // a value would run to the end every time.
    scan(state, hostile("{", " a"), QStringLiteral("css"));
}
void BM_HostileLongNumber(benchmark::State& state)
{
    // One unbroken run of digits, three units short of the whole text.
    scan(state, hostile("k: ", "1"), QStringLiteral("yaml"));
}
BENCHMARK(BM_HostileOpenString);
BENCHMARK(BM_HostileOpenComment);
BENCHMARK(BM_HostileNestedBrackets);
BENCHMARK(BM_HostileOpenTag);
BENCHMARK(BM_HostileDeclarationWords);
BENCHMARK(BM_HostileLongNumber);

} // namespace

BENCHMARK_MAIN();
