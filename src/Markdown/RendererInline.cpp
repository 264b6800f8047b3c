/*
 * Turns a range of attributed text into inline Markdown, choosing delimiters, HTML tags and
 * escapes by what stands beside them. Text with nothing special in it is returned directly by
 * inlineMarkdown; otherwise gatherRuns cuts the range into runs whose characters are views held in
 * one array of grapheme clusters. Facts about the whole range are collected in an EscapeContext
 * before emitLinks starts, and only the dollar flag may be settled later, by a second pass.
 * emitLinks hands each link group to emitStyled, which recurses through emitSpan for nested styles
 * and ends in emitLeaves. Runs, masks and neighbour lookups share one index, counted in clusters
 * from the start of the range, so whoever splits or merges runs must keep Run::start in step with
 * it.
 */
#include "Markdown/Renderer.h"

#include "BlockModel/AttributeKeys.h"
#include "BlockModel/ImageAttachment.h"
#include "BlockModel/MathAttachment.h"
#include "Markdown/EmojiShortcode.h"
#include "Markdown/Footnote.h"
#include "Markdown/InlineMath.h"

#include <QTextBoundaryFinder>

#include <algorithm>

namespace wendroft {

namespace {

using Run = Renderer::Run;
using EscapeContext = Renderer::EscapeContext;
using Characters = Renderer::Characters;

// The line break within a paragraph. How it is written depends on where it stands: escapeText,
// codeSpan and the raw branch of emitLeaves each replace it differently.
const QChar kHardBreak(0x2028);

// Compares the whole cluster: a character carrying a combining mark does not match its bare form,
// and an empty view matches nothing.
bool is(QStringView c, char16_t ch)
{
    return c.size() == 1 && c.front() == ch;
}

// Classifies a cluster by its base character: later scalars, such as combining marks, are ignored.
// An empty view gives 0 and a lone surrogate comes back as its own unit.
char32_t firstScalar(QStringView c)
{
    if (c.isEmpty())
        return 0;
    if (c.size() > 1 && c[0].isHighSurrogate() && c[1].isLowSurrogate())
        return QChar::surrogateToUcs4(c[0], c[1]);
    return c[0].unicode();
}

// Whitespace by the character's own properties; U+2028 counts too.
bool isWhitespace(QStringView c)
{
    return !c.isEmpty() && QChar::isSpace(firstScalar(c));
}

bool isLetterOrNumber(QStringView c)
{
    return !c.isEmpty() && QChar::isLetterOrNumber(firstScalar(c));
}

// Bold, linked and emoji runs are plain too. Code, raw HTML and attachments are written by rules
// of their own, so their characters must not count when escapes are decided, and trim must not
// move their spaces.
bool isPlain(const Run& run)
{
    return !run.style.testFlag(InlineStyleFlag::Code) && !run.raw && !run.attachment;
}

// Null both for a run without an attachment and for one of another kind, since dynamic_cast passes
// a null pointer through; callers need to test only the result.
const MathAttachment* mathOf(const Run& run)
{
    return dynamic_cast<const MathAttachment*>(run.attachment.get());
}

const ImageAttachment* imageOf(const Run& run)
{
    return dynamic_cast<const ImageAttachment*>(run.attachment.get());
}

// Appends the text's grapheme clusters: at most one per code unit.
void appendGraphemes(Characters& chars, QStringView text)
{
    // In ASCII text without carriage returns every code unit is a cluster of its own.
    if (std::ranges::all_of(text, [](QChar c) { return c.unicode() < 0x80 && c != u'\r'; })) {
        // The views point into the text's own storage, so that string has to outlive the array.
        for (qsizetype i = 0; i < text.size(); ++i)
            chars.push_back(text.sliced(i, 1));
        return;
    }
    // Here one entry can cover several code units: a letter with a combining accent, an emoji
    // sequence or "\r\n" becomes a single character.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text.data(), int(text.size()));
    int start = 0;
    while (start < text.size()) {
        int next = int(finder.toNextBoundary());
        // The finder gives -1 once it has no further boundary. Taking the rest as one cluster then
        // keeps start moving forward, so the loop ends.
        if (next <= start)
            next = int(text.size());
        chars.push_back(text.mid(start, next - start));
        start = next;
    }
}

QString joined(std::span<const QStringView> chars)
{
    // The sum of the lengths is compared with the distance from the first view's start to the last
    // one's end. Views of 1, 2 and 1 units without gaps span exactly 4 units and can be copied at
    // once; with a gap the two numbers differ and the pieces are appended singly.
    qsizetype length = 0;
    for (QStringView c : chars)
        length += c.size();
    // Mostly the characters stand side by side in the text: one copy of them all.
    if (!chars.empty()
        && chars.back().data() + chars.back().size() - chars.front().data() == length)
        return QStringView(chars.front().data(), length).toString();
    QString text;
    text.reserve(length);
    for (QStringView c : chars)
        text += c;
    return text;
}

// Brings its own leading space, so callers append it straight after the destination. An empty
// title is written like a missing one, as nothing.
QString titlePart(const std::optional<QString>& title)
{
    if (!title || title->isEmpty())
        return {};
    QString escaped = *title;
    // Backslashes go first; the other way round, those just added before the quotes would be
    // doubled. The title a"b becomes a\"b.
    escaped.replace(u'\\', QStringLiteral("\\\\")).replace(u'"', QStringLiteral("\\\""));
    return QStringLiteral(" \"") + escaped + u'"';
}

// Takes a signed index so that callers can ask for the place before the first character or after
// the last. They get nothing there, which stands for the edge of the text.
std::optional<QStringView> charAt(const Characters& chars, qsizetype index)
{
    if (index < 0 || index >= qsizetype(chars.size()))
        return std::nullopt;
    return chars[index];
}

// The characters at the edges of runs where "**", "*" or "~~" may be written. A lone "~" there
// would join a "~~" delimiter (cmark-gfm's strikethrough reads single tildes too) or keep a "**"
// beside it from opening.
std::vector<bool> delimiterNeighbours(const std::vector<Run>& runs, std::size_t count)
{
    // Only the styles that can be written with "*" or "~" delimiters matter; the others use tags
    // or "==".
    const InlineStyle delimited
        = InlineStyleFlag::Strikethrough | InlineStyleFlag::Bold | InlineStyleFlag::Italic;
    std::vector<bool> marks(count, false);
    for (std::size_t i = 0; i < runs.size(); ++i) {
        const Run& run = runs[i];
        const bool here = (run.style & delimited) != InlineStyle();
        const bool before = i > 0 && (runs[i - 1].style & delimited) != InlineStyle();
        const bool after = i + 1 < runs.size() && (runs[i + 1].style & delimited) != InlineStyle();
        if (run.chars.empty())
            continue;
        // Runs are looked at from both sides. With a bold "a" at index 0 and a plain "~b" after
        // it, index 1 is marked because the run before is bold, so that "~" is escaped even when
        // it is the only one in the text.
        if (here || before)
            marks[run.start] = true;
        if (here || after)
            marks[run.start + run.chars.size() - 1] = true;
    }
    return marks;
}

// Whether raw characters that follow the last run belong to the same piece of inline HTML: one
// piece ends with ">" and the next begins with "<", so a cut anywhere else lies inside a piece.
bool continuesRawPiece(const std::vector<Run>& runs, std::span<const QStringView> chars)
{
    // Both sides must hold at least one character, as back() and front() are read below.
    // gatherRuns ensures it by dropping empty runs before it asks.
    if (runs.empty() || !runs.back().raw || runs.back().attachment)
        return false;
    // After "<b" a run starting with ">" continues the piece, while "<i>" after "<b>" starts a new
    // one.
    return !(is(runs.back().chars.back(), u'>') && is(chars.front(), u'<'));
}

// The pairs of characters in plain text that call for escapes, found in one pass.
struct PlainMarks
{
    bool footnote = false; // "[^"
    bool brackets = false; // "](", "][" or "]:"
    bool equals = false; // "=="
    bool dollar = false;
};

PlainMarks plainMarks(QStringView text)
{
    PlainMarks marks;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        // A zero stands in after the last unit, so a trailing "[" or "=" forms no pair.
        const char16_t next = i + 1 < text.size() ? text[i + 1].unicode() : 0;
        switch (c) {
        case u'[':
            marks.footnote = marks.footnote || next == u'^';
            break;
        case u']':
            marks.brackets = marks.brackets || next == u'(' || next == u'[' || next == u':';
            break;
        case u'=':
            marks.equals = marks.equals || next == u'=';
            break;
        case u'$':
            marks.dollar = true;
            break;
        default:
            break;
        }
    }
    return marks;
}

// One span of a style over runs: [start, end).
struct StyleSpan
{
    std::size_t start = 0;
    std::size_t end = 0;
    InlineStyleFlag style = InlineStyleFlag::Bold;
};

// The delimiter character the written text ends in, unless it is escaped.
std::optional<QChar> closingDelimiter(const QString& written)
{
    if (written.isEmpty() || (written.back() != u'*' && written.back() != u'~'))
        return std::nullopt;
    // An odd number of backslashes escapes the delimiter, an even number only escapes the
    // backslashes themselves. With one before a final "*" the result is nothing; with two it is
    // "*".
    qsizetype backslashes = 0;
    while (backslashes + 1 < written.size() && written[written.size() - 2 - backslashes] == u'\\')
        ++backslashes;
    return backslashes % 2 == 0 ? std::optional(written.back()) : std::nullopt;
}

// Writes one span: blanks at its edges go outside the delimiters, since "** a **" would not read
// as bold. The core is emitted with this style added to the excluded ones, which keeps the
// recursion from finding the same span again. A span of blanks alone has an empty core and gets no
// delimiters at all.
QString emitSpan(std::span<const Run> runs, InlineStyleFlag style, InlineStyle excluded,
    const EscapeContext& ctx, std::optional<QChar> writtenBefore)
{
    const Renderer::Trimmed trimmed = Renderer::trim(runs);
    QString out = Renderer::emitLeaves(trimmed.lead, ctx);
    if (!trimmed.core.empty()) {
        const Run& first = trimmed.core.front();
        const Run& last = trimmed.core.back();
        const QString inner = Renderer::emitStyled(trimmed.core, excluded | style, ctx);
        // The delimiters stand beside what is written, which may open with a nested delimiter,
        // a tag, an escape or a shortcode rather than with the run's own character. A nested
        // delimiter of the same character merges with ours into one run: look past it.
        const QChar own = style == InlineStyleFlag::Strikethrough ? u'~' : u'*';
        // Example: a bold span whose inner text is "*a* b" has its leading "*" skipped, so the
        // opening character is "a". The skipped view serves only this test; wrap receives the
        // whole inner text.
        QStringView written(inner);
        while (!written.isEmpty() && written.front() == own)
            written = written.sliced(1);
        const QStringView opening = written.isEmpty()
            ? Renderer::edgeCharacter(first, Renderer::Edge::Start)
            : written.first(written.front().isHighSurrogate() && written.size() > 1 ? 2 : 1);
        written = QStringView(inner);
        while (!written.isEmpty() && written.back() == own)
            written.chop(1);
        const QStringView closing = written.isEmpty()
            ? Renderer::edgeCharacter(last, Renderer::Edge::End)
            : written.last(written.back().isLowSurrogate() && written.size() > 1 ? 2 : 1);
        // Leading blanks already written to out separate the two delimiters, so a clash is
        // possible only while out is empty.
        const bool joinsDelimiter = out.isEmpty() && writtenBefore == own;
        // The outer neighbours come from the characters of the whole range, not from this span, so
        // a span at the start of a nested call still sees what precedes it. Trimming may have
        // moved the core's first and last run, hence their own start and length are used.
        out += Renderer::wrap(style, inner, opening, closing, charAt(ctx.allChars, first.start - 1),
            charAt(ctx.allChars, last.start + qsizetype(last.chars.size())),
            joinsDelimiter ? Renderer::Beside::SameDelimiter : Renderer::Beside::Text);
    }
    out += Renderer::emitLeaves(trimmed.trail, ctx);
    return out;
}

// Styles in excluded are passed over because an enclosing span already writes them. The result is
// empty when no run at or after the given index carries another style, and its positions count
// from the beginning of runs, not from that index.
std::optional<StyleSpan> outermostSpan(
    std::span<const Run> runs, std::size_t from, InlineStyle excluded)
{
    // The span that opens first goes outside; of those opening together, the longest, and at
    // equal lengths the style tried first.
    const auto open = [excluded](const Run& run) {
        return std::ranges::any_of(Renderer::flags, [&](InlineStyleFlag style) {
            return !excluded.testFlag(style) && run.style.testFlag(style);
        });
    };
    const auto first = std::find_if(runs.begin() + qsizetype(from), runs.end(), open);
    if (first == runs.end())
        return std::nullopt;
    const std::size_t start = std::size_t(first - runs.begin());
    std::optional<StyleSpan> chosen;
    for (const InlineStyleFlag style : Renderer::flags) {
        if (excluded.testFlag(style) || !first->style.testFlag(style))
            continue;
        // Example: with a first run in bold and italic and a second in bold only, bold ends at 2
        // and italic at 1. Bold goes outside, and the italic part is found again when the content
        // of the bold span is emitted.
        std::size_t end = start;
        while (end < runs.size() && runs[end].style.testFlag(style))
            ++end;
        if (!chosen || end > chosen->end)
            chosen = StyleSpan { start, end, style };
    }
    return chosen;
}

// Whether the range is written as its characters stand: its runs carry no style, link, raw HTML,
// emoji or attachment, and it holds none of the characters that are escaped or written otherwise
// in some context. Most paragraphs of prose are, and take no runs and no escaping pass.
bool writtenAsItStands(const AttributedString& text, TextRange range)
{
    // The list below has to cover every character that escapeText treats specially. A new case
    // there needs its character here as well, or text containing it would take the short way and
    // never reach the escape.
    const QStringView characters = QStringView(text.string()).sliced(range.location, range.length);
    const bool special = std::ranges::any_of(characters, [](QChar c) {
        switch (c.unicode()) {
        case u'\\':
        case u'`':
        case u'*':
        case u'_':
        case u'[':
        case u']':
        case u'~':
        case u'=':
        case u'<':
        case u'&':
        case u'|':
        case u'$':
        case u'\r':
        case 0x2028:
            return true;
        default:
            return false;
        }
    });
    if (special)
        return false;
    bool plain = true;
    text.enumerateAttributes(range, [&](const Attributes& attributes, TextRange, bool& stop) {
        plain = attributes.value(kInlineAttribute).toInteger() == 0
            && !attributes.contains(kLinkAttribute) && !attributes.contains(kRawAttribute)
            && !attributes.contains(kEmojiAttribute) && !attributes.contains(kAttachmentAttribute);
        stop = !plain;
    });
    return plain;
}

// Works on a copy, so the caller's context stays unchanged for the text after the link.
EscapeContext bracketsEscaped(const EscapeContext& context)
{
    EscapeContext escaped = context;
    escaped.escapeBrackets = true;
    return escaped;
}

} // namespace

