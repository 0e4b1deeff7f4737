#pragma once

#include <cstdint>

// The command types and parameter numbers of the contact-list commands
// (command class 3) that this client sends and reads. The account backend's
// own commands of the class (login, legacy chat) keep their numbers with the
// account. One home for the numbers: send, receive and their tests use these
// names.
namespace klgui
{
namespace BuddyCommand
{

// The command class of every contact-list command (parameter 254).
constexpr std::uint8_t kClass = 3;

// Requests this client sends.
enum Request : std::uint8_t
{
    kEndTemporaryAccountSession = 5,
    kAddBuddy = 6,
    kDeleteBuddy = 7,
    kAddGroup = 10,
    kRenameBuddy = 13,
    kChangeAccount = 16,
    kBuddyList = 18,
    kChangeProperties = 25,
    kClientInfo = 32,
    kClearMachineBlacklist = 55,
    kTemporaryAccountLogin = 56,
    kTemporaryPartnerNotice = 58,
    kExpandedGroups = 69,
    kSetGroupKey = 93,
    kCreateInstantSupport = 129,
    kQueryInstantSupport = 132,
    kModifyInstantSupport = 134,
    kGroupInfoForGroupName = 156,
};

// Pushed commands that the response handling or the requests name.
enum Pushed : std::uint8_t
{
    kSessionIdNotFound = 82,
};

// Parameters of the request and response envelopes.
namespace Param
{
constexpr std::uint8_t kRequestNumber = 1;  // response: the request it answers
constexpr std::uint8_t kErrorCode = 2;      // response: 0 = success
constexpr std::uint8_t kServerMessage = 3;  // response: server message number
constexpr std::uint8_t kErrorText = 14;     // response: the server's error text
constexpr std::uint8_t kAccountID = 6;
constexpr std::uint8_t kSessionID = 22;
constexpr std::uint8_t kLoginProof = 93;  // the account's binary block
// A constant of the server's protocol, set last by the common send.
constexpr std::uint8_t kMode = 249;
constexpr std::uint32_t kModeValue = 3;

// Parameters of the requests and their answers.
constexpr std::uint8_t kClientID = 7;  // Quorlix ID
constexpr std::uint8_t kAccountName = 8;
constexpr std::uint8_t kAlias = 9;
constexpr std::uint8_t kGroupName = 10;
constexpr std::uint8_t kOwnClientID = 16;
constexpr std::uint8_t kEntryClientID = 16;  // an entry's Quorlix ID
constexpr std::uint8_t kGroupID = 17;
constexpr std::uint8_t kEntryID = 18;
constexpr std::uint8_t kEMail = 23;  // the second account text
constexpr std::uint8_t kContactAccountID = 24;
constexpr std::uint8_t kSmartAccessOutgoing = 27;
constexpr std::uint8_t kSmartAccessIncoming = 28;
constexpr std::uint8_t kDisplayName = 33;
constexpr std::uint8_t kPassword = 35;
constexpr std::uint8_t kNote = 36;
constexpr std::uint8_t kAccountOptions = 38;
constexpr std::uint8_t kTextsToAdd = 41;
constexpr std::uint8_t kTextsToRemove = 42;
constexpr std::uint8_t kHadConnection = 50;
constexpr std::uint8_t kClearBlacklist = 51;
constexpr std::uint8_t kPartnerAccountID = 53;
constexpr std::uint8_t kExpandState = 65;
constexpr std::uint8_t kExpandedGroups = 66;
constexpr std::uint8_t kCollapsedGroups = 67;
constexpr std::uint8_t kMirrored = 80;
constexpr std::uint8_t kGroupKey = 89;
constexpr std::uint8_t kPictureBaseURL = 114;

// Pushed changes of the list and the account.
constexpr std::uint8_t kManagerGroupID = 20;  // a manager's add: the group to add to
constexpr std::uint8_t kOnlineState = 25;     // 0 offline; a contact's machine: 1 gone
constexpr std::uint8_t kMachineID = 26;
constexpr std::uint8_t kTimedOutMessage = 26;  // type 38: the message-layer command's number
constexpr std::uint8_t kMachineState = 39;
constexpr std::uint8_t kSupportedFeatures = 40;
constexpr std::uint8_t kClientType = 45;
constexpr std::uint8_t kSelectEntry = 74;  // a list update: select the new entry
constexpr std::uint8_t kGroupMemberIDs = 75;
constexpr std::uint8_t kGroupMemberPermissions = 76;  // type 87: the one new permission
constexpr std::uint8_t kGroupMemberFlags = 77;
constexpr std::uint8_t kGroupMemberNames = 78;
constexpr std::uint8_t kGroupShared = 79;
constexpr std::uint8_t kCompanyRights = 84;
constexpr std::uint8_t kEncryptionMode = 104;
constexpr std::uint8_t kSupportedFeatures2 = 113;
// A group's connection properties, each a number under its own key, in the
// order they are applied.
constexpr std::uint8_t kGroupConnectionProperties[] = {57, 68, 69, 58, 59, 60, 61, 62, 70, 63, 64};

// Client information (type 32).
constexpr std::uint8_t kInfoClientID = 1;
constexpr std::uint8_t kInfoHideOnlineState = 2;
constexpr std::uint8_t kInfoFeatures = 3;
constexpr std::uint8_t kInfoFeatures2 = 4;

// The group name that a group-information request (type 156) looks up.
constexpr std::uint8_t kLookupGroupName = 200;

// Answers keyed from 200 on (public keys, member keys, group information).
constexpr std::uint8_t kAnswerValue200 = 200;
constexpr std::uint8_t kAnswerValue201 = 201;
constexpr std::uint8_t kAnswerValue202 = 202;
constexpr std::uint8_t kAnswerValue203 = 203;
constexpr std::uint8_t kAnswerValue204 = 204;
}  // namespace Param

// The account keys that the account upgrade hands the server (type 102).
namespace UpgradeParam
{
// The account key wrapped with the password: what the login answer hands
// back to unwrap it.
constexpr std::uint8_t kKeyWrappedByPassword = 90;
constexpr std::uint8_t kPublicKey = 91;
constexpr std::uint8_t kKeyWrappedByMasterKey = 96;
constexpr std::uint8_t kWrappedDataKey = 200;
// A new SRP salt and the password's verifier under it.
constexpr std::uint8_t kSalt = 97;
constexpr std::uint8_t kVerifier = 99;
}  // namespace UpgradeParam

// The expand state that a new group does not send: the server's default.
constexpr std::uint32_t kExpandStateNotSent = 2;

}  // namespace BuddyCommand
}  // namespace klgui
