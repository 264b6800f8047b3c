/*
 * Turns the Markdown syntax that the last typed character completes into styled text, an emoji, a
 * link or a formula attachment. inlineRule accepts a caret inside the content of a heading,
 * paragraph or table cell, copies the text on both sides of it into a Typed and picks a matcher by
 * the typed string. The matcher finds the opening marker before the caret and gives up with
 * nullopt at the first unmet condition. Otherwise it builds the replacement from the document's
 * own attributes and passes it to Typed::replace. The document is just read here; the change goes
 * back to the caller as an edit.
 */
#include "Editor/Operations/InputRules.h"

#include "BlockModel/AttributeKeys.h"
#include "BlockModel/InlineStyle.h"
#include "BlockModel/MathAttachment.h"
#include "Editor/Operations/EditorOpsInternal.h"
#include "Markdown/EmojiShortcode.h"
#include "Platform/Text/TextAttachment.h"

#include <algorithm>

namespace wendroft::InputRules {

using EditorOps::Doc;

namespace {

// The paragraph text around the caret that the inline rules look at; offsets are into before.
struct Typed
{
    const Doc& doc;
    int start = 0; // of the paragraph's content
    int caret = 0;
    QString before; // from the content start to the caret, the typed character last
    QString after; // from the caret to the content end

    // With start 40, offset 3 is document position 43. before ends at the caret, so its last
    // offset is the typed character.
    int absolute(qsizetype offset) const { return start + int(offset); }
    // A character without the attribute reads as 0, no flag set.
    int style(qsizetype offset) const
    {
        const auto value = doc.text().attribute(kInlineAttribute, absolute(offset));
        return value ? int(value->toInteger()) : 0;
    }
    bool isCode(qsizetype offset) const { return style(offset) & int(InlineStyleFlag::Code); }

