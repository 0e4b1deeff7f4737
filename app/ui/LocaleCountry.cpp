#include "app/ui/LocaleCountry.h"

#include "app/text/LocaleDialCode.h"
#include "app/text/TranslateStringID.h"

namespace klui
{

std::wstring GetLocaleCountryName()
{
    return TranslateStringID(klgui::CountryNameIdOfCurrentLocale().c_str());
}

std::wstring GetLocaleCountryCallingCode()
{
    return klgui::DialCodeOfCurrentLocale();
}

}  // namespace klui
