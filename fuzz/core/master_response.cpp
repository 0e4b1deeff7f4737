// The text of a master server's answer: fields separated by "_", with "@-@"
// standing for "_" inside a field. There is one field more than separators,
// and none beyond.
#include <algorithm>
#include <cstdint>
#include <string>

#include "core/master/MasterResponse.h"
#include "core/text/TextConversion.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    klfuzz::SilenceLoggingOnce();
    const std::wstring text =
        klhelper::Utf8ToWString(std::string(reinterpret_cast<const char*>(data), size));
    klhelper::MasterResponse response;
    response.SetText(text);
    response.SetData(data, static_cast<std::uint32_t>(size));
    const auto fields = static_cast<std::uint32_t>(std::count(text.begin(), text.end(), L'_')) + 1;
    std::size_t characters = 0;
    for (std::uint32_t index = 1; index <= fields; ++index)
    {
        characters += response.GetField(index).size();
    }
    klfuzz::Require(response.GetField(0).empty() && response.GetField(fields + 1).empty());
    klfuzz::Require(characters + (fields - 1) <= text.size());
    return 0;
}