// The order matters: when two styles cover the same runs, the one listed earlier goes outside.
// Bold and italic over "a" thus give "***a***", with the bold delimiters outermost. Code is absent
// because emitLeaves writes its backticks, so outermostSpan never opens a span for it.
const std::array<InlineStyleFlag, 8> Renderer::flags { InlineStyleFlag::Strikethrough,
    InlineStyleFlag::Underline, InlineStyleFlag::Highlight, InlineStyleFlag::Bold,
    InlineStyleFlag::Italic, InlineStyleFlag::Kbd, InlineStyleFlag::Subscript,
    InlineStyleFlag::Superscript };

QString Renderer::Run::text() const
{
    return joined(chars);
}

// Compares the contents when the pointers differ, since equal links parted by other text are held
// in separate objects. Two runs without a link count as the same, which lets emitLinks group
// unlinked text too.
bool Renderer::Run::hasSameLink(const Run& other) const
{
    return link == other.link || (link && other.link && *link == *other.link);
}

// The entry point. Decisions that need the whole range, such as whether brackets or "==" could
// pair up, are made here once, so that escapeText can work on a single run with the context alone.
QString Renderer::inlineMarkdown(TextRange range, InlineContext context) const
{
    if (range.length <= 0)
        return {};
    if (writtenAsItStands(m_text, range))
        return ns().sliced(range.location, range.length);
    const auto [runs, allChars] = gatherRuns(range);
    // Only plain runs are joined, without what stands between them. A "]" and a "(" on either side
    // of a code run therefore count as a pair, which at worst costs an escape that was not needed.
    QString plainText;
    qsizetype tildes = 0;
    for (const Run& run : runs) {
        if (!isPlain(run))
            continue;
        plainText += run.text();
        tildes += std::ranges::count_if(run.chars, [](QStringView c) { return is(c, u'~'); });
    }

    // Filled by position, so it must follow the order of the fields: four escape flags that start
    // off, then two masks that start empty. An empty mask means that no character is marked.
    EscapeContext ctx { allChars, context, false, false, false, false, {}, {} };
    const PlainMarks marks = plainMarks(plainText);
    if (marks.footnote)
        ctx.mask = footnoteMask(runs, allChars);
    QString bracketText = plainText;
    bool brackets = marks.brackets;
    if (!ctx.mask.empty()) {
        // Footnote references are written as they stand, so their brackets must not count.
        bracketText.clear();
        for (const Run& run : runs) {
            if (!isPlain(run))
                continue;
            for (std::size_t i = 0; i < run.chars.size(); ++i) {
                // A placeholder keeps the neighbours apart. If "[^1]" were simply left out of
                // "a][^1]:", the remaining "]" and ":" would meet and look like a pair.
                if (ctx.mask[run.start + i])
                    bracketText += QChar(0);
                else
                    bracketText += run.chars[i];
            }
        }
        brackets = plainMarks(bracketText).brackets;
    }
    // A single "~" has no partner to pair with and is escaped only where besideDelimiter marks it.
    ctx.escapeTilde = tildes > 1;
    ctx.besideDelimiter = delimiterNeighbours(runs, allChars.size());
    ctx.escapeBrackets = brackets;
    if (marks.equals) {
        Characters plain;
        for (const Run& run : runs) {
            if (isPlain(run))
                plain.insert(plain.end(), run.chars.begin(), run.chars.end());
        }
        // The scan works on the plain characters alone, since "==" inside code or raw HTML is
        // written without escapes.
        ctx.escapeEquals = wouldFormHighlight(plain);
    }

    // The context has to be complete by now; only escapeDollar is left off, as that choice needs
    // the finished text.
    QString result = emitLinks(runs, ctx);
    if (marks.dollar) {
        QStringList formulas;
        for (const Run& run : runs) {
            if (const MathAttachment* math = mathOf(run)) {
                // Pipes are escaped just as emitLeaves does it. Otherwise a formula in a table
                // cell would differ from its written form and force needless escapes on every
                // plain "$".
                QString latex = math->latex();
                if (context == InlineContext::TableCell)
                    latex.replace(u'|', QStringLiteral("\\|"));
                formulas << latex;
            }
        }
        // A plain "$" that would read as a formula with its neighbours is escaped, all of them.
        if (InlineMath::sources(result) != formulas) {
            ctx.escapeDollar = true;
            result = emitLinks(runs, ctx);
        }
    }
    return result;
}

