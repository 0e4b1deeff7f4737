// The stored cloud-storage authentications as they come back from the
// account storage (or from the picker page): the input is the UTF-8 text.
// Parsing never crashes; what parses writes again in a form that parses to
// the same list.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/text/TextConversion.h"
#include "fuzz/FuzzSupport.h"
#include "gui/cloudstorage/CloudStorageAuthenticationsJson.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    klfuzz::SilenceLoggingOnce();
    const std::wstring text =
        klhelper::Utf8ToWString(std::string(reinterpret_cast<const char*>(data), size));
    klgui::CloudStorage::Authentications list;
    if (!klgui::CloudStorage::ParseAuthentications(text, list) || list.empty())
    {
        return 0;
    }
    klgui::CloudStorage::Authentications again;
    if (!klgui::CloudStorage::ParseAuthentications(
            klgui::CloudStorage::SerializeAuthentications(list), again) ||
        again.size() != list.size())
    {
        std::abort();
    }
    for (std::size_t index = 0; index < list.size(); ++index)
    {
        if (again[index].provider != list[index].provider ||
            again[index].accessToken != list[index].accessToken ||
            again[index].refreshToken != list[index].refreshToken)
        {
            std::abort();
        }
    }
    return 0;
}
