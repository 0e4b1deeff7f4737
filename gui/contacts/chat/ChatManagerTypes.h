#pragma once

#include <cstdint>
#include <set>
#include <string>

#include "core/identity/SessionIdentifier.h"

namespace klguibackend
{
namespace ChatLogic
{
namespace ChatManagerTypes
{

// One person taking part in a legacy chat: known by account, by machine, or
// both. Plain value, copied freely between threads.
//
// Identity is (account ID, session number, machine ID): the names, the
// third identifier and the optional value take no part in equality or
// order, so a set holds one member per person and a renamed person replaces
// nothing by mere insertion.
struct ChatRecipient
{
    std::uint32_t accountId = 0;  // 0: known only by machine
    std::uint32_t quorlixId = 0;  // 0: known only by account
    // Carried unchanged through the recipient blob; 0 in every recipient
    // this program builds.
    std::uint32_t extraId = 0;
    std::wstring name;
    std::wstring secondName;  // shown when `name` is empty
    klhelper::SupportSessionIdentifier sessionIdentifier;
    // 1 unless a received recipient blob carries another value.
    std::uint32_t optionalValue = 1;

    ChatRecipient() = default;
    // Always sets `optionalValue` to 1.
    ChatRecipient(std::uint32_t accountId, std::uint32_t quorlixId, std::uint32_t extraId,
                  std::wstring name, std::wstring secondName,
                  klhelper::SupportSessionIdentifier sessionIdentifier);

    // The text a chat window shows: `name`, else `secondName`, with
    // " (<machine ID>)" appended when asked, when there is a machine ID and
    // no session number; for a nameless recipient the machine ID or nothing.
    std::wstring GetDisplayName(bool appendMachineId) const;

    bool operator==(const ChatRecipient& other) const;
    bool operator!=(const ChatRecipient& other) const { return !(*this == other); }
    // Account ID (unsigned), then session number (signed), then machine ID
    // (unsigned): machine-only recipients come before all account ones.
    bool operator<(const ChatRecipient& other) const;
};

// By `name`, character codes in order, a prefix before the longer name: the
// order of recipient lists in chat windows.
bool LessByName(const ChatRecipient& first, const ChatRecipient& second);

using ChatRecipientSet = std::set<ChatRecipient>;

}  // namespace ChatManagerTypes
}  // namespace ChatLogic
}  // namespace klguibackend
