/*
 * Builds an RTF document as bytes in two passes over the runs: the first collects the distinct
 * font families, the second writes each run as a group that refers to its family by index. Text,
 * font names and link targets go through appendEscaped(), so that their braces and backslashes are
 * read as text.
 */
#include "Platform/Text/RtfWriter.h"

#include <QStringList>

#include <cmath>

namespace wendroft {

namespace {

// Goes by UTF-16 units, so an emoji becomes two escapes, one per surrogate. Characters below 0x20
// other than tab, LF and NUL are dropped.
void appendEscaped(QByteArray& out, QStringView text)
{
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u == '\\' || u == '{' || u == '}') {
            out += '\\';
            out += char(u);
        } else if (u == '\n') {
            out += "\\par\n";
        } else if (u == 0x2028) {
            out += "\\line ";
        } else if (u == '\t') {
            out += "\\tab ";
        } else if (u >= 0x20 && u < 0x80) {
            out += char(u);
        } else if (u >= 0x20 || u == 0) {
            // RTF reads \u as a signed 16-bit number; "?" is what readers without Unicode show.
            out += "\\u" + QByteArray::number(qint16(u)) + '?';
        }
    }
}

QByteArray runFormat(const RtfRun& run, int font)
{
    // \fs counts half points: 12.5 pt gives \fs25.
    QByteArray format
        = "\\f" + QByteArray::number(font) + "\\fs" + QByteArray::number(qRound(run.pointSize * 2));
    if (run.bold)
        format += "\\b";
    if (run.italic)
        format += "\\i";
    if (run.underline)
        format += "\\ul";
    if (run.strikethrough)
        format += "\\strike";
    // Half points too; the sign goes into the choice of word, and an offset of 0.2 rounds to 0 and
    // writes none.
    const int halfPoints = qRound(std::abs(run.baselineOffset) * 2);
    if (halfPoints > 0)
        format += (run.baselineOffset > 0 ? "\\up" : "\\dn") + QByteArray::number(halfPoints);
    // The space ends the last control word; without it, text starting with a digit would extend
    // its number.
    return format + ' ';
}

} // namespace

QByteArray writeRtf(const std::vector<RtfRun>& runs)
{
    QStringList fonts;
    for (const RtfRun& run : runs) {
        if (!fonts.contains(run.fontFamily))
            fonts << run.fontFamily;
    }
    QByteArray out = "{\\rtf1\\ansi\\ansicpg1252\\uc1\\deff0\n{\\fonttbl";
    for (int i = 0; i < fonts.size(); ++i) {
        out += "{\\f" + QByteArray::number(i) + "\\fnil ";
        appendEscaped(out, fonts[i]);
        out += ";}";
    }
    out += "}\n";
    for (const RtfRun& run : runs) {
        QByteArray body = "{" + runFormat(run, int(fonts.indexOf(run.fontFamily)));
        appendEscaped(body, run.text);
        body += '}';
        if (run.link.isEmpty()) {
            out += body;
            continue;
        }
        QString target = run.link;
        // A bare quote would end the field's target early.
        target.replace(QLatin1Char('"'), QStringLiteral("%22"));
        out += "{\\field{\\*\\fldinst{HYPERLINK \"";
        appendEscaped(out, target);
        out += "\"}}{\\fldrslt " + body + "}}";
    }
    out += "}";
    return out;
}

} // namespace wendroft
