#pragma once

#include <string>
#include <vector>

#include "gui/widgets/shared/JoinRequestTexts.h"

// What the invitations' files (CInvitePartnerToSession*.cpp,
// CMeetingPocketmeet.cpp) share: the texts of the boxes.
namespace klgui
{
namespace invitationhelpers
{

// The translated text of `id`, formatted with the replacements; a text
// that does not take them is logged and left empty.
std::wstring FormatText(const std::wstring& id, const std::vector<std::wstring>& replacements);
// The texts of a video chat's or a meeting's invitation.
PocketmeetTextTable TextsOf(bool videoChat);

}  // namespace invitationhelpers
}  // namespace klgui
