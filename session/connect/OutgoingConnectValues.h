#pragma once

#include <cstdint>
#include <string>

#include "core/bytes/ByteArrayTuple.h"

namespace klshared
{

// The smart-access record of a connection started from a contact.
struct SmartAccessRecord
{
    std::uint32_t value = 0;
    std::uint32_t accountID = 0;
    std::uint32_t targetContactID = 0;
    std::string passwordHash;  // Base64 of an MD5 digest
    klhelper::ByteArrayTuple sessionSecret;
    std::uint32_t sessionID = 0;
    std::wstring text;
};

// Instant-support flags of a connection.
enum InstantSupportFlag : std::uint32_t
{
    InstantSupportWithPassword = 1,
    InstantSupportWithoutLogin = 2,
    InstantSupportShowWaitingRoom = 4
};

// What the connecting side's login reads and records for one outgoing
// connection, besides the common fields of the connect parameters: what
// the caller asked for, what the network side's connect answer and the
// partner's session information told. Written by the connect set-up and
// the login thread in the order of the login.
struct OutgoingConnectValues
{
    // --- Asked for by the caller.
    std::wstring controlID;               // from a connection file
    std::wstring connectionFilePassword;  // from a connection file
    std::wstring thirdText;
    SmartAccessRecord smartAccess;
    std::uint32_t actionID = 0;
    std::uint32_t value25 = 0;
    std::uint32_t instantSupportFlags = 0;
    bool restoreMark = false;
    // The partner's one-time restore token from its announcement; with the
    // restore mark the login proves it knows the token.
    std::uint32_t restoreValue = 0;
    std::wstring restoreText;
    std::uint64_t windowHandle = 0;
    bool sendFile = false;
    bool nearbyRequest = false;
    bool passwordEntered = false;

    // --- From the network side's connect answer.
    std::uint32_t partnerClientID = 0;
    std::uint32_t answerValue27 = 0;
    std::uint32_t answerValue28 = 0;
    std::wstring waitingRoomText;

    // --- From the partner's session information.
    bool partnerChannelMaskChoice = false;
    std::uint32_t partnerInfoValue11 = 0;
    bool partnerAsksRecordingConfirmation = false;
    bool partnerCapabilityBit3 = false;
    std::uint32_t partnerInfoValue15 = 0;
    std::uint32_t partnerInfoValue16 = 0;
};

}  // namespace klshared