// Collects clusters and runs in one pass over the attributes. Stretches with equal attributes are
// merged, so a boundary made only by an attribute that is not read here does not split a span.
std::pair<std::vector<Run>, Characters> Renderer::gatherRuns(TextRange range) const
{
    // Sized once: a long paragraph's runs would otherwise be moved to fresh memory again and again.
    std::size_t attributeRuns = 0;
    // The count is an upper bound: merged, empty and skipped stretches add no run.
    m_text.enumerateAttributes(
        range, [&](const Attributes&, TextRange, bool&) { ++attributeRuns; });
    std::vector<Run> runs;
    runs.reserve(attributeRuns);
    Characters allChars;
    // Never reallocated while the runs are made, so that their views stay valid.
    allChars.reserve(std::size_t(range.length));
    const QString& string = ns();
    m_text.enumerateAttributes(range, [&](const Attributes& attributes, TextRange run, bool&) {
        const int style = int(attributes.value(kInlineAttribute).toInteger());
        std::shared_ptr<const LinkInfo> link;
        if (const AttributeValue destination = attributes.value(kLinkAttribute);
            destination.isString()) {
            const AttributeValue title = attributes.value(kLinkTitleAttribute);
            LinkInfo info { destination.toString(),
                title.isString() ? std::optional(title.toString()) : std::nullopt };
            // Sharing the previous run's object for an equal link makes the pointer comparison
            // further down succeed, so the runs can merge.
            link = !runs.empty() && runs.back().link && *runs.back().link == info
                ? runs.back().link
                : std::make_shared<const LinkInfo>(std::move(info));
        }
        const bool raw = attributes.contains(kRawAttribute);
        std::optional<QString> emoji;
        if (const AttributeValue name = attributes.value(kEmojiAttribute); name.isString())
            emoji = name.toString();
        std::shared_ptr<const TextAttachment> attachment;
        if (const auto it = attributes.constFind(kAttachmentAttribute); it != attributes.cend()) {
            attachment = it->as<TextAttachment>();
            // Attachments that are neither image nor formula are left out before any character is
            // added. The stored characters thus stay contiguous, and the runs on both sides may
            // still merge.
            if (!std::dynamic_pointer_cast<const ImageAttachment>(attachment)
                && !std::dynamic_pointer_cast<const MathAttachment>(attachment))
                return;
        }
        const std::size_t first = allChars.size();
        appendGraphemes(allChars, QStringView(string).mid(run.location, run.length));
        const std::size_t count = allChars.size() - first;
        if (count == 0)
            return;
        const InlineStyle inlineStyle = InlineStyle::fromInt(style);
        if (!attachment && !runs.empty() && !runs.back().attachment
            && runs.back().style == inlineStyle && runs.back().link == link
            && runs.back().raw == raw && runs.back().emoji == emoji) {
            Run& last = runs.back();
            // Extending the view is enough because the new clusters were stored directly behind
            // the last run's own. This relies on nothing being appended to allChars without also
            // going into a run.
            last.chars = { last.chars.data(), last.chars.size() + count };
        } else if (raw && !attachment
            && continuesRawPiece(
                runs, std::span<const QStringView>(allChars.data() + first, count))) {
            // A delimiter or a link bracket inside the HTML would change the HTML; the piece
            // keeps only what covers all of it.
            Run& piece = runs.back();
            // If "<b" is bold and italic and its closing ">" only bold, the piece remains bold.
            piece.style &= inlineStyle;
            if (piece.link != link)
                piece.link.reset();
            if (piece.emoji != emoji)
                piece.emoji.reset();
            piece.chars = { piece.chars.data(), piece.chars.size() + count };
        } else {
            // The start is the position in allChars, which is also the index into the masks.
            runs.push_back({ std::span<const QStringView>(allChars.data() + first, count),
                int(first), inlineStyle, link, raw, attachment, emoji });
        }
    });
    // The runs hold views into the storage of allChars, so both are handed over together by
    // moving; a copied array would not be the one the runs point to.
    return { std::move(runs), std::move(allChars) };
}

