#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "gui/widgets/shared/JoinRequestTexts.h"

namespace klhelper
{
class BCommand;
}

// What the invitations' files (CInvitePartnerToSession*.cpp,
// CMeetingPocketmeet.cpp) share: the class of their commands, the reading of
// a number and the texts of the boxes.
namespace klgui
{
namespace invitationhelpers
{

constexpr std::uint8_t kBuddyClass = 3;

// The parameter's number; 0 when it is absent.
std::uint32_t UInt(const klhelper::BCommand& command, std::uint8_t number);
// The translated text of `id`, formatted with the replacements; a text
// that does not take them is logged and left empty.
std::wstring FormatText(const std::wstring& id, const std::vector<std::wstring>& replacements);
// The texts of a video chat's or a meeting's invitation.
PocketmeetTextTable TextsOf(bool videoChat);

}  // namespace invitationhelpers
}  // namespace klgui
