// A downloaded page is anyone's bytes: decoding it and turning it into text must not crash, and
// libFuzzer's time limit catches a step that is not linear on some page.
#include "AI/Tools/WebPageText.h"

#include <cstdint>

using namespace wendroft;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The first line is the Content-Type header, the rest the page.
    const QByteArray input(reinterpret_cast<const char*>(data), qsizetype(size));
    const qsizetype lineEnd = input.indexOf('\n');
    const QByteArray contentType = lineEnd < 0 ? QByteArray() : input.first(lineEnd);
    const QByteArray page = lineEnd < 0 ? input : input.sliced(lineEnd + 1);
    const QString text = WebPageText::decode(page, contentType);
    (void)WebPageText::plainText(text);
    (void)WebPageText::decodeEntities(text);
    return 0;
}