// Marks the characters of footnote references, which escapeText then copies untouched. The mask is
// either as long as chars or, when no reference was found, empty.
std::vector<bool> Renderer::footnoteMask(const std::vector<Run>& runs, const Characters& chars)
{
    std::vector<bool> eligible(chars.size(), false);
    for (const Run& run : runs) {
        if (isPlain(run))
            std::fill_n(eligible.begin() + run.start, run.chars.size(), true);
    }
    // One string per cluster, so that positions returned by tokenEnd are valid for chars and
    // eligible too.
    QStringList characters;
    characters.reserve(qsizetype(chars.size()));
    for (QStringView c : chars)
        characters << c.toString();
    std::vector<bool> mask(chars.size(), false);
    bool masked = false;
    const int count = int(chars.size());
    int j = 0;
    while (j < count) {
        if (eligible[j] && is(chars[j], u'[')) {
            const std::optional<int> end = Footnote::tokenEnd(characters, j);
            // The end is exclusive. A token counts only if all of it is plain text, so one that
            // reaches into code is rejected, and so is one followed by "(" or "[", which would
            // read as a link.
            if (end && std::all_of(eligible.begin() + j, eligible.begin() + *end, std::identity())
                && (*end == count || (!is(chars[*end], u'(') && !is(chars[*end], u'[')))) {
                std::fill(mask.begin() + j, mask.begin() + *end, true);
                masked = true;
                j = *end;
                continue;
            }
        }
        ++j;
    }
    return masked ? mask : std::vector<bool>();
}

