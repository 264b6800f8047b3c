/*
 * Puts a formula on one line in three passes: trim the ends, copy while tracking an open
 * backslash, and trim blanks again.
 */
#include "BlockModel/MathAttachment.h"

namespace wendroft {

namespace {

bool isLineBreak(QChar c)
{
    return c == u'\n' || c == u'\r' || c == QChar(0x2028);
}

bool isTrimmedAtEnds(QChar c)
{
    return c.isSpace() || isLineBreak(c);
}

} // namespace

QString MathAttachment::normalized(const QString& latex)
{
    qsizetype begin = 0;
    qsizetype end = latex.size();
    while (begin < end && isTrimmedAtEnds(latex[begin]))
        ++begin;
    while (end > begin && isTrimmedAtEnds(latex[end - 1]))
        --end;

    QString result;
    bool escaped = false;
    // The flag is set while the previous character is a backslash not yet paired. So "a$b" becomes
    // "a\$b", "a\$b" stays as it is, and after "\\" a "$" is escaped, because the second backslash
    // closed the pair.
    for (qsizetype i = begin; i < end; ++i) {
        const QChar c = latex[i];
        if (isLineBreak(c)) {
            // A carriage return and line feed are one break.
            if (c == u'\r' && i + 1 < end && latex[i + 1] == u'\n')
                ++i;
            result += u' ';
            escaped = false;
        } else if (escaped) {
            result += c;
            escaped = false;
        } else if (c == u'\\') {
            result += c;
            escaped = true;
        } else if (c == u'$') {
            result += QStringLiteral("\\$");
        } else {
            result += c;
        }
    }
    // Still set only if the text ends in an unpaired backslash, which would escape the closing
    // "$".
    if (escaped)
        result.chop(1);

    // Dropping that backslash can bare a blank: "x \" leaves "x ".
    qsizetype first = 0;
    qsizetype last = result.size();
    while (first < last && (result[first] == u' ' || result[first] == u'\t'))
        ++first;
    while (last > first && (result[last - 1] == u' ' || result[last - 1] == u'\t'))
        --last;
    return result.sliced(first, last - first);
}

} // namespace wendroft
