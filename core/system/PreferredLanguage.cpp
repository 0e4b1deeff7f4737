#include "core/system/PreferredLanguage.h"

#include <cctype>

#include "core/text/TextConversion.h"
#include "platform/user/PreferredLanguages.h"

namespace klhelper
{

std::wstring GetPreferredLanguage()
{
    const auto languages = klplatform::PreferredLanguages();
    if (!languages || languages->empty())
    {
        return L"en";
    }
    std::string language = languages->front();
    for (char& c : language)
    {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return Utf8ToWString(language);
}

}  // namespace klhelper