// Tells whether plain text holds an opening "==" and a later closing one with at least one
// character between. The shortest match, "==a==", has five characters, so four or fewer cannot
// match.
bool Renderer::wouldFormHighlight(const Characters& chars)
{
    const int count = int(chars.size());
    if (count <= 4)
        return false;
    const auto eq = [&](int i) { return is(chars[i], u'='); };
    const auto blank = [&](int i) { return isWhitespace(chars[i]); };
    // An opening "==" at i pairs with any closing "==" ending at j >= i + 5: the last one
    // decides.
    int lastClose = count;
    // Walks back to the last place where a closing "==" can end: no blank before it and no third
    // "=" after it. In "a == b == c" the right-hand pair follows a space and is refused, so the
    // search drops below 5 and the result is false.
    while (lastClose >= 5
        && !(eq(lastClose - 2) && eq(lastClose - 1) && !blank(lastClose - 3)
            && (lastClose == count || !eq(lastClose))))
        --lastClose;
    // In "x==ab==" the closing pair ends at 7. At i = 1 there is no "=" before the pair and "a"
    // follows it, and 1 + 5 is within 7, so the text would form a highlight.
    for (int i = 0; i + 5 <= lastClose; ++i) {
        if (eq(i) && eq(i + 1) && (i == 0 || !eq(i - 1)) && !blank(i + 2) && !eq(i + 2))
            return true;
    }
    return false;
}

// Links are the outermost layer: styles are written inside each group, so bold text that runs into
// a link is closed before the bracket and opened again within it.
QString Renderer::emitLinks(const std::vector<Run>& runs, const EscapeContext& ctx)
{
    QString out;
    std::size_t i = 0;
    while (i < runs.size()) {
        std::size_t end = i + 1;
        while (end < runs.size() && runs[end].hasSameLink(runs[i]))
            ++end;
        const std::span<const Run> group(runs.data() + i, end - i);
        const std::shared_ptr<const LinkInfo>& link = runs[i].link;
        // A bracket left bare inside link text would close or reopen the link. The context is
        // copied only to change that: its masks are as long as the paragraph.
        const QString inner = link && !ctx.escapeBrackets
            ? emitStyled(group, {}, bracketsEscaped(ctx))
            : emitStyled(group, {}, ctx);
        if (!link) {
            out += inner;
        } else {
            QString text;
            bool styled = false;
            for (const Run& run : group) {
                styled = styled || run.style.toInt() != 0;
                if (!run.attachment)
                    text += run.text();
            }
            // The short form in angle brackets shows only the address, so it is used only where
            // nothing would be lost: no title, no style, and a visible text equal to the
            // destination.
            if (!link->title && !styled && text == link->destination && isAbsoluteURI(text)) {
                out += u'<' + text + u'>';
            } else {
                // A "!" written just before the bracket would turn the link into an image.
                if (out.endsWith(u'!') && !out.endsWith(QStringLiteral("\\!")))
                    out.insert(out.size() - 1, u'\\');
                out += u'[' + inner + QStringLiteral("](") + formatDestination(link->destination)
                    + titlePart(link->title) + u')';
            }
        }
        i = end;
    }
    return out;
}

// Example: a bold "a" next to an italic "b". The first span gives "**a**"; closingDelimiter then
// reports "*", so emitSpan writes the second one with an em tag rather than a "*" that would merge
// with the stars before it.
QString Renderer::emitStyled(
    std::span<const Run> runs, InlineStyle excluded, const EscapeContext& ctx)
{
    // Spans side by side are written in turn; only a span's content recurses, with its style
    // excluded, so the depth is bounded by the number of styles.
    QString out;
    std::size_t at = 0;
    while (at < runs.size()) {
        const std::optional<StyleSpan> span = outermostSpan(runs, at, excluded);
        if (!span) {
            out += emitLeaves(runs.subspan(at), ctx);
            break;
        }
        out += emitLeaves(runs.subspan(at, span->start - at), ctx);
        out += emitSpan(runs.subspan(span->start, span->end - span->start), span->style, excluded,
            ctx, closingDelimiter(out));
        at = span->end;
    }
    return out;
}

