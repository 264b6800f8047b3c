/*
 * Replaces radicals in a PDF's character maps by their ideographs, working on the raw bytes
 * without parsing the PDF. repairUnicodeMaps walks the bfchar and bfrange sections line by line,
 * repairLine finds the destinations in a line, and repairDestination swaps four digits for four,
 * so positions found earlier stay right. The search is for literal text, so a map inside a
 * compressed stream is not found.
 */
#include "Document/Export/PDFTextLayer.h"

#include <QChar>
#include <QFile>

namespace wendroft::PDFTextLayer {
namespace {

// The shared start of "beginbfchar" and "beginbfrange"; the text after it tells them apart.
constexpr QByteArrayView kMapStart = "beginbf";
constexpr QByteArrayView kMapEnd = "endcmap";

// The unified ideograph a radical stands for, when it has one in the same plane.
std::optional<char16_t> ideographOf(char16_t radical)
{
    const bool isRadical
        = (radical >= 0x2E80 && radical <= 0x2EFF) || (radical >= 0x2F00 && radical <= 0x2FDF);
    if (!isRadical)
        return std::nullopt;
    const QString decomposed = QChar(radical).decomposition();
    // Only a single UTF-16 unit fits the four digits. A radical without a decomposition gives an
    // empty string and is left alone.
    if (decomposed.size() != 1 || !decomposed.front().isLetter())
        return std::nullopt;
    return decomposed.front().unicode();
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// Rewrites the destination code at pdf[at] ("<XXXX>", four digits) when it is a radical.
bool repairDestination(QByteArray& pdf, qsizetype at)
{
    // A longer destination, such as a surrogate pair of eight digits, has no '>' at this place and
    // is left unchanged.
    if (at + 5 >= pdf.size() || pdf[at] != '<' || pdf[at + 5] != '>')
        return false;
    int code = 0;
    for (int i = 1; i <= 4; ++i) {
        const int digit = hexValue(pdf[at + i]);
        if (digit < 0)
            return false;
        code = code * 16 + digit;
    }
    const std::optional<char16_t> ideograph = ideographOf(char16_t(code));
    if (!ideograph)
        return false;
    // For example, <2F42> becomes <6587>. The padding keeps the length at four digits.
    const QByteArray digits = QByteArray::number(*ideograph, 16).toUpper().rightJustified(4, '0');
    pdf.replace(at + 1, 4, digits);
    return true;
}

qsizetype skipSpaces(const QByteArray& pdf, qsizetype at, qsizetype end)
{
    while (at < end && (pdf[at] == ' ' || pdf[at] == '\n' || pdf[at] == '\r'))
        ++at;
    return at;
}

qsizetype skipToken(const QByteArray& pdf, qsizetype at, qsizetype end)
{
    const qsizetype close = pdf.indexOf('>', at);
    // The search may run past the line, so a '>' found beyond it counts as none and the line's end
    // is returned.
    return close < 0 || close >= end ? end : close + 1;
}

// One "bfchar" line ("<src> <dst>") or "bfrange" line ("<lo> <hi> <dst>" or "<lo> <hi> [<dst>…]").
// A range with a single destination counts up from it, so only a one-glyph range is rewritten.
int repairLine(QByteArray& pdf, qsizetype at, qsizetype end, bool isRange)
{
    at = skipSpaces(pdf, at, end);
    const qsizetype low = at;
    at = skipSpaces(pdf, skipToken(pdf, at, end), end);
    if (!isRange)
        return repairDestination(pdf, at) ? 1 : 0;
    const qsizetype high = at;
    at = skipSpaces(pdf, skipToken(pdf, at, end), end);
    if (at >= end)
        return 0;
    if (pdf[at] != '[') {
        // Six bytes hold a whole "<XXXX>" code. <0012> <0012> <2F42> is repaired, but <0012>
        // <0013> <2F42> is not, since the second glyph's code would then change from 2F43 to 6588.
        const bool single = pdf.mid(low, 6) == pdf.mid(high, 6);
        return single && repairDestination(pdf, at) ? 1 : 0;
    }
    int repaired = 0;
    // In an array each glyph has its own destination, so each can be rewritten alone; the closing
    // bracket ends the loop.
    for (at = skipSpaces(pdf, at + 1, end); at < end && pdf[at] == '<';
         at = skipSpaces(pdf, skipToken(pdf, at, end), end))
        repaired += repairDestination(pdf, at) ? 1 : 0;
    return repaired;
}

} // namespace

int repairUnicodeMaps(QByteArray& pdf)
{
    int repaired = 0;
    qsizetype from = 0;
    while ((from = pdf.indexOf(kMapStart, from)) >= 0) {
        const bool isRange = pdf.mid(from + kMapStart.size(), 5) == "range";
        const qsizetype mapEnd = pdf.indexOf(kMapEnd, from);
        const qsizetype sectionEnd = pdf.indexOf(isRange ? "endbfrange" : "endbfchar", from);
        // A section that does not close before its map ends stops the walk; repairs already made
        // stay and are counted.
        if (mapEnd < 0 || sectionEnd < 0 || sectionEnd > mapEnd)
            break;
        // Entries start on the line after the "begin" keyword.
        qsizetype line = pdf.indexOf('\n', from);
        while (line >= 0 && line < sectionEnd) {
            const qsizetype next = pdf.indexOf('\n', line + 1);
            const qsizetype lineEnd = next < 0 || next > sectionEnd ? sectionEnd : next;
            repaired += repairLine(pdf, line + 1, lineEnd, isRange);
            line = next;
        }
        from = sectionEnd;
    }
    return repaired;
}

std::expected<void, QString> repairFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite))
        return std::unexpected(file.errorString());
    QByteArray pdf = file.readAll();
    if (repairUnicodeMaps(pdf) == 0)
        return {};
    // The repaired bytes are as many as before, so writing from the start covers the old content
    // without a truncation. Flushing here brings out errors that buffering would hold back.
    if (!file.seek(0) || file.write(pdf) != pdf.size() || !file.flush())
        return std::unexpected(file.errorString());
    return {};
}

} // namespace wendroft::PDFTextLayer
