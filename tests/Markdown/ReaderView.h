#pragma once

#include <QString>
#include <QStringList>

namespace wendroft::test {

// What a reader sees of a rendered page, reduced from cmark-gfm's HTML to lines that compare: one
// line per block tag (with the attributes that show: list start, alignment, checked boxes, code
// language) and one per stretch of text with the same inline styles and link target. Outside
// "pre", white space runs are one space and vanish at block edges; the nesting order of inline
// tags does not count; raw "b", "i", "s" and "strike" read as strong, emphasis and strikethrough;
// a callout marker alone on its quote's first line reads as one opening the paragraph; comments
// are invisible.
QStringList readerView(const QString& html);

} // namespace wendroft::test
