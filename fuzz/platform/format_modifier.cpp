// A stream's format as PipeWire hands it over (a SPA_PARAM_Format object,
// the producer's fixed or offered DMA-BUF modifiers among its properties):
// what reads its modifier must stay inside the object.
#include <cstdint>
#include <cstring>
#include <vector>

#include "fuzz/FuzzSupport.h"
#include "platform/desktop/wayland/StreamMetadata.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    klfuzz::SilenceLoggingOnce();
    // A copy on the heap, 8-byte aligned as PipeWire's pods are: a read
    // past its end is the sanitizer's to find.
    std::vector<std::uint64_t> aligned((size + 7) / 8);
    if (size > 0)
    {
        std::memcpy(aligned.data(), data, size);
    }
    klplatform::ReadFixedModifier(aligned.data(), size);
    return 0;
}
