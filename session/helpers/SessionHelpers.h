#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

#include "core/identity/ParticipantIdentifier.h"

namespace klhelper
{
class ISettings;
}

namespace klshared
{

// Whether the user may start an outgoing connection of the mode: 1 by
// "AccessControl\AC_AllowOutgoingConnections", 5 by that and a file
// transfer the outgoing access profile does not deny, 7 always, 9 when
// hosting meetings is allowed, any other mode never. Without settings only
// mode 7 is allowed.
bool IsOutgoingConnectionAllowed(std::uint32_t mode, klhelper::ISettings* settings);

// One entry of the black and white lists: an ID (kind 1), an account (2) or
// a company (3). Its validity is fixed when it is built: 1 valid, 2 partly
// valid, 3 invalid; only valid entries take part in the list check.
struct BlackWhiteListEntry
{
    enum Kind : int
    {
        KindNone = 0,
        KindID = 1,
        KindAccount = 2,
        KindCompany = 3
    };
    enum Validity : int
    {
        Valid = 1,
        PartlyValid = 2,
        Invalid = 3
    };

    explicit BlackWhiteListEntry(std::uint32_t id);
    BlackWhiteListEntry(std::uint32_t number, const std::wstring& name, int kind);

    // Whether a valid entry names the partner of this ID, account or company.
    bool Matches(std::uint32_t id, std::uint32_t accountID, std::uint32_t companyID) const;

    int kind = KindNone;
    int validity = Invalid;
    std::uint32_t id = 0;
    std::uint32_t accountID = 0;
    std::uint32_t companyID = 0;
    std::wstring accountName;
    std::wstring companyName;

private:
    void ComputeValidity();
};

// The colour indexes of an 8-bit region: each byte value gets the next index
// in the order of its first appearance, row by row, left to right.
class ColorIndexMap
{
public:
    ColorIndexMap();
    // `bitmap` holds `stride` bytes per row; the region is columns [left,
    // right) of rows [top, bottom).
    void Build(const std::uint8_t* bitmap, std::size_t stride, std::int32_t left, std::int32_t top,
               std::int32_t right, std::int32_t bottom);
    std::int16_t IndexOf(std::uint8_t value) const { return m_slots[value]; }
    // The lowest value without an index; 0 when every value has one.
    std::uint8_t FirstFreeValue() const;
    std::vector<std::uint8_t> GetPalette() const;
    int GetCount() const { return m_count; }

private:
    std::int16_t m_slots[256];
    int m_count = 0;
};

}  // namespace klshared
