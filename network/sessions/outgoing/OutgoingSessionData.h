#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "core/bytes/ByteArrayTuple.h"

namespace klnetwork
{

// What the instant-support answer told the served side about its session:
// the proof data of the session's password and the texts of the request.
// The session record serialises it for the console and the interface.
//
// Threads: written once by the creator on the I/O worker before the session
// connects; read afterwards.
struct InstantSupportSessionData
{
    // The instant-support session's number (its code's numeric part).
    std::int32_t number = 0;
    klhelper::ByteArrayTuple passwordVerifier;
    klhelper::ByteArrayTuple salt;
    std::uint32_t firstValue = 0;
    std::uint32_t secondValue = 0;
    std::uint32_t assignedAccount = 0;
    std::wstring assignedAt;
    std::wstring createdAt;
    std::wstring validUntil;
    std::wstring note;
    std::wstring endCustomerName;
    std::wstring endCustomerEmail;
    std::wstring customApi;
    std::array<std::wstring, 10> customFields;
};

// What the outgoing-session creators keep in the record beyond the route:
// the master's texts, the interface's connect values and, for meetings, the
// meeting's data.
//
// Threads: as InstantSupportSessionData.
struct OutgoingSessionData
{
    // The stream settings text of the master's answer.
    std::wstring streamSettings;
    // The route request named a router.
    bool routerGiven = false;
    // Connect parameter 25, carried unchanged.
    std::int32_t connectValue = 0;
    // The console handler reports this session (connect parameter 40).
    bool consoleReporting = false;

    // --- Meetings.
    bool meetingParticipant = false;
    // Connect parameter 29: the all-capabilities mode of video calls, for a
    // record without participant manager.
    bool allCapabilitiesMode = false;
    std::wstring participantName;
    klhelper::ByteArrayTuple meetingAccessRights;
    klhelper::ByteArrayTuple interactionDefaults;
    // Bit 0: the meeting has a password.
    std::uint32_t meetingFlags = 0;
    std::int32_t accountID = 0;
    std::wstring meetingPassword;
    std::uint32_t meetingSalt = 0;
    bool meetingFlag = false;
    std::uint32_t meetingValue = 0;
    klhelper::ByteArrayTuple meetingBytes;
    // The master's answer: a router mediates the meeting.
    bool routerMediated = false;
    // 2 once the meeting's transport connected.
    std::uint32_t meetingState = 0;
    std::int32_t meetingPartnerValue = 0;
};

}  // namespace klnetwork
