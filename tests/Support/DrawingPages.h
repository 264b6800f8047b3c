// Reading what draw.io saved, for tests that check a drawing's contents.

#pragma once

#include <QByteArray>
#include <QRegularExpression>
#include <QString>
#include <QUrl>

#include <zlib.h>

// The pages of a drawing as XML text: draw.io may store a page compressed (raw DEFLATE of the
// percent-encoded XML, in Base64) unless it is written out.
inline QString pagesText(const QString& xml)
{
    static const QRegularExpression page(QStringLiteral("<diagram[^>]*>([^<]+)</diagram>"));
    QString pages = xml;
    for (auto it = page.globalMatch(xml); it.hasNext();) {
        const QByteArray packed = QByteArray::fromBase64(it.next().captured(1).toLatin1());
        z_stream stream {};
        if (inflateInit2(&stream, -15) != Z_OK)
            continue;
        QByteArray out(1 << 20, '\0');
        stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed.data()));
        stream.avail_in = uInt(packed.size());
        stream.next_out = reinterpret_cast<Bytef*>(out.data());
        stream.avail_out = uInt(out.size());
        inflate(&stream, Z_FINISH);
        out.resize(qsizetype(stream.total_out));
        inflateEnd(&stream);
        pages += QUrl::fromPercentEncoding(out);
    }
    return pages;
}