// Moves blanks at both edges out of a span: a bold " a " yields lead " ", core "a" and trail " ",
// written as " **a** ". Line breaks count as blanks and move out too. The moved runs keep their
// style flags, but emitLeaves writes no delimiters for them.
Renderer::Trimmed Renderer::trim(std::span<const Run> runs)
{
    Trimmed result;
    std::vector<Run> core(runs.begin(), runs.end());
    std::size_t front = 0;
    // Spaces of code stand inside its backticks, not beside the delimiters: they stay in the span,
    // else a code run moved out would meet the next one and their backticks would join.
    while (front < core.size() && isPlain(core[front])) {
        const std::span<const QStringView> chars = core[front].chars;
        const auto lead
            = std::size_t(std::ranges::find_if_not(chars, isWhitespace) - chars.begin());
        if (lead == 0)
            break;
        if (lead == chars.size()) {
            result.lead.push_back(core[front++]);
            continue;
        }
        auto [left, right] = split(core[front], int(lead));
        result.lead.push_back(std::move(left));
        core[front] = std::move(right);
        break;
    }
    std::size_t back = core.size();
    std::vector<Run> trail;
    // Stops at front, so a span of blanks alone ends up wholly in lead and none of its runs is
    // listed twice.
    while (back > front && isPlain(core[back - 1])) {
        const std::span<const QStringView> chars = core[back - 1].chars;
        // The base of the reverse iterator lies just behind the last character that is not blank,
        // so the difference is the number of characters to keep.
        const auto kept = std::size_t(
            std::find_if_not(chars.rbegin(), chars.rend(), isWhitespace).base() - chars.begin());
        if (kept == chars.size())
            break;
        if (kept == 0) {
            trail.push_back(core[--back]);
            continue;
        }
        auto [left, right] = split(core[back - 1], int(kept));
        trail.push_back(std::move(right));
        core[back - 1] = std::move(left);
        break;
    }
    result.core.assign(core.begin() + front, core.begin() + back);
    // The trailing runs were collected from the end backwards and are put in reading order here.
    result.trail.assign(trail.rbegin(), trail.rend());
    return result;
}

// Cuts at a number of clusters, not code units. The second half's start moves along with its
// characters, as the mask and neighbour lookups depend on it; both halves keep the style, link and
// emoji of the whole.
std::pair<Run, Run> Renderer::split(const Run& run, int at)
{
    std::pair<Run, Run> halves { run, run };
    halves.first.chars = run.chars.first(std::size_t(at));
    halves.second.chars = run.chars.subspan(std::size_t(at));
    halves.second.start = run.start + at;
    return halves;
}

// Names the character a run shows at its edge once written, which for code, formulas and images is
// not the one stored in the text. emitSpan needs it only when the inner text is empty or made of
// delimiters alone.
QStringView Renderer::edgeCharacter(const Run& run, Edge edge)
{
    if (run.style.testFlag(InlineStyleFlag::Code))
        return u"`";
    if (mathOf(run))
        return u"$";
    if (run.attachment)
        return edge == Edge::Start ? u"!" : u")";
    if (run.chars.empty())
        return u" ";
    return edge == Edge::Start ? run.chars.front() : run.chars.back();
}

// Chooses between delimiters and HTML tags. Bold, italic and strikethrough take their delimiters
// only if those would be recognised at this spot, and fall back to tags, which do not depend on
// their neighbours.
QString Renderer::wrap(InlineStyleFlag style, const QString& inner, QStringView first,
    QStringView last, std::optional<QStringView> prev, std::optional<QStringView> next,
    Beside before)
{
    const auto tags = [&](QStringView name) {
        const QString tag = name.toString();
        return u'<' + tag + u'>' + inner + QStringLiteral("</") + tag + u'>';
    };
    QStringView delimiter;
    QStringView tag;
    switch (style) {
    case InlineStyleFlag::Underline:
        return tags(u"u");
    case InlineStyleFlag::Highlight:
        return QStringLiteral("==") + inner + QStringLiteral("==");
    case InlineStyleFlag::Subscript:
        return tags(u"sub");
    case InlineStyleFlag::Superscript:
        return tags(u"sup");
    case InlineStyleFlag::Kbd:
        return tags(u"kbd");
    case InlineStyleFlag::Bold:
        delimiter = u"**";
        tag = u"strong";
        break;
    case InlineStyleFlag::Italic:
        delimiter = u"*";
        tag = u"em";
        break;
    case InlineStyleFlag::Strikethrough:
        delimiter = u"~~";
        tag = u"del";
        break;
    // The inner text already carries its backticks from codeSpan.
    case InlineStyleFlag::Code:
        return inner;
    }
    // The flanking rules of a "*" or "~" run, seen from the characters beside the delimiters.
    const bool opens = !isWhitespace(first)
        && (!isPunctuation(first) || !prev || isWhitespace(*prev) || isPunctuation(*prev));
    const bool closes = !isWhitespace(last)
        && (!isPunctuation(last) || !next || isWhitespace(*next) || isPunctuation(*next));
    // Right after a closing "*" or "~", ours would join it in one run that reads otherwise.
    if (opens && closes && before == Beside::Text)
        return delimiter.toString() + inner + delimiter.toString();
    return tags(tag);
}

bool Renderer::isPunctuation(QStringView c)
{
    if (c.isEmpty())
        return false;
    const char32_t scalar = firstScalar(c);
    // The ASCII ranges take in symbols such as "$", "+", "=" and "~", which the Unicode
    // punctuation categories leave out but CommonMark counts as punctuation. Beyond ASCII only
    // those categories count here.
    if (scalar < 128)
        return (scalar >= 0x21 && scalar <= 0x2F) || (scalar >= 0x3A && scalar <= 0x40)
            || (scalar >= 0x5B && scalar <= 0x60) || (scalar >= 0x7B && scalar <= 0x7E);
    switch (QChar::category(scalar)) {
    case QChar::Punctuation_Connector:
    case QChar::Punctuation_Dash:
    case QChar::Punctuation_Open:
    case QChar::Punctuation_Close:
    case QChar::Punctuation_InitialQuote:
    case QChar::Punctuation_FinalQuote:
    case QChar::Punctuation_Other:
        return true;
    default:
        return false;
    }
}

