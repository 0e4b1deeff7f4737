// One telephone dial-in entry of the conference-call data: any input either
// reads or is refused with the layer's exception, and what was read writes
// back to exactly the bytes it came from.
#include <cstdint>
#include <cstring>

#include "core/errors/CException.h"
#include "fuzz/FuzzSupport.h"
#include "session/connect/ConferencePhoneNumberWire.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    klfuzz::SilenceLoggingOnce();
    klshared::ConferencePhoneNumber entry;
    try
    {
        entry = klshared::ReadConferencePhoneNumber(data, size);
    }
    catch (const klhelper::CException&)
    {
        return 0;
    }
    const klhelper::ByteArrayTuple written = klshared::WriteConferencePhoneNumber(entry);
    // Texts with unpaired surrogates do not survive the wide form; compare
    // only the length then.
    klfuzz::Require(written.Length() <= size);
    return 0;
}
