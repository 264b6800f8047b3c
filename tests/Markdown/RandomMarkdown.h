#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>
#include <random>

namespace wendroft::test {

// Random Markdown documents from every block kind and container, nested and side by side:
// headings, paragraphs with inline markup, lists and tasks, quotes and callouts, fenced and
// indented code (some left open), tables, display math, footnote definitions with lists and lazy
// lines, HTML blocks (some holding fence lines), link definitions, front matter, and stray lines
// that open or close something. Lines end in LF, CRLF, a mix, or CRLF with lone carriage returns
// among them. The same seed gives the same document.
class RandomMarkdown
{
public:
    explicit RandomMarkdown(std::uint64_t seed);

    QString document();

private:
    int below(int n);
    bool chance(int percent);
    template <std::size_t N> QString oneOf(const char16_t* const (&items)[N])
    {
        return QString::fromUtf16(items[below(int(N))]);
    }

    void blocks(QStringList& lines, int depth);
    void block(QStringList& lines, int depth);
    void paragraph(QStringList& lines);
    void list(QStringList& lines, int depth);
    void quote(QStringList& lines, int depth);
    void fence(QStringList& lines);
    void table(QStringList& lines);
    void math(QStringList& lines);
    void footnote(QStringList& lines, int depth);
    void html(QStringList& lines);
    QString inlineText();
    QString joined(const QStringList& lines);

    std::mt19937_64 m_random;
};

} // namespace wendroft::test
