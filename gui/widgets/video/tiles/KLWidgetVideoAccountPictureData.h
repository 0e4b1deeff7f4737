#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace klgui
{

// Where a participant's account picture is loaded from: the account and the
// base address of its pictures. A value; any thread.
struct KLWidgetVideoAccountPictureData
{
    std::uint32_t accountId = 0;
    // None when the participant's record has no address.
    std::optional<std::string> baseURL;

    // Equal only with the same account and an equal address: two data
    // without an address are not equal (nothing says they load the same).
    bool IsEqualToAccountPictureData(const KLWidgetVideoAccountPictureData& other) const;
};

}  // namespace klgui
