#pragma once

#include "Platform/Text/DynamicColor.h"
#include "Platform/Text/TextRange.h"

#include <QFont>
#include <QStringView>

// Internal to the source styler: its fonts, its painter and the inline rules.
namespace wendroft {

class TextStorage;

namespace SourceStyler {

// The monospaced fonts of one styling call, made once for it.
struct Fonts
{
    explicit Fonts(qreal size);
    const QFont& italic(QFont::Weight weight) const
    {
        return weight == QFont::Bold ? boldItalicFont : italicFont;
    }

    QFont regular;
    QFont bold;
    QFont italicFont;
    QFont boldItalicFont;
};

// Sets display attributes on ranges given relative to one line (or code text) of the storage;
// one call per range. Empty ranges are ignored.
class LinePainter
{
public:
    LinePainter(TextStorage& storage, const Fonts& fonts, int base)
        : m_storage(storage)
        , m_fonts(fonts)
        , m_base(base)
    { }

    const Fonts& fonts() const { return m_fonts; }
    void colour(TextRange range, const DynamicColorPtr& colour) const;
    void marker(TextRange range) const; // Markdown punctuation
    void font(TextRange range, const QFont& font) const;
    void strikethrough(TextRange range) const;
    void background(TextRange range, const DynamicColorPtr& colour) const;

private:
    TextRange located(TextRange range) const { return { m_base + range.location, range.length }; }

    TextStorage& m_storage;
    const Fonts& m_fonts;
    int m_base;
};

// The inline rules over units [from, end) of one line, in their fixed order: code spans, links
// and images, angle links, tags and bare addresses, "**", "__", "~~", "==", then "*" and "_"
// emphasis. Units a rule styles are taken, and later rules leave them alone. weight is the line's:
// bold on heading lines.
void styleInline(const LinePainter& paint, QStringView units, int from, QFont::Weight weight);

} // namespace SourceStyler

} // namespace wendroft
