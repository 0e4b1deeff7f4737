// The privileged helper's argument archive (an XML property list) as the
// helper side reads it back; whatever it accepts must encode again into an
// archive that reads back the same.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "fuzz/FuzzSupport.h"
#include "ipc/launch/HelperArguments.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    klfuzz::SilenceLoggingOnce();
    const std::vector<std::uint8_t> archive(data, data + size);
    const auto decoded = klinterprocessbase::HelperArguments::InitWithCoder(archive);
    if (decoded)
    {
        const auto again =
            klinterprocessbase::HelperArguments::InitWithCoder(decoded->EncodeWithCoder());
        if (!again || *again != *decoded)
        {
            std::abort();
        }
        decoded->ArgumentsAsArray();
    }
    return 0;
}
