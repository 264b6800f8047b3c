// Any bytes that read as text must write back to the same bytes when the text is left as it was:
// saving an untouched file may not change it.
#include "Document/TextCodec.h"

#include <cstdint>
#include <cstdlib>

using namespace wendroft;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const std::optional<DecodedText> decoded = TextCodec::decode(bytes);
    if (!decoded)
        return 0;
    if (TextCodec::encode(decoded->text, decoded->format, decoded->text) != bytes)
        std::abort();
    return 0;
}
