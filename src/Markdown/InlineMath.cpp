#include "Markdown/InlineMath.h"

namespace wendroft::InlineMath {

namespace {

qsizetype runEnd(QByteArrayView line, qsizetype from, char c)
{
    while (from < line.size() && line[from] == c)
        ++from;
    return from;
}

// The end of the code span whose opening run of backticks ends at from, or -1 when no run of the
// same length closes it.
qsizetype codeSpanEnd(QByteArrayView line, qsizetype from, qsizetype runLength)
{
    qsizetype i = from;
    while (i < line.size()) {
        if (line[i] != '`') {
            ++i;
            continue;
        }
        const qsizetype end = runEnd(line, i, '`');
        if (end - i == runLength)
            return end;
        i = end;
    }
    return -1;
}

// The closing dollar sign of a formula opened at open, or -1 when it has none.
qsizetype closer(QByteArrayView line, qsizetype open)
{
    qsizetype i = open + 1;
    while (i < line.size()) {
        if (line[i] == '\\') {
            i += 2;
            continue;
        }
        if (line[i] == '$')
            break;
        ++i;
    }
    if (i >= line.size())
        return -1;
    const char before = line[i - 1];
    if (before == ' ' || before == '\t')
        return -1;
    if (i + 1 < line.size() && line[i + 1] >= '0' && line[i + 1] <= '9')
        return -1;
    return i;
}

// The end of the bracketed text opened at open ("[" or "("), nested brackets of the same kind,
// escapes and code spans taken into account; -1 when it is not closed on the line.
qsizetype bracketEnd(QByteArrayView line, qsizetype open)
{
    const char opening = line[open];
    const char closing = opening == '[' ? ']' : ')';
    int depth = 0;
    qsizetype i = open;
    while (i < line.size()) {
        const char c = line[i];
        if (c == '\\') {
            i += 2;
            continue;
        }
        if (c == '`') {
            const qsizetype end = runEnd(line, i, '`');
            const qsizetype close = codeSpanEnd(line, end, end - i);
            i = close >= 0 ? close : end;
            continue;
        }
        if (c == opening) {
            ++depth;
        } else if (c == closing && --depth == 0) {
            return i + 1;
        }
        ++i;
    }
    return -1;
}

// The end of an inline link or image ("[text](address)") or a full reference link
// ("[text][label]") whose text opens at open, or -1: a dollar sign in them is not a formula.
qsizetype linkEnd(QByteArrayView line, qsizetype open)
{
    const qsizetype textEnd = bracketEnd(line, open);
    if (textEnd < 0 || textEnd >= line.size())
        return -1;
    if (line[textEnd] != '(' && line[textEnd] != '[')
        return -1;
    return bracketEnd(line, textEnd);
}

// The end of an autolink ("<scheme:address>") opened at open, or -1.
qsizetype autolinkEnd(QByteArrayView line, qsizetype open)
{
    auto isLetter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    qsizetype i = open + 1;
    if (i >= line.size() || !isLetter(line[i]))
        return -1;
    while (i < line.size()
        && (isLetter(line[i]) || (line[i] >= '0' && line[i] <= '9') || line[i] == '+'
            || line[i] == '.' || line[i] == '-'))
        ++i;
    if (i - open - 1 < 2 || i >= line.size() || line[i] != ':')
        return -1;
    while (i < line.size() && line[i] != '>') {
        if (line[i] == '<' || line[i] == ' ' || line[i] == '\t')
            return -1;
        ++i;
    }
    return i < line.size() ? i + 1 : -1;
}

// The characters the parser's table rows count as white space.
bool isRowSpace(QChar c)
{
    return c == u' ' || (c >= u'\t' && c <= u'\r');
}

} // namespace

// Read as the parser reads one: up to three spaces, an optional pipe, then cells of an optional
// colon, dashes and an optional colon, between pipes, white space anywhere between.
bool isDelimiterRow(QStringView line)
{
    if (!line.contains(u'|'))
        return false;
    const qsizetype size = line.size();
    qsizetype at = 0;
    const auto skipSpace = [&] {
        while (at < size && isRowSpace(line[at]))
            ++at;
    };
    const auto cell = [&] {
        if (at < size && line[at] == u':')
            ++at;
        const qsizetype dashes = at;
        while (at < size && line[at] == u'-')
            ++at;
        if (at == dashes)
            return false;
        if (at < size && line[at] == u':')
            ++at;
        skipSpace();
        return true;
    };
    while (at < 3 && at < size && line[at] == u' ')
        ++at;
    if (at < size && line[at] == u'|')
        ++at;
    skipSpace();
    if (!cell())
        return false;
    while (at < size) {
        if (line[at] != u'|')
            return false;
        ++at;
        skipSpace();
        if (at < size && !cell())
            return false;
    }
    return true;
}

QList<ByteSpan> scan(QByteArrayView line)
{
    QList<ByteSpan> spans;
    qsizetype i = 0;
    while (i < line.size()) {
        const char c = line[i];
        if (c == '\\') {
            i += 2;
        } else if (c == '`') {
            const qsizetype end = runEnd(line, i, '`');
            if (end >= line.size())
                break;
            const qsizetype close = codeSpanEnd(line, end, end - i);
            i = close >= 0 ? close : end;
        } else if (const qsizetype end = c == '[' ? linkEnd(line, i)
                       : c == '<'                 ? autolinkEnd(line, i)
                                                  : -1;
                   end >= 0) {
            i = end;
        } else if (c == '$') {
            if (i + 1 >= line.size()) {
                ++i;
            } else if (line[i + 1] == ' ' || line[i + 1] == '\t') {
                ++i;
            } else if (line[i + 1] == '$') {
                i = runEnd(line, i, '$');
                if (i >= line.size())
                    break;
            } else if (const qsizetype close = closer(line, i); close >= 0) {
                spans.append({ i, close + 1 });
                i = close + 1;
            } else {
                ++i;
            }
        } else {
            ++i;
        }
    }
    return spans;
}

QStringList sources(const QString& text)
{
    QStringList result;
    if (!text.contains(u'$'))
        return result;
    for (const QStringView line : QStringView(text).split(u'\n', Qt::SkipEmptyParts)) {
        const QByteArray bytes = line.toUtf8();
        for (const ByteSpan span : scan(bytes))
            result.append(
                QString::fromUtf8(bytes.sliced(span.begin + 1, span.end - span.begin - 2)));
    }
    return result;
}

} // namespace wendroft::InlineMath
