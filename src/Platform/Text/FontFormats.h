#pragma once

#include <QFont>
#include <QHash>
#include <QTextCharFormat>

namespace wendroft {

// The character formats of the fonts one layout manager's text uses. Setting a font on a format
// sets each of its properties one by one, for every run at every layout of a paragraph; a text
// uses a few fonts, whose formats are made once. Main thread only.
class FontFormats
{
public:
    QTextCharFormat of(const QFont& font)
    {
        const auto found = m_formats.constFind(font);
        if (found != m_formats.constEnd())
            return *found;
        if (m_formats.size() >= kMostFonts)
            m_formats.clear();
        QTextCharFormat format;
        format.setFont(font);
        m_formats.insert(font, format);
        return format;
    }

private:
    static constexpr qsizetype kMostFonts = 64;
    QHash<QFont, QTextCharFormat> m_formats;
};

} // namespace wendroft
