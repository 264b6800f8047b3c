#include "Markdown/LineText.h"

namespace wendroft {

bool isHorizontalWhitespace(QChar c)
{
    return c == u'\t' || c.category() == QChar::Separator_Space;
}

bool isBlank(QStringView line)
{
    for (const QChar c : line) {
        if (!isHorizontalWhitespace(c))
            return false;
    }
    return true;
}

QStringView trimmedLine(QStringView line)
{
    qsizetype start = 0;
    qsizetype end = line.size();
    while (start < end && isHorizontalWhitespace(line[start]))
        ++start;
    while (end > start && isHorizontalWhitespace(line[end - 1]))
        --end;
    return line.sliced(start, end - start);
}

QString trimmingTrailingWhitespace(QStringView text)
{
    qsizetype end = text.size();
    while (end > 0 && (text[end - 1] == u' ' || text[end - 1] == u'\t'))
        --end;
    return text.first(end).toString();
}

int leadingSpaces(QStringView line)
{
    return runLength(line, 0, u' ');
}

int runLength(QStringView line, qsizetype from, QChar c)
{
    int length = 0;
    while (from + length < line.size() && line[from + length] == c)
        ++length;
    return length;
}

} // namespace wendroft
