#include "Platform/Text/Pasteboard.h"

#include <QMimeData>

namespace wendroft {

QMimeData* Pasteboard::makeTextMimeData(const QString& text, const QByteArray& rtf)
{
    auto* data = new QMimeData;
    data->setText(text);
    if (!rtf.isEmpty()) {
        data->setData(kRtf, rtf);
        data->setData(kRtfAlternative, rtf);
    }
    return data;
}

QStringList Pasteboard::readableTypes()
{
    return { kPlainText, kUriList, kPng, kTiff, kJpeg };
}

bool Pasteboard::canRead(const QMimeData& data)
{
    for (const QString& type : readableTypes()) {
        if (data.hasFormat(type))
            return true;
    }
    return data.hasText() || data.hasUrls() || data.hasImage();
}

} // namespace wendroft
