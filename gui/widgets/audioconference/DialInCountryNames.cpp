#include "gui/widgets/audioconference/DialInCountryNames.h"

#include "app/text/TranslateStringID.h"

namespace klgui
{
namespace
{

struct CountryNameRow
{
    const wchar_t* dialCode;
    const wchar_t* stringId;
};

constexpr CountryNameRow kCountryNameRows[] = {
    {L"43", L"IDS_COUNTRY_NAME_AUSTRIA_CODE43"},
    {L"32", L"IDS_COUNTRY_NAME_BELGIUM_CODE32"},
    {L"33", L"IDS_COUNTRY_NAME_FRANCE_CODE33"},
    {L"49", L"IDS_COUNTRY_NAME_GERMANY_CODE49"},
    {L"31", L"IDS_COUNTRY_NAME_NETHERLANDS_CODE31"},
    {L"353", L"IDS_COUNTRY_NAME_IRELAND_CODE353"},
    {L"39", L"IDS_COUNTRY_NAME_ITALY_CODE39"},
    {L"48", L"IDS_COUNTRY_NAME_POLAND_CODE48"},
    {L"99", L"IDS_COUNTRY_NAME_SKYPEOUT_CODE99"},
    {L"34", L"IDS_COUNTRY_NAME_SPAIN_CODE34"},
    {L"46", L"IDS_COUNTRY_NAME_SWEDEN_CODE46"},
    {L"41", L"IDS_COUNTRY_NAME_SWITZERLAND_CODE41"},
    {L"44", L"IDS_COUNTRY_NAME_UK_CODE44"},
    {L"1", L"IDS_COUNTRY_NAME_US_CODE1"},
    {L"-2", L"IDS_COUNTRY_NAME_OTHER_CODE_OTHER"},
};

}  // namespace

std::map<std::wstring, std::wstring> LocalisedDialInCountryNames()
{
    std::map<std::wstring, std::wstring> names;
    for (const CountryNameRow& row : kCountryNameRows)
    {
        names.emplace(row.dialCode, TranslateStringID(row.stringId));
    }
    return names;
}

}  // namespace klgui
