/*
 * Colours Markdown source line by line and reports the front matter and fenced blocks it met.
 * apply resets the whole text and calls style, which cuts the scope into lines and feeds them in
 * document order to a ScopeWalk. The walk carries an open front matter or an open fence from line
 * to line, and that state decides whether a line is a marker, code or ordinary text. Ordinary
 * lines go through the line rules and then to styleInline. Code is painted only once its block
 * ends, in closeFence or finish.
 */
#include "Navigation/SourceStyler.h"

#include "Appearance/Palette.h"
#include "Editor/Theme/SyntaxHighlighter.h"
#include "Markdown/FrontMatter.h"
#include "Navigation/SourceStylerInline.h"
#include "Platform/Text/TextAttributes.h"
#include "Platform/Text/TextStorage.h"

#include <QFontDatabase>

namespace wendroft::SourceStyler {

namespace {

bool isSpaceOrTab(QChar c)
{
    return c == u' ' || c == u'\t';
}

// A line without its terminator: trailing LF and CR units, any number of them.
QStringView contentOf(const QString& text, TextRange line)
{
    QStringView content = QStringView(text).mid(line.location, line.length);
    while (!content.isEmpty() && (content.back() == u'\n' || content.back() == u'\r'))
        content.chop(1);
    return content;
}

bool isThematicBreak(QStringView trimmedLine)
{
    if (trimmedLine.isEmpty())
        return false;
    const QChar c = trimmedLine.front();
    if (c != u'-' && c != u'*' && c != u'_')
        return false;
    // Spaces may stand between the marks, but tabs and other units may not: "* * *" counts 3 and
    // passes, "--" counts 2 and "**-" fails at its last unit.
    int marks = 0;
    for (const QChar unit : trimmedLine) {
        if (unit == c)
            ++marks;
        else if (unit != u' ')
            return false;
    }
    return marks >= 3;
}

// The index just past a bullet or an ordered marker of 1-9 digits at i, when a space or tab
// follows it.
std::optional<int> listMarkerEnd(QStringView units, int i)
{
    const int n = int(units.size());
    if (i >= n)
        return std::nullopt;
    int end = i + 1;
    if (units[i] != u'-' && units[i] != u'+' && units[i] != u'*') {
        // For "12. a" the digits end at j = 2 and end becomes 3, where the space is. Ten digits
        // are refused, and so is a marker with nothing after it.
        int j = i;
        while (j < n && units[j] >= u'0' && units[j] <= u'9')
            ++j;
        if (j == i || j - i > 9 || j >= n || (units[j] != u'.' && units[j] != u')'))
            return std::nullopt;
        end = j + 1;
    }
    if (end < n && isSpaceOrTab(units[end]))
        return end;
    return std::nullopt;
}

// run is what a later line is measured against, info picks the language once the code is complete,
// and opening is kept for the section's range.
struct OpenFence
{
    QString run;
    QString info;
    TextRange opening;
};

// One walk over the lines of a scope: front matter, fences and, for every other line, the line
// rules and the inline rules.
class ScopeWalk
{
public:
    ScopeWalk(TextStorage& storage, const Fonts& fonts)
        : m_storage(storage)
        , m_text(storage.string())
        , m_fonts(fonts)
    { }

    void step(TextRange line, QStringView content);
    std::vector<Section> finish(int scopeEnd);

private:
    void openFence(TextRange line, QStringView content, const QString& run);
    void closeFence(TextRange line, QStringView content);
    void highlightCode(const QString& info, TextRange code);
    void styleLine(QStringView content, int location);
    void styleListItem(QStringView content, int location, int indent, int markerEnd);