// Writes runs without regard to their styles, apart from code; emitStyled has dealt with the
// others. The order of the branches decides: an attachment goes before raw HTML, and raw HTML
// before code.
QString Renderer::emitLeaves(std::span<const Run> runs, const EscapeContext& ctx)
{
    QString out;
    bool previousWasMath = false;
    for (const Run& run : runs) {
        const bool isMath = mathOf(run) != nullptr;
        if (const MathAttachment* math = mathOf(run)) {
            QString latex = math->latex();
            // Table rows are split at bare pipes before their inline content is read, so a pipe
            // needs its backslash even within a formula.
            if (ctx.context == InlineContext::TableCell)
                latex.replace(u'|', QStringLiteral("\\|"));
            // Two formulas side by side would read as one "$$" delimiter.
            if (previousWasMath)
                out += u' ';
            out += u'$' + latex + u'$';
        } else if (const ImageAttachment* image = imageOf(run)) {
            out += imageMarkdown(*image);
        } else if (run.raw) {
            // Raw HTML gets no escapes; only the stored line breaks turn back into newlines.
            out += run.text().replace(kHardBreak, u'\n');
        } else if (run.style.testFlag(InlineStyleFlag::Code)) {
            out += codeSpan(run.text(), ctx);
        } else {
            // A shortcode touching a letter or digit is not read back as one.
            const auto isWordCharacter = [](std::optional<QStringView> c) {
                return c && c->size() == 1 && c->front().unicode() < 128
                    && c->front().isLetterOrNumber();
            };
            std::optional<QString> shortcodes;
            // The neighbours are looked up in the whole range, so a letter in the adjacent run
            // counts as well. Without a shortcode the run is written as ordinary text.
            if (run.emoji && !isWordCharacter(charAt(ctx.allChars, run.start - 1))
                && !isWordCharacter(charAt(ctx.allChars, run.start + qsizetype(run.chars.size()))))
                shortcodes = EmojiShortcode::markdown(run.text(), *run.emoji);
            out += shortcodes ? *shortcodes : escapeText(run, ctx);
        }
        previousWasMath = isMath;
    }
    return out;
}

// Escapes one plain run. Most characters are decided by themselves or by a flag in the context,
// the others by the characters next to them, so that no more backslashes appear than needed.
QString Renderer::escapeText(const Run& run, const EscapeContext& ctx)
{
    // Written into room for the worst case, four units for one, without a call per character.
    qsizetype units = 0;
    for (const QStringView c : run.chars)
        units += c.size();
    // The factor four comes from a line break, one unit, that may be written as a four-unit br
    // tag; an escape takes only two.
    QString text(4 * units, Qt::Uninitialized);
    QChar* out = text.data();
    const auto put
        = [&out](QStringView piece) { out = std::copy(piece.begin(), piece.end(), out); };
    const Characters& all = ctx.allChars;
    for (std::size_t offset = 0; offset < run.chars.size(); ++offset) {
        const QStringView c = run.chars[offset];
        // The position in the whole range, by which the masks and neighbours are addressed; offset
        // counts within this run only.
        const qsizetype w = run.start + qsizetype(offset);
        // The neighbours are looked at only for the few characters whose escape depends on them.
        const auto prev = [&] { return charAt(all, w - 1); };
        const auto next = [&] { return charAt(all, w + 1); };
        // Footnote references and clusters of several units are copied unchanged. The cases below
        // can therefore rely on a single code unit.
        if ((!ctx.mask.empty() && ctx.mask[w]) || c.size() != 1) {
            put(c);
            continue;
        }
        const char16_t ch = c.front().unicode();
        const auto escaped = [&] {
            *out++ = u'\\';
            *out++ = c.front();
        };
        switch (ch) {
        case 0x2028: {
            // A heading has to stay on one line, so the break becomes a space.
            if (ctx.context == InlineContext::Heading) {
                *out++ = u' ';
            } else if (ctx.context == InlineContext::TableCell) {
                put(u"<br>");
            } else {
                // A backslash break at the very end would be read as a literal backslash.
                const bool atEnd = std::all_of(all.begin() + w + 1, all.end(),
                    [](QStringView n) { return is(n, u' ') || is(n, u'\t') || is(n, 0x2028); });
                // The test runs over the rest of the range, not just of this run. In a text ending
                // in two breaks, both are therefore written as tags.
                put(atEnd ? QStringView(u"<br>") : QStringView(u"\\\n"));
            }
            break;
        }
        case u'\\':
            put(u"\\\\");
            break;
        case u'`':
        case u'*':
            escaped();
            break;
        case u'_': {
            const std::optional<QStringView> before = prev();
            const std::optional<QStringView> after = next();
            // An underscore between letters or digits cannot open or close emphasis: "snake_case"
            // stays as it is, while "_a" becomes "\_a".
            if (before && after && isLetterOrNumber(*before) && isLetterOrNumber(*after))
                *out++ = c.front();
            else
                escaped();
            break;
        }
        case u'[':
        case u']':
            ctx.escapeBrackets ? escaped() : void(*out++ = c.front());
            break;
        case u'~':
            if (ctx.escapeTilde || (!ctx.besideDelimiter.empty() && ctx.besideDelimiter[w]))
                escaped();
            else
                *out++ = c.front();
            break;
        case u'=': {
            const auto isEquals = [](std::optional<QStringView> n) { return n && is(*n, u'='); };
            // A lone "=" is never escaped. Where a highlight could form, each "=" that touches
            // another one is.
            if (ctx.escapeEquals && (isEquals(prev()) || isEquals(next())))
                escaped();
            else
                *out++ = c.front();
            break;
        }
        case u'<': {
            const std::optional<QStringView> after = next();
            // Only what can begin a tag, comment or declaration is escaped: "<b" gets a backslash,
            // while "a < b" and "<3" stay readable.
            if (after
                && (QChar::isLetter(firstScalar(*after)) || is(*after, u'/') || is(*after, u'!')
                    || is(*after, u'?')))
                escaped();
            else
                *out++ = c.front();
            break;
        }
        case u'&':
            isEntityStart(all, int(w)) ? escaped() : void(*out++ = c.front());
            break;
        case u'|':
            ctx.context == InlineContext::TableCell ? escaped() : void(*out++ = c.front());
            break;
        case u'$':
            // Off in the first pass; inlineMarkdown turns it on and emits everything again if the
            // formulas found in the text do not match the attachments.
            ctx.escapeDollar ? escaped() : void(*out++ = c.front());
            break;
        default:
            *out++ = c.front();
        }
    }
    // Cuts off the unused room. The text must not be changed before this, as out points into its
    // buffer.
    text.truncate(out - text.constData());
    return text;
}

