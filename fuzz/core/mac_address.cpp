// Hardware addresses read from the system's address cache: a text that
// parses prints as a text that parses to the same address.
#include <cstdint>
#include <string>

#include "core/errors/CException.h"
#include "core/net/MACaddress.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    klfuzz::SilenceLoggingOnce();
    try
    {
        const klhelper::MACaddress address(klfuzz::BytesToWide(data, size));
        for (const int separator : {0, 1, 2})
        {
            klfuzz::Require(klhelper::MACaddress(address.ToString(separator, separator == 1)) ==
                            address);
        }
    }
    catch (const klhelper::CException&)
    {
    }
    return 0;
}
