/*
 * Turns attributed text into clipboard data and decides whether offered data can be read. For rich
 * text, each attribute run becomes an RtfRun, writeRtf() joins the runs into one document, and the
 * plain text is stored beside it for readers without RTF.
 */
#include "Platform/Text/Pasteboard.h"

#include "Platform/Text/AttributedString.h"
#include "Platform/Text/RtfWriter.h"
#include "Platform/Text/TextAttributes.h"

#include <QFontInfo>
#include <QMimeData>

namespace wendroft {

namespace {

// The look of a run that RTF can carry: font, weight, slant, lines and baseline offset.
RtfRun rtfRun(const QString& text, const Attributes& attributes, const QFont& fallback)
{
    const AttributeValue fontValue = attributes.value(kFontAttribute);
    const QFont font = fontValue.isFont() ? fontValue.toFont() : fallback;
    RtfRun run;
    run.text = text;
    // QFontInfo gives the family the font resolved to, so the RTF names one that is installed even
    // when the requested one is not.
    run.fontFamily = QFontInfo(font).family();
    // pixelSize() is -1 for a font sized in points; a pixel size is taken one to one, so 16 px is
    // written as 16 pt.
    run.pointSize = font.pixelSize() > 0 ? font.pixelSize() : font.pointSizeF();
    run.bold = font.bold();
    run.italic = font.italic();
    run.underline = attributes.value(kUnderlineStyleAttribute).toInteger() != 0;
    run.strikethrough = attributes.value(kStrikethroughStyleAttribute).toInteger() != 0;
    run.baselineOffset = attributes.value(kBaselineOffsetAttribute).toDouble();
    return run;
}

} // namespace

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

QMimeData* Pasteboard::makeRichTextMimeData(const AttributedString& text, const QFont& fallback)
{
    std::vector<RtfRun> runs;
    text.enumerateAttributes(
        { 0, text.length() }, [&](const Attributes& attributes, TextRange run, bool&) {
            runs.push_back(
                rtfRun(text.string().mid(run.location, run.length), attributes, fallback));
        });
    return makeTextMimeData(text.string(), writeRtf(runs));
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
    // hasImage() also accepts an image held under Qt's own format, which the list does not name.
    return data.hasText() || data.hasUrls() || data.hasImage();
}

} // namespace wendroft
