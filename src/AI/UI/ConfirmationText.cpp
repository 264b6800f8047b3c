/*
 * Escapes the text first and shortens it afterwards, so the limit applies to what is really shown,
 * escapes included. Cuts fall on grapheme boundaries and never split a combined character.
 */
#include "AI/UI/ConfirmationText.h"

#include <QTextBoundaryFinder>

namespace wendroft::ConfirmationText {

using namespace Qt::StringLiterals;

namespace {

bool isBidiControl(char32_t c)
{
    return c == 0x061C || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E)
        || (c >= 0x2066 && c <= 0x2069);
}

QString escaped(const QString& text)
{
    QString result;
    result.reserve(text.size());
    for (const char32_t c : text.toUcs4()) {
        if (QChar::category(c) == QChar::Other_Control || isBidiControl(c))
            result += u"\\u{"_s + QString::number(uint(c), 16).toUpper() + u'}';
        else
            result += QString::fromUcs4(&c, 1);
    }
    return result;
}

// The grapheme boundaries of the text, start and end included.
QList<qsizetype> boundaries(const QString& text)
{
    QList<qsizetype> result;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    for (qsizetype at = 0; at >= 0; at = finder.toNextBoundary())
        result.append(at);
    return result;
}

QString elided(const QString& text)
{
    const QList<qsizetype> cuts = boundaries(text);
    // The boundaries include both ends, so there is one more than there are characters; empty text
    // has one boundary and counts 0.
    const qsizetype characters = cuts.size() - 1;
    if (characters <= kMaxCharacters)
        return text;
    // The ellipsis takes one place: 300 characters keep (240 - 1) / 2 = 119 at each end, 239 in
    // all.
    const qsizetype kept = (kMaxCharacters - 1) / 2;
    return text.left(cuts[kept]) + u"…"_s + text.mid(cuts[characters - kept]);
}

} // namespace

QString shown(const QString& text)
{
    return elided(escaped(text));
}

} // namespace wendroft::ConfirmationText