    TextStorage& m_storage;
    const QString m_text; // attributes change during the walk, characters never
    const Fonts& m_fonts;
    std::optional<TextRange> m_frontMatter; // its opening line while it is open
    std::optional<OpenFence> m_fence;
    std::vector<Section> m_sections;
};

void ScopeWalk::step(TextRange line, QStringView content)
{
    const LinePainter paint(m_storage, m_fonts, line.location);
    const TextRange whole { 0, int(content.size()) };
    // Fence lines read as the importer reads them; the extent does not: front matter is coloured
    // from its opening line on, so that it shows as such while its closing line is being typed.
    if (line.location == 0 && opensFrontMatter(content)) {
        paint.marker(whole);
        m_frontMatter = line;
        return;
    }
    // Open front matter takes the line before fences are looked for, so backticks inside it open
    // nothing.
    if (m_frontMatter) {
        paint.marker(whole);
        if (closesFrontMatter(content)) {
            m_sections.push_back({ { 0, line.end() }, *m_frontMatter, line });
            m_frontMatter.reset();
        }
        return;
    }
    if (!m_fence) {
        if (const std::optional<QString> run = fenceMarker(content))
            openFence(line, content, *run);
        else
            styleLine(content, line.location);
        return;
    }
    // Other lines inside a fence are left unpainted here; the highlighter gets the whole code at
    // once when the block ends.
    if (closesFence(content, m_fence->run))
        closeFence(line, content);
}

void ScopeWalk::openFence(TextRange line, QStringView content, const QString& run)
{
    qsizetype i = 0;
    while (i < content.size() && content[i] == u' ')
        ++i;
    while (i < content.size() && (content[i] == u'`' || content[i] == u'~'))
        ++i;
    const QString info = trimmed(content.mid(i)).toString();
    const LinePainter paint(m_storage, m_fonts, line.location);
    paint.marker({ 0, int(content.size()) });
    // info is the trimmed tail of the line, so its last occurrence is the right one: in "~~~ ~" it
    // is "~", found at 4, while a search from the front would stop at 0.
    if (!info.isEmpty())
        paint.colour(
            { int(content.lastIndexOf(info)), int(info.size()) }, Palette::textSecondary());
    m_fence = OpenFence { run, info, line };
}

void ScopeWalk::closeFence(TextRange line, QStringView content)
{
    const TextRange opening = m_fence->opening;
    m_sections.push_back({ { opening.location, line.end() - opening.location }, opening, line });
    // With "~~~c" on the opening line, "int" below it and LF endings, opening is {0, 5} and the
    // closing line starts at 9, so the code is {5, 4}, terminator included.
    highlightCode(m_fence->info, { opening.end(), line.location - opening.end() });
    LinePainter(m_storage, m_fonts, line.location).marker({ 0, int(content.size()) });
    // Reset last, since highlightCode is handed info by reference out of m_fence.
    m_fence.reset();
}

void ScopeWalk::highlightCode(const QString& info, TextRange code)
{
    const std::optional<QString> language = SyntaxHighlighter::language(info);
    if (!language || code.length <= 0)
        return;
    // Token ranges count from the start of the code, so the painter is based there too.
    const LinePainter paint(m_storage, m_fonts, code.location);
    const QStringView text = QStringView(m_text).mid(code.location, code.length);
    for (const SyntaxToken& token : SyntaxHighlighter::tokens(text, *language)) {
        if (token.range.length > 0)
            paint.colour(token.range, Palette::syntax(token.kind));
    }
}

// Ends the walk once, since it moves the sections out. At most one construct can still be open,
// because step returns before the fence test while front matter is open; its section runs to
// scopeEnd and has no closing line.
std::vector<Section> ScopeWalk::finish(int scopeEnd)
{
    if (m_fence) {
        const TextRange opening = m_fence->opening;
        m_sections.push_back(
            { { opening.location, scopeEnd - opening.location }, opening, std::nullopt });
        highlightCode(m_fence->info, { opening.end(), scopeEnd - opening.end() });
    } else if (m_frontMatter) {
        m_sections.push_back({ { 0, scopeEnd }, *m_frontMatter, std::nullopt });
    }
    return std::move(m_sections);
}

// The first rule that matches decides: heading, quote, thematic break, list item, table row,
// comment line; any other line gets only the inline rules.
void ScopeWalk::styleLine(QStringView content, int location)
{
    const LinePainter paint(m_storage, m_fonts, location);
    const int n = int(content.size());
    int i = 0;
    while (i < n && isSpaceOrTab(content[i]))
        ++i;
    if (const std::optional<Heading> h = heading(content)) {
        // heading accepts only spaces before the hashes, so i is on the first one: "## Hi" colours
        // {0, 2} and sets {2, 3} in bold.
        paint.colour({ i, h->level }, Palette::brand());
        paint.font({ i + h->level, n - i - h->level }, m_fonts.bold);
        styleInline(paint, content, i + h->level, QFont::Bold);
        return;
    }
    if (i < n && content[i] == u'>') {
        // Nested quotes are passed in one go: in "> > a" the marks at 0 and 2 are painted and j
        // stops at 4. The inline rules run after the text colour, so that a link's colour replaces
        // it.
        int j = i;
        for (; j < n && (content[j] == u' ' || content[j] == u'>'); ++j) {
            if (content[j] == u'>')
                paint.marker({ j, 1 });
        }
        if (j < n)
            paint.colour({ j, n - j }, Palette::textSecondary());
        styleInline(paint, content, j, QFont::Normal);
        return;
    }
    const QStringView t = trimmed(content);
    // Tested before the list rule, which would take "* * *" for a bullet.
    if (isThematicBreak(t)) {
        paint.marker({ 0, n });
        return;
    }
    if (const std::optional<int> end = listMarkerEnd(content, i)) {
        styleListItem(content, location, i, *end);
        return;
    }
    if (t.startsWith(u'|')) {
        for (int j = 0; j < n; ++j) {
            if (content[j] == u'|')
                paint.marker({ j, 1 });
        }
        const bool delimiterRow = std::all_of(t.begin(), t.end(),
            [](QChar c) { return c == u'|' || c == u'-' || c == u':' || c == u' '; });
        if (delimiterRow)
            paint.marker({ 0, n });
        else
            styleInline(paint, content, 0, QFont::Normal);
        return;
    }
    // Only the line that starts the comment is caught, as the walk keeps no state for comments.
    if (t.startsWith(u"<!--")) {
        paint.marker({ 0, n });
        return;
    }
    styleInline(paint, content, 0, QFont::Normal);
}

void ScopeWalk::styleListItem(QStringView content, int location, int indent, int markerEnd)
{
    const LinePainter paint(m_storage, m_fonts, location);
    const int n = int(content.size());
    paint.colour({ indent, markerEnd - indent }, Palette::brand());
    int e = markerEnd;
    // The e + 2 tests keep content[e + 2] inside the line. For "- [x] a", markerEnd is 1, e moves
    // to 2, the box is {2, 3} and inline scanning starts at 5.
    if (e + 2 < n && content[e] == u' ')
        ++e;
    if (e + 2 < n && content[e] == u'[' && content[e + 2] == u']') {
        const bool ticked = content[e + 1] == u'x' || content[e + 1] == u'X';
        if (ticked)
            paint.colour({ e, 3 }, Palette::brand());
        else
            paint.marker({ e, 3 });
        styleInline(paint, content, e + 3, QFont::Normal);
        return;
    }
    styleInline(paint, content, e, QFont::Normal);
}

} // namespace

Fonts::Fonts(qreal size)
{
    regular = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    // Display fonts carry pixel sizes, which are whole.
    regular.setPixelSize(std::max(1, qRound(size)));
    regular.setWeight(QFont::Normal);
    regular.setItalic(false);
    bold = regular;
    bold.setWeight(QFont::Bold);
    italicFont = regular;
    italicFont.setItalic(true);
    boldItalicFont = bold;
    boldItalicFont.setItalic(true);
}

Attributes baseAttributes(qreal size)
{
    return { { kFontAttribute, Fonts(size).regular },
        { kForegroundColorAttribute, Palette::textPrimary() } };
}

std::vector<Section> apply(TextStorage& storage, qreal size)
{
    if (storage.length() == 0)
        return {};
    storage.beginEditing();
    // style only adds attributes, so without this reset the colours of a construct that is gone
    // would stay.
    storage.setAttributes(baseAttributes(size), { 0, storage.length() });
    std::vector<Section> sections;
    if (storage.length() <= kMaxStyledLength)
        sections = style(storage, size, { 0, storage.length() });
    storage.endEditing();
    return sections;
}

std::vector<Section> style(TextStorage& storage, qreal size, TextRange scope)
{
    scope = scope.clamped(storage.length());
    if (scope.isEmpty())
        return {};
    const Fonts fonts(size);
    // The walk starts with nothing open, so a scope that begins inside a fenced block would have
    // its closing line read as an opening one.
    ScopeWalk walk(storage, fonts);
    const QString text = storage.string();
    int location = scope.location;
    while (location < scope.end()) {
        const TextRange line = storage.text().paragraphRange({ location, 0 });
        walk.step(line, contentOf(text, line));
        location = line.end();
    }
    return walk.finish(scope.end());
}

bool hasMultilineMarker(const TextStorage& storage, TextRange range)
{
    const int length = storage.length();
    if (length == 0 || length > kMaxStyledLength)
        return false;
    const TextRange lines = storage.text().paragraphRange(range.clamped(length));
    const QStringView covered = QStringView(storage.string()).mid(lines.location, lines.length);
    bool first = true;
    // Splitting at LF leaves a CR on the piece, which fenceMarker tolerates: behind the run it
    // looks for nothing but backticks.
    for (const QStringView piece : covered.tokenize(u'\n')) {
        if (first && lines.location == 0 && opensFrontMatter(piece))
            return true;
        first = false;
        if (fenceMarker(piece))
            return true;
    }
    return false;
}

std::optional<Heading> heading(QStringView line)
{
    const qsizetype n = line.size();
    qsizetype i = 0;
    while (i < n && line[i] == u' ')
        ++i;
    if (i > 3)
        return std::nullopt;
    qsizetype end = i;
    while (end < n && line[end] == u'#')
        ++end;
    const int level = int(end - i);
    // A space, a tab or the end of the line must follow the hashes: "#" alone is a heading with an
    // empty title, "#a" is none.
    if (level < 1 || level > 6 || (end < n && !isSpaceOrTab(line[end])))
        return std::nullopt;
    QStringView title = trimmed(line.mid(end));
    // For "## Hi ##" the title goes from "Hi ##" to "Hi ", which is why it is trimmed once more
    // below.
    while (title.endsWith(u'#'))
        title.chop(1);
    return Heading { level, trimmed(title).toString() };
}

// The result is a view into the caller's text. A no-break space counts as whitespace here, a line
// feed does not.
QStringView trimmed(QStringView text)
{
    const auto isWhitespace
        = [](QChar c) { return c == u'\t' || c.category() == QChar::Separator_Space; };
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && isWhitespace(text[start]))
        ++start;
    while (end > start && isWhitespace(text[end - 1]))
        --end;
    return text.mid(start, end - start);
}

bool closesFence(QStringView line, QStringView openingRun)
{
    const std::optional<QString> run = fenceMarker(line);
    if (!run || openingRun.isEmpty() || run->front() != openingRun.front()
        || run->size() < openingRun.size())
        return false;
    // fenceMarker has checked the indent and the run. What remains is that nothing else follows:
    // "~~~~" closes "~~~", while "~~~ c" does not.
    const QChar c = run->front();
    const QStringView t = trimmed(line);
    return std::all_of(t.begin(), t.end(), [c](QChar unit) { return unit == c; });
}

std::optional<QString> fenceMarker(QStringView line)
{
    const qsizetype n = line.size();
    qsizetype i = 0;
    while (i < n && line[i] == u' ')
        ++i;
    if (i > 3 || i == n || (line[i] != u'`' && line[i] != u'~'))
        return std::nullopt;
    const QChar c = line[i];
    qsizetype end = i;
    while (end < n && line[end] == c)
        ++end;
    // A backtick later in the line, as in "```a```", makes it inline code instead of a fence;
    // tildes have no such rule.
    if (end - i < 3 || (c == u'`' && line.mid(end).contains(u'`')))
        return std::nullopt;
    return line.mid(i, end - i).toString();
}

} // namespace wendroft::SourceStyler
