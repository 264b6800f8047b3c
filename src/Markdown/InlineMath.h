#pragma once

#include <QByteArrayView>
#include <QList>
#include <QRegularExpression>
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

// A table delimiter row ("| --- | :-: |").
const QRegularExpression& delimiterRow();
// The formulas of one line, each span including both dollar signs; ascending, never overlapping.
// Nothing inside a code span, a link's text or address, or an autolink is a formula.
QList<ByteSpan> scan(QByteArrayView line);
// The formula texts of a whole text, in order.
QStringList sources(const QString& text);

} // namespace InlineMath

} // namespace wendroft