    // Covers everything from the opening marker to the caret, so both markers go and the text
    // behind the caret stays. With start 10, from 4 and caret 23 the edit replaces [14, 23), and a
    // replacement of 5 characters puts the caret at 19.
    OpResult replace(qsizetype from, AttributedString replacement) const
    {
        const int location = absolute(from);
        // The length has to be read before replacement is moved into the edit.
        const int caretAfter = location + replacement.length();
        return OpResult::edit(Edit { TextRange { location, caret - location },
            std::move(replacement), TextRange { caretAfter, 0 }, true });
    }
};

// Narrower than QChar::isDigit, which also accepts the digits of other scripts.
bool isAsciiDigit(QChar ch)
{
    return ch >= u'0' && ch <= u'9';
}

bool isWordCharacter(QChar ch)
{
    // A surrogate half is no letter here, so underscores beside astral letters still pair.
    return !ch.isSurrogate() && (ch.isLetterOrNumber() || ch.isMark());
}

// Strips the marker m from both ends of a stretch and adds bit to what is left. For "a **bc**" and
// "**", width is 2, closing 6, opening 2 and inner is "bc" at offset 4.
std::optional<OpResult> pair(const Typed& t, const QString& m, InlineStyleFlag bit)
{
    const QString& before = t.before;
    const qsizetype width = m.size();
    if (before.size() <= 2 * width || !before.endsWith(m))
        return std::nullopt;
    const qsizetype closing = before.size() - width;
    // Starting width before closing keeps the two markers from overlapping. The size test above
    // leaves at least 1 here, so the index cannot turn negative, which Qt would count from the
    // end.
    const qsizetype opening = before.lastIndexOf(m, closing - width);
    if (opening < 0)
        return std::nullopt;
    const qsizetype innerStart = opening + width;
    const QStringView inner = QStringView(before).sliced(innerStart, closing - innerStart);
    // "a****" ends up here. The front() and back() calls below need at least one character.
    if (inner.isEmpty())
        return std::nullopt;
    // Spaces at the edges mean that no emphasis was intended, as in "2 * 3 *"; inline code may
    // begin or end with them.
    if (bit != InlineStyleFlag::Code && (inner.front().isSpace() || inner.back().isSpace()))
        return std::nullopt;
    const QChar c = m.front();
    const std::optional<QChar> previous
        = opening > 0 ? std::optional(before.at(opening - 1)) : std::nullopt;
    // Keeps a single marker from pairing with half of a double one: at "**a*" the search for "*"
    // finds offset 1, sees another star before it and waits for the second closing star. A
    // backslash before the opening marker also keeps it literal.
    if ((previous && (*previous == c || *previous == u'\\')) || inner.front() == c
        || inner.back() == c)
        return std::nullopt;
    // Underscores inside words stay text: in "snake_case_" the opening one follows an "e".
    if (c == u'_'
        && ((previous && isWordCharacter(*previous))
            || (!t.after.isEmpty() && isWordCharacter(t.after.front()))))
        return std::nullopt;
    if (t.isCode(opening) || t.isCode(closing))
        return std::nullopt;

    // The substring brings its attributes along, so links and styles already inside survive.
    AttributedString styled
        = t.doc.text().attributedSubstring(TextRange { t.absolute(innerStart), int(inner.size()) });
    // The runs are collected first because adding an attribute while enumerating would change the
    // runs being walked.
    std::vector<std::pair<TextRange, int>> runs;
    styled.enumerateAttribute(kInlineAttribute, TextRange { 0, styled.length() },
        [&runs](const std::optional<AttributeValue>& value, TextRange range, bool&) {
            runs.emplace_back(range, value ? int(value->toInteger()) : 0);
        });
    // The flag is added to the style of its run, so an italic word inside a new bold stretch keeps
    // both.
    for (const auto& [range, style] : runs)
        styled.addAttribute(kInlineAttribute, AttributeValue(style | int(bit)), range);
    return t.replace(opening, std::move(styled));
}

bool isAsciiLetterOrDigit(QChar ch)
{
    return ch.unicode() < 128 && ch.isLetterOrNumber();
}

bool isShortcodeCharacter(QChar ch)
{
    return (ch >= u'a' && ch <= u'z') || (ch >= u'0' && ch <= u'9') || ch == u'+' || ch == u'-'
        || ch == u'_';
}

// Neither inline code nor an attachment anywhere in [from, to) of before.
bool isPlainText(const Typed& t, qsizetype from, qsizetype to)
{
    for (qsizetype i = from; i < to; ++i) {
        if (t.isCode(i) || t.doc.text().attribute(kAttachmentAttribute, t.absolute(i)))
            return false;
    }
    return true;
}

// The new text takes on the look of the character at offset, for both callers the opening marker,
// but not its kRawAttribute.
AttributedString withAttributesOf(const Typed& t, qsizetype offset, const QString& text)
{
    Attributes attributes = t.doc.text().attributes(t.absolute(offset));
    attributes.remove(kRawAttribute);
    return AttributedString(text, attributes);
}

// In "hi :tada:" the scan starts at offset 7, stops at the colon at 3, and the name is the 4
// characters from offset 4.
std::optional<OpResult> emoji(const Typed& t)
{
    const QString& before = t.before;
    if (before.size() < 3 || !before.endsWith(u':'))
        return std::nullopt;
    qsizetype opening = before.size() - 2;
    while (opening >= 0 && isShortcodeCharacter(before.at(opening)))
        --opening;
    // Fails when the scan ran off the start, stopped at something other than a colon, or found no
    // name character at all, as in "::".
    if (opening < 0 || before.at(opening) != u':' || opening == before.size() - 2)
        return std::nullopt;
    // A letter or digit touching either colon rules a shortcode out, so "10:30:" stays a time.
    if ((opening > 0 && isAsciiLetterOrDigit(before.at(opening - 1)))
        || (!t.after.isEmpty() && isAsciiLetterOrDigit(t.after.front()))) {
        return std::nullopt;
    }
    const QString name = before.mid(opening + 1, before.size() - 2 - opening);
    const auto found = EmojiShortcode::table().constFind(name);
    if (found == EmojiShortcode::table().constEnd() || !isPlainText(t, opening, before.size() - 1))
        return std::nullopt;
    AttributedString text = withAttributesOf(t, opening, *found);
    text.removeAttribute(kEmojiAttribute, TextRange { 0, text.length() });
    return t.replace(opening, std::move(text));
}

// Counts the backslashes directly before index. An odd number escapes the character; with two, the
// first escapes the second and the character stands free.
bool isEscaped(const QString& text, qsizetype index)
{
    qsizetype backslashes = 0;
    while (index - backslashes > 0 && text.at(index - backslashes - 1) == u'\\')
        ++backslashes;
    return backslashes % 2 == 1;
}

// In "x $a+b$" closing is 6, the scan stops at the unescaped dollar at 2 and the formula is "a+b".
std::optional<OpResult> math(const Typed& t)
{
    const QString& before = t.before;
    if (before.size() < 3 || !before.endsWith(u'$'))
        return std::nullopt;
    // A digit right after the typed dollar suggests a price, a second dollar a "$$" marker.
    if (!t.after.isEmpty() && (t.after.front() == u'$' || isAsciiDigit(t.after.front())))
        return std::nullopt;
    const qsizetype closing = before.size() - 1;
    qsizetype opening = closing - 1;
    while (opening >= 0 && (before.at(opening) != u'$' || isEscaped(before, opening)))
        --opening;
    // Also makes sure that formula is not empty, which front() and back() below rely on.
    if (opening < 0 || opening == closing - 1 || (opening > 0 && before.at(opening - 1) == u'$'))
        return std::nullopt;
    const QString formula = before.mid(opening + 1, closing - opening - 1);
    static const QString amount = QStringLiteral("0123456789.,-+%");
    // Text made up of digits, number punctuation and spaces is taken for an amount: "$1,000-$"
    // stays, while "$2x$" becomes a formula because of the "x".
    if (formula.front().isSpace() || formula.back().isSpace()
        || std::ranges::all_of(
            formula, [](QChar ch) { return ch.isSpace() || amount.contains(ch); })) {
        return std::nullopt;
    }
    if (!isPlainText(t, opening, closing))
        return std::nullopt;
    const QString latex = MathAttachment::normalized(formula);
    if (latex.isEmpty())
        return std::nullopt;
    // The whole formula becomes one attachment character, so the caret lands one position after
    // where the opening dollar was.
    AttributedString text = withAttributesOf(t, opening, QString(kAttachmentCharacter));
    text.addAttribute(kAttachmentAttribute, AttributeValue(std::make_shared<MathAttachment>(latex)),
        TextRange { 0, 1 });
    return t.replace(opening, std::move(text));
}

std::optional<OpResult> link(const Typed& t)
{
    const QRegularExpressionMatch match = linkPattern().match(t.before);
    if (!match.hasMatch())
        return std::nullopt;
    const qsizetype from = match.capturedStart(0);
    // With "!" in front this is Markdown's image syntax, which stays as typed.
    if (from > 0 && t.before.at(from - 1) == u'!')
        return std::nullopt;
    AttributedString text = t.doc.text().attributedSubstring(
        TextRange { t.absolute(match.capturedStart(1)), int(match.capturedLength(1)) });
    const TextRange all { 0, text.length() };
    text.addAttribute(kLinkAttribute, AttributeValue(match.captured(2)), all);
    // The typed form has no title, so one left from an earlier link must not remain on the new
    // one.
    text.removeAttribute(kLinkTitleAttribute, all);
    return t.replace(from, std::move(text));
}

} // namespace

const QRegularExpression& linkPattern()
{
    static const QRegularExpression pattern = [] {
        // Neither part may be empty. The text admits no brackets and the destination no spaces or
        // parentheses, so "[a](b c)" does not match; the final "$" ties the match to the caret.
        QRegularExpression compiled(QStringLiteral("\\[([^\\[\\]]+)\\]\\(([^()\\s]+)\\)$"));
        Q_ASSERT(compiled.isValid());
        return compiled;
    }();
    return pattern;
}

std::optional<OpResult> inlineRule(const Doc& doc, int caret, const QString& typed)
{
    if (caret < 1 || doc.length() == 0 || caret > doc.length())
        return std::nullopt;
    const ParagraphEntry p = doc.para(caret - 1);
    const Leaf& leaf = p.info->leaf();
    if (!leaf.is<Leaf::Heading>() && !leaf.is<Leaf::Paragraph>() && !leaf.is<Leaf::Cell>())
        return std::nullopt;
    // The caret must be past the content start, so before holds at least the typed character.
    if (caret <= p.content.location || caret > p.content.end())
        return std::nullopt;
    const Typed t { doc, p.content.location, caret,
        doc.string().mid(p.content.location, caret - p.content.location),
        doc.string().mid(caret, p.content.end() - caret) };
    using enum InlineStyleFlag;
    // The double marker goes first and the single one is tried when it declines: "*a*" is too
    // short for "**" and turns italic.
    if (typed == u"*")
        return pair(t, QStringLiteral("**"), Bold).or_else([&] {
            return pair(t, QStringLiteral("*"), Italic);
        });
    if (typed == u"_")
        return pair(t, QStringLiteral("__"), Bold).or_else([&] {
            return pair(t, QStringLiteral("_"), Italic);
        });
    if (typed == u"`")
        return pair(t, QStringLiteral("`"), Code);
    if (typed == u"~")
        return pair(t, QStringLiteral("~~"), Strikethrough);
    if (typed == u"=")
        return pair(t, QStringLiteral("=="), Highlight);
    if (typed == u")")
        return link(t);
    if (typed == u":")
        return emoji(t);
    if (typed == u"$")
        return math(t);
    return std::nullopt;
}

} // namespace wendroft::InputRules
