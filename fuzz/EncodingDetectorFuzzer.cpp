// The encoding the detector names must turn its text back into the same bytes: that promise lets
// a file in a legacy encoding be saved unchanged. A wide reading is checked the same way.
#include "Document/EncodingDetector.h"
#include "Document/StrictConverter.h"

#include <cstdint>
#include <cstdlib>

using namespace wendroft;

namespace {

void expectLossless(
    const std::optional<EncodingDetector::Detection>& detection, const QByteArray& bytes)
{
    if (detection && StrictConverter::toBytes(detection->encoding, detection->text) != bytes)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    expectLossless(EncodingDetector::detect(bytes), bytes);
    expectLossless(EncodingDetector::detectWide(bytes), bytes);
    return 0;
}
