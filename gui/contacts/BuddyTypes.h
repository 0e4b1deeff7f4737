#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "core/bytes/ByteArrayTuple.h"
#include "core/wire/BCommand.h"

namespace klhelper
{
struct InstantSupportData;
}

namespace klbuddytypes
{

// What the contact-list server answered to one tracked request. Plain value.
struct BuddyResponse
{
    std::uint32_t requestNumber = 0;  // parameter 1
    std::uint32_t errorCode = 0;      // parameter 2; 0 = success
    std::wstring text;                // parameter 14
    std::uint32_t messageNumber = 0;  // parameter 3
    std::uint8_t requestType = 0;     // from the pending table; 0 when unknown
    klhelper::BCommand command;       // the answer itself

    bool Succeeded() const { return errorCode == 0; }
};

// A contact-list group as an add-group request carries it.
struct GroupRecord
{
    GroupRecord() = default;

    std::uint32_t groupId = 0;
    std::wstring name;
    std::uint32_t kind = 0;  // the expand state; 2 is not sent
};

// The signed-in account's properties that requests and the temporary
// contact use.
struct tAccountProperties
{
    std::uint32_t accountID = 0;
    std::uint32_t sessionID = 0;
    klhelper::ByteArrayTuple blob;  // sent as parameter 93 when not empty
    std::wstring displayName;
    std::wstring accountName;    // the sign-in name (e-mail address)
    std::string pictureBaseURL;  // where the account's pictures are
};

// The payload of the online and offline events (2, 3) and of the
// temporary-contact answer (16): three 32-bit values.
using ThreeValues = std::array<std::uint32_t, 3>;
// The payload of the machine-state event (12): session and state.
using TwoValues = std::array<std::uint32_t, 2>;

// The group-information answer: the id of the group (0 when none).
struct GroupInfoForGroupName
{
    std::uint32_t groupId = 0;
};

}  // namespace klbuddytypes
