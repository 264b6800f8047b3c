/*
 * Marks up diff text line by line. A line gets at most one token, spanning start to end, and a
 * line matching no rule, such as unchanged context, gets none.
 */
#include "Editor/Theme/SyntaxScanning.h"

#include <algorithm>
#include <array>

namespace wendroft::syntax {

void scanDiff(Units units, Emitter& out)
{
    // File headers; "---" comes before the removed-line rule on purpose.
    static constexpr std::array<std::u16string_view, 10> kHeaders = {
        u"diff ",
        u"index ",
        u"+++",
        u"---",
        u"new file",
        u"deleted file",
        u"similarity",
        u"rename ",
        u"old mode",
        u"new mode",
    };
    forEachLine(units, [&](int start, int end) {
        const auto startsWith
            = [&](std::u16string_view prefix) { return matches(units, start, prefix); };
        // The first match wins, so the longer prefixes must come first: "+++ b/x" is Meta and
        // would be Inserted if "+" were tested earlier.
        if (std::ranges::any_of(kHeaders, startsWith))
            out.add(start, end, TokenKind::Meta);
        else if (startsWith(u"@@"))
            out.add(start, end, TokenKind::Function);
        else if (startsWith(u"+"))
            out.add(start, end, TokenKind::Inserted);
        else if (startsWith(u"-"))
            out.add(start, end, TokenKind::Deleted);
    });
}

} // namespace wendroft::syntax
