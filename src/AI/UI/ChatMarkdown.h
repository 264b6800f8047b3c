#pragma once

#include <QString>
#include <QTextFormat>

class QTextDocument;

namespace wendroft {

// The chat's own small Markdown renderer for assistant answers: blocks are recognised line by
// line (fences, headings, dividers, lists, quotes, pipe tables, paragraphs whose line breaks stay),
// inline syntax by cmark-gfm one line at a time. Links are kept only for http, https and mailto.
// Colours are resolved for the appearance given, so a switch of appearance renders again. Pure;
// main thread (it makes fonts).
namespace ChatMarkdown {

// Frames of quotes carry this property; their left bar is painted by the view that shows them.
constexpr int kQuoteFrameProperty = QTextFormat::UserProperty + 1;

// Replaces the whole content of the document; every rendered line is one block.
void render(const QString& markdown, bool darkAppearance, QTextDocument& document);

} // namespace ChatMarkdown

} // namespace wendroft
