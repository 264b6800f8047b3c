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

} // namespace

const QRegularExpression& delimiterRow()
{
    static const QRegularExpression pattern(
        QStringLiteral(R"(^ {0,3}\|?\s*:?-+:?\s*(\|\s*:?-+:?\s*)*\|?\s*$)"));
    Q_ASSERT(pattern.isValid());
    return pattern;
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
