#pragma once

#include <cstdint>
#include <string>

namespace klshared
{

// What the receiving side's login takes from the network side's session
// start and records during the login, besides the common fields of the
// connect parameters.
struct IncomingLoginValues
{
    std::uint32_t authenticationMode = 0;  // start 2: 2 or 4 ask the user
    std::uint32_t startValue3 = 0;
    std::uint32_t startValue4 = 0;
    std::uint32_t startValue6 = 0;
    std::string startText5;
    std::wstring startText7;
    std::uint32_t meetingNumber = 0;  // start 9
    std::uint32_t startValue11 = 0;
    std::uint32_t startValue12 = 0;
    std::uint32_t startValue16 = 0;
    std::uint32_t requestNumber = 0;  // start 24
    std::wstring nearbySecret;        // start 25
    std::wstring oneTimePassword;     // start 15
    bool hasWarningKinds = false;     // start 22
    std::uint32_t warningKinds = 0;
    bool srpFromStart = false;         // start 19
    bool videoChat = false;            // start 17
    std::uint32_t directLanValue = 0;  // start 23

    bool restoreTokenAccepted = false;
    std::uint32_t restoreToken = 0;
    bool dynamicPasswordUsed = false;
    std::uint32_t remoteControlMarker = 0;
    std::uint64_t partnerValue23 = 0;  // information 23
};

}  // namespace klshared
