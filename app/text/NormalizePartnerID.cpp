#include "app/text/NormalizePartnerID.h"

#include <algorithm>

namespace
{
bool IsDirectionalFormatting(wchar_t character)
{
    return (character >= 0x202A && character <= 0x202E) || character == 0x206E ||
           character == 0x206F;
}
}  // namespace

void NormalizePartnerID(std::wstring& partnerID)
{
    std::replace(partnerID.begin(), partnerID.end(), L'\u00A0', L' ');
    partnerID.erase(std::remove_if(partnerID.begin(), partnerID.end(), IsDirectionalFormatting),
                    partnerID.end());
}
