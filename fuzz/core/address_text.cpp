// Address texts (UTF-8) from servers, partners and settings ("host:port",
// dotted IPv4 addresses). A port that reads must be written in the text; an address
// that reads must read the same from its own dotted form, and be private
// exactly when that form says so.
#include <cstdint>
#include <string>

#include "core/net/NetworkAddress.h"
#include "core/text/TextConversion.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    klfuzz::SilenceLoggingOnce();
    using klfuzz::Require;
    const std::wstring text =
        klhelper::Utf8ToWString(std::string(reinterpret_cast<const char*>(data), size));

    const std::wstring host = klhelper::GetHostFromIP(text);
    Require(text.compare(0, host.size(), host) == 0);
    const auto port = klhelper::GetPortFromIP(text);
    if (port)
    {
        Require(text.find(L':') != std::wstring::npos);
        Require(klhelper::GetPortFromIP(L"host:" + std::to_wstring(*port)) == port);
    }

    const std::uint32_t address = klhelper::StringToIP(text);
    klhelper::IsPrivateIP(text);
    if (address != 0)
    {
        const std::wstring dotted = klhelper::IPToString(address);
        Require(klhelper::StringToIP(dotted) == address);
        Require(klhelper::IsPrivateIP(dotted) == klhelper::IsPrivateIP(address));
    }
    return 0;
}