// Looks for up to 31 letters, digits or "#" followed by ";". "&amp;" matches with a count of 3;
// "&;" fails for want of a name, and "a & b" stops at the space. Without a semicolon the "&" can
// stand bare.
bool Renderer::isEntityStart(const Characters& chars, int at)
{
    int count = 0;
    for (std::size_t i = std::size_t(at) + 1; i < chars.size(); ++i) {
        const QStringView c = chars[i];
        if (is(c, u';'))
            return count >= 1 && count <= 31;
        if (c.size() != 1)
            return false;
        const char16_t ch = c.front().unicode();
        const bool name = (ch >= u'a' && ch <= u'z') || (ch >= u'A' && ch <= u'Z')
            || (ch >= u'0' && ch <= u'9') || ch == u'#';
        if (!name || ++count > 31)
            return false;
    }
    return false;
}

// Backslashes do not escape inside code, so backticks in the content are dealt with by a longer
// fence instead. Line breaks become spaces, and empty code gives no output, since two bare
// backticks would not read as a span.
QString Renderer::codeSpan(const QString& text, const EscapeContext& ctx)
{
    QString code = text;
    code.replace(kHardBreak, u' ').replace(u'\n', u' ');
    if (ctx.context == InlineContext::TableCell)
        code.replace(u'|', QStringLiteral("\\|"));
    if (code.isEmpty())
        return {};
    // One backtick longer than the longest run inside: for a`b the fence has two, so the inner one
    // cannot close the span.
    const QString fence(longestRun(u'`', code) + 1, u'`');
    const bool allSpaces = std::ranges::all_of(code, [](QChar c) { return c == u' '; });
    // A reader strips one space from each end if both ends have one and the content is not all
    // spaces. Padding keeps an edge backtick apart from the fence, and gives content with its own
    // spaces at both ends an extra pair to lose.
    if (code.startsWith(u'`') || code.endsWith(u'`')
        || (code.startsWith(u' ') && code.endsWith(u' ') && !allSpaces))
        code = u' ' + code + u' ';
    return fence + code + fence;
}

// Keeps the bare form while the parentheses balance and nothing would end the address early;
// otherwise angle brackets enclose it. An empty destination is written as an empty pair of them.
QString Renderer::formatDestination(const QString& destination)
{
    if (destination.isEmpty())
        return QStringLiteral("<>");
    int depth = 0;
    bool balanced = true;
    bool plain = true;
    for (const QChar c : destination) {
        if (c == u'(') {
            ++depth;
        } else if (c == u')') {
            // A ")" before its "(" fails at once: in ")(" the depth falls to -1, and although it
            // returns to 0, balanced stays false. "a(b)c" passes and is written bare.
            balanced = balanced && --depth >= 0;
        } else if (c == u' ' || c == u'\t' || c == u'\n' || c == u'<' || c == u'>') {
            plain = false;
        }
    }
    if (balanced && depth == 0 && plain)
        return destination;
    QString escaped = destination;
    // A bare angle bracket inside the enclosing pair would break or end the destination.
    escaped.replace(u'<', QStringLiteral("\\<")).replace(u'>', QStringLiteral("\\>"));
    return u'<' + escaped + u'>';
}

// Accepts only what can stand in angle brackets as an address: an ASCII scheme before the first
// colon, and no space, newline or angle bracket anywhere.
bool Renderer::isAbsoluteURI(const QString& text)
{
    const qsizetype colon = text.indexOf(u':');
    // The scheme needs at least two characters, so "C:/x", with its colon at 1, is refused, while
    // "mailto:x", with the colon at 6, goes on. This also covers a missing colon and an empty
    // text, which makes front() below valid.
    if (colon < 2)
        return false;
    if (!text.front().isLetter() || text.front().unicode() > 127)
        return false;
    for (qsizetype i = 0; i < colon; ++i) {
        const char16_t c = text[i].unicode();
        const bool ok = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z')
            || (c >= u'0' && c <= u'9') || c == u'+' || c == u'.' || c == u'-';
        if (!ok)
            return false;
    }
    return !text.contains(u' ') && !text.contains(u'<') && !text.contains(u'>')
        && !text.contains(u'\n');
}

QString Renderer::imageMarkdown(const ImageAttachment& image)
{
    QString alt = image.alt();
    // Backslashes are doubled before the brackets receive theirs, or the new ones would be doubled
    // as well. "a]b" becomes "a\]b", so the bracket cannot close the image text early.
    alt.replace(u'\\', QStringLiteral("\\\\"))
        .replace(u'[', QStringLiteral("\\["))
        .replace(u']', QStringLiteral("\\]"))
        .replace(u'\n', u' ');
    return QStringLiteral("![") + alt + QStringLiteral("](") + formatDestination(image.source())
        + titlePart(image.imageTitle()) + u')';
}

} // namespace wendroft
