// A streamed answer may arrive cut anywhere: any body, read whole or in two pieces split at any
// byte, must give the same answer or the same error, and never crash.
#include "AI/Core/ChatStreamParser.h"

#include <cstdint>
#include <cstdlib>

using namespace wendroft;

namespace {

std::expected<LLMResponse, LLMError> read(QByteArrayView body, qsizetype cut)
{
    ChatStreamParser parser([](const LLMEvent&) {}, QStringLiteral("sk-fuzz"));
    for (const QByteArrayView piece : { body.first(cut), body.sliced(cut) }) {
        const std::expected<ChatStreamParser::Progress, LLMError> progress = parser.feed(piece);
        if (!progress)
            return std::unexpected(progress.error());
        if (*progress == ChatStreamParser::Progress::Done)
            break;
    }
    std::expected<LLMResponse, LLMError> response = parser.finish();
    // A call the service sent without an id is given a random one.
    if (response) {
        for (LLMToolCall& call : response->toolCalls)
            call.id.clear();
    }
    return response;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    // The first byte says where to cut the rest.
    const QByteArrayView body(reinterpret_cast<const char*>(data) + 1, qsizetype(size - 1));
    const qsizetype cut = body.size() * data[0] / 255;
    if (read(body, body.size()) != read(body, cut))
        std::abort();
    return 0;
}
