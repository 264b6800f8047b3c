#pragma once

#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringList>

namespace wendroft {

// Inline formulas written between single dollar signs, with the guards that keep prices and
// other dollar signs out.
namespace InlineMath {

struct Formula
{
    QString source; // between the dollar signs, exactly as written
    QString latex; // what the math renderer gets
    friend bool operator==(const Formula&, const Formula&) = default;
};

// Half-open byte offsets into one UTF-8 line.
struct ByteSpan
{
    qsizetype begin = 0;
    qsizetype end = 0;
    friend bool operator==(ByteSpan, ByteSpan) = default;
};

// Whether the line is a table delimiter row ("| --- | :-: |") with a pipe in it.
bool isDelimiterRow(QStringView line);
// The formulas of one line, each span including both dollar signs; ascending, never overlapping.
// Nothing inside a code span, a link's text or address, or an autolink is a formula.
QList<ByteSpan> scan(QByteArrayView line);
// The formula texts of a whole text, in order.
QStringList sources(const QString& text);

} // namespace InlineMath

} // namespace wendroft
