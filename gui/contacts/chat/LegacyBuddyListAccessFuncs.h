#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace klguibackend
{
namespace ChatLogic
{

// The own account as the contact list knows it.
struct OwnAccountInfo
{
    std::uint32_t accountId = 0;
    // Compared with the `extraId` of listed recipients.
    std::uint32_t secondNumber = 0;
    std::wstring name;
    std::wstring secondName;
};

// The functions of the contact list that the chat logic reaches through a
// weak reference; a contact list that supplies them fills the own account
// information and answers true. No contact list of this program supplies
// them yet, so the chat logic's references are empty.
struct LegacyBuddyListAccessFuncs
{
    std::function<bool(OwnAccountInfo&)> getOwnAccountInfo;
};

// Asks the access functions for a fresh OwnAccountInfo: false (and `info`
// left empty) when the reference cannot be locked, the function is empty or
// it fails. On the caller's thread.
bool TryGetOwnAccountInfo(const std::weak_ptr<LegacyBuddyListAccessFuncs>& access,
                          OwnAccountInfo& info);

}  // namespace ChatLogic
}  // namespace klguibackend
