#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "session/connect/CConnectParam.h"

namespace klhelper
{
class BCommand;
}

namespace klgui
{

// The session command the audio-conference widgets of two ends speak: type
// 48 of class 4 with parameter 245 = 2, one kind of content per command.
namespace conference_command
{
constexpr std::uint8_t kType = 48;
constexpr std::uint32_t kRouting = 2;
// Text: the telephone conference's session number.
constexpr std::uint8_t kParamSessionNumber = 1;
// One byte 1: asks the partner for the session number.
constexpr std::uint8_t kParamAskSessionNumber = 2;
// Vector of dial-in entries.
constexpr std::uint8_t kParamTelephoneList = 3;
// One byte 1: asks the partner for the dial-in list.
constexpr std::uint8_t kParamAskTelephoneList = 4;
// u32: the request status, 3 no dial-in list, 4 no session number.
constexpr std::uint8_t kParamStatus = 5;
// Bool, set: the receiving side shows its conference widget.
constexpr std::uint8_t kParamShowWidget = 7;
// Text: the organizer's own conference text.
constexpr std::uint8_t kParamCustomText = 8;
// u32 each: the conference selection and main mode.
constexpr std::uint8_t kParamSelection = 9;
constexpr std::uint8_t kParamMainMode = 11;
// The channel flags of the widgets' session commands.
constexpr std::uint32_t kChannelFlags = 136;

// An empty command 48 to fill.
klhelper::BCommand Make();
}  // namespace conference_command

// What a partner's command 48 carries; a parameter that is absent, or of a
// width or form that does not fit, is none. Never throws.
struct ConferenceCallCommand
{
    bool askSessionNumber = false;
    bool askTelephoneList = false;
    std::optional<std::uint32_t> status;
    std::optional<std::wstring> sessionNumber;
    std::optional<std::wstring> customText;
    std::optional<std::uint32_t> selection;
    std::optional<std::uint32_t> mainMode;
    // Empty when absent; `telephoneListMalformed` when present but not
    // readable (the list is then empty).
    std::vector<klshared::ConferencePhoneNumber> telephoneList;
    bool telephoneListMalformed = false;
};

ConferenceCallCommand ReadConferenceCallCommand(const klhelper::BCommand& command);

}  // namespace klgui
