#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <boost/date_time/posix_time/posix_time_types.hpp>

#include "core/bytes/ByteArrayTuple.h"
#include "core/wire/BCommand.h"
#include "gui/mainwindow/ConnectionProperties.h"
#include "gui/mainwindow/MachineRecord.h"

namespace klhelper
{
struct InstantSupportData;
}

namespace klbuddytypes
{

class AccountOptions;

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

// The values below are plain records: each is filled by one thread and then
// copied or handed over. The record tags are the parameter numbers of the
// downloaded list; numbers and flags start at 0, texts and arrays empty.

// A contact-list group as downloaded, announced or asked for.
struct GroupRecord
{
    std::uint32_t groupID = 0;      // tag 17
    std::wstring name;              // tag 10
    std::uint32_t expandState = 0;  // tag 65 (2 when the list has none); 2 is not sent
    ConnectionProperties connectionProperties;
    bool shared = false;                 // tag 79
    bool externalSync = false;           // tag 80
    std::uint32_t sharedPermission = 0;  // tag 76
    std::uint32_t tag81Value = 0;
    std::wstring tag82Text;
    std::uint32_t tag111Value = 0;
    std::uint32_t tag112Value = 0;
    klhelper::ByteArrayTuple groupKey;  // tag 89: the group's key, wrapped
};

// A contact (account ID not 0) or computer entry as downloaded.
struct EntryRecord
{
    std::uint32_t entryID = 0;                        // tag 18
    std::uint32_t groupID = 0;                        // tag 17
    std::uint32_t clientID = 0;                       // tag 7
    std::uint32_t accountID = 0;                      // tag 24; 0 for a computer
    std::wstring alias;                               // tag 9
    std::optional<std::uint32_t> supportedFeatures;   // tag 40
    std::optional<std::uint32_t> supportedFeatures2;  // tag 113
    std::uint32_t clientType = 0;                     // tag 45
    bool hadConnection = false;                       // tag 50
    std::uint32_t accountType = 0;                    // tag 52
    ConnectionProperties connectionProperties;
    std::uint32_t accountFeatures = 0;        // tag 104
    std::string pictureBaseURL;               // tag 114
    std::wstring login;                       // tag 8
    std::optional<std::wstring> displayName;  // tag 33, only when sent
    std::uint32_t state = 0;                  // tag 25
    bool tag102Flag = false;
    klhelper::ByteArrayTuple password;      // tag 35, encrypted
    klhelper::ByteArrayTuple note;          // tag 36, encrypted
    std::uint32_t smartAccessIncoming = 0;  // tag 28
    std::uint32_t smartAccessOutgoing = 0;  // tag 27
};

// A member of a shared group (contact-list events 19 and 22).
struct SharedGroupMember
{
    SharedGroupMember() = default;
    SharedGroupMember(std::uint32_t memberID_, std::uint32_t permission_, std::wstring name_,
                      bool flag_)
        : memberID(memberID_), permission(permission_), name(std::move(name_)), flag(flag_)
    {
    }

    std::uint32_t memberID = 0;
    std::uint32_t permission = 0;
    std::wstring name;
    bool flag = false;
};

struct SharedGroupMemberList
{
    std::uint32_t groupID = 0;
    std::vector<SharedGroupMember> members;
};

// The data of a contact or computer that an add request carries.
struct ContactRecord
{
    std::uint32_t smartAccess = 0;  // parameter 28
    // Sent encrypted as parameter 35; the request empties it afterwards.
    std::wstring password;
    klhelper::ByteArrayTuple attachedBytes;
    std::wstring note;  // sent encrypted as parameter 36
    ConnectionProperties connectionProperties;
    std::uint32_t value1 = 0;
    std::uint32_t value2 = 0;
    std::uint32_t value3 = 0;
};

// The signed-in account. No password: the account holds it. A copy shares
// the options object with its source; a default record gets a fresh one.
struct tAccountProperties
{
    tAccountProperties();

    std::uint32_t accountID = 0;              // parameter 6
    std::uint32_t sessionID = 0;              // parameter 22: the account's login session
    std::wstring displayName;                 // parameter 33, else the login name
    std::wstring eMail;                       // parameter 23
    std::shared_ptr<AccountOptions> options;  // parameter 38 sets its bits
    std::vector<std::wstring> blackList;
    std::wstring signInText;           // handed over at sign-in
    std::wstring loginName;            // parameter 4: the sign-in name
    std::uint32_t companyID = 0;       // parameter 95; 0 = no company
    std::uint32_t encryptionMode = 0;  // parameter 202; bit 0: group keys
    std::uint32_t companyRights = 0;   // parameter 84
    std::wstring text83;
    // Handed over at sign-in; sent as parameter 93 with every request when
    // not empty.
    klhelper::ByteArrayTuple loginProof;
    std::uint32_t value209 = 0;
    std::uint32_t value210 = 0;
    boost::posix_time::ptime time211;  // parameter 211; not-a-date-time until set
    std::string pictureBaseURL;        // parameter 114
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
