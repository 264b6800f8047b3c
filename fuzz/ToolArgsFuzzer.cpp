// A tool call's arguments are whatever the model wrote: reading them and every accessor on every
// key must not crash.
#include "AI/Core/ToolArgs.h"

#include <cstdint>

using namespace wendroft;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    const std::expected<ToolArgs, ToolFailure> args = ToolArgs::parse(text);
    if (!args)
        return 0;
    for (const QString& key : args->values().keys()) {
        (void)args->string(key);
        (void)args->nonEmptyString(key);
        (void)args->text(key);
        (void)args->integer(key);
        (void)args->boolean(key);
    }
    return 0;
}
