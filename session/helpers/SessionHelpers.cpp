#include "session/helpers/SessionHelpers.h"

#include <algorithm>
#include <ostream>

#include "settings/records/RCAccessControl.h"
#include "settings/store/ISettings.h"

namespace klshared
{

bool IsOutgoingConnectionAllowed(std::uint32_t mode, klhelper::ISettings* settings)
{
    if (mode == 7)
    {
        return true;
    }
    if (!settings)
    {
        return false;
    }
    const bool outgoing = settings->GetBool(L"AccessControl\\AC_AllowOutgoingConnections");
    switch (mode)
    {
        case 1:
            return outgoing;
        case 5:
            return outgoing && klclientbase::RCAccessControlSettings::Load(
                                   klclientbase::RCAccessControlSettings::Client, settings)
                                       .GetFileTransfer() != klclientbase::AccessDenied;
        case 9:
            return settings->GetInt(L"AccessControl\\Meeting_AC_Custom_HostAMeetingAccess") == 0;
        default:
            return false;
    }
}

BlackWhiteListEntry::BlackWhiteListEntry(std::uint32_t entryID) : kind(KindID), id(entryID)
{
    ComputeValidity();
}

BlackWhiteListEntry::BlackWhiteListEntry(std::uint32_t number, const std::wstring& name,
                                         int entryKind)
    : kind(entryKind)
{
    if (kind == KindAccount)
    {
        accountID = number;
        accountName = name;
    }
    else if (kind == KindCompany)
    {
        companyID = number;
        companyName = name;
    }
    ComputeValidity();
}

void BlackWhiteListEntry::ComputeValidity()
{
    switch (kind)
    {
        case KindID:
            validity = id != 0 ? Valid : Invalid;
            break;
        case KindAccount:
        {
            const bool hasID = accountID != 0;
            const bool hasName = !accountName.empty();
            validity = hasID && hasName ? Valid : (hasID || hasName ? PartlyValid : Invalid);
            break;
        }
        case KindCompany:
            validity = companyName.empty() ? Invalid : (companyID != 0 ? Valid : PartlyValid);
            break;
        default:
            validity = Invalid;
    }
}

bool BlackWhiteListEntry::Matches(std::uint32_t partnerID, std::uint32_t partnerAccount,
                                  std::uint32_t partnerCompany) const
{
    if (validity != Valid)
    {
        return false;
    }
    switch (kind)
    {
        case KindID:
            return id == partnerID;
        case KindAccount:
            return accountID == partnerAccount;
        case KindCompany:
            return companyID == partnerCompany;
        default:
            return false;
    }
}

ColorIndexMap::ColorIndexMap()
{
    std::fill(std::begin(m_slots), std::end(m_slots), static_cast<std::int16_t>(-1));
}

void ColorIndexMap::Build(const std::uint8_t* bitmap, std::size_t stride, std::int32_t left,
                          std::int32_t top, std::int32_t right, std::int32_t bottom)
{
    std::fill(std::begin(m_slots), std::end(m_slots), static_cast<std::int16_t>(-1));
    m_count = 0;
    for (std::int32_t row = top; row < bottom; ++row)
    {
        const std::uint8_t* line = bitmap + static_cast<std::size_t>(row) * stride;
        for (std::int32_t column = left; column < right; ++column)
        {
            std::int16_t& slot = m_slots[line[column]];
            if (slot < 0)
            {
                slot = static_cast<std::int16_t>(m_count++);
            }
        }
    }
}

std::uint8_t ColorIndexMap::FirstFreeValue() const
{
    for (int value = 0; value < 256; ++value)
    {
        if (m_slots[value] < 0)
        {
            return static_cast<std::uint8_t>(value);
        }
    }
    return 0;
}

std::vector<std::uint8_t> ColorIndexMap::GetPalette() const
{
    std::vector<std::uint8_t> palette(static_cast<std::size_t>(m_count));
    for (int value = 0; value < 256; ++value)
    {
        if (m_slots[value] >= 0)
        {
            palette[static_cast<std::size_t>(m_slots[value])] = static_cast<std::uint8_t>(value);
        }
    }
    return palette;
}

}  // namespace klshared
