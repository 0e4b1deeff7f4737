#pragma once

#include <cstdint>

// The messages between the interface and the managed-device service on the
// IPC link (command class 1, type Control_ManagedDevice): parameter 1 names
// the function, the others are the function's own. Also the two records the
// messages carry serialised. One home for the numbers: both directions and
// their tests use these names.
namespace Kolmarinth_ManagedDevice
{
namespace managed_device
{

// Parameter 1 of every message.
constexpr std::uint8_t kParamFunction = 1;

enum Function : std::uint32_t
{
    RegisterCallbackFunction = 1,
    SendKeyFunction = 2,
    SendAccountCommandFunction = 3,
    SendAccountCommandExFunction = 4,
    SendCallbackReplyFunction = 5,
    CallbackDataFunction = 6,
    SendValuesFunction = 7,
    SendResetFunction = 8,
    SendAccountCommandWithReplyFunction = 9,
    AccountInfoReplyFunction = 10,
    SendCommandWithIdsFunction = 11,
    KeyFunction = 12,
    FlagsFunction = 13
};

// RegisterCallbackFunction: the commands the interface wants handed over.
namespace register_callback
{
constexpr std::uint8_t kCommandClass = 2;
constexpr std::uint8_t kCommandType = 3;  // one byte
constexpr std::uint8_t kKey = 4;          // GUID
}  // namespace register_callback

// SendKeyFunction.
namespace send_key
{
constexpr std::uint8_t kFirst = 2;
constexpr std::uint8_t kSecond = 3;
constexpr std::uint8_t kThird = 4;
constexpr std::uint8_t kKey = 5;  // the exported encryption key
}  // namespace send_key

// SendAccountCommandFunction, SendAccountCommandExFunction and
// SendAccountCommandWithReplyFunction: an account's command for the service
// to send; each takes its callback and account at a place of its own.
namespace send_account_command
{
constexpr std::uint8_t kNumber = 2;
constexpr std::uint8_t kCommand = 3;  // serialised
constexpr std::uint8_t kCallbackID = 4;
constexpr std::uint8_t kAccount = 5;  // AccountInfo, serialised
// SendAccountCommandExFunction.
constexpr std::uint8_t kExSecondNumber = 5;
constexpr std::uint8_t kExAccount = 6;
// SendAccountCommandWithReplyFunction.
constexpr std::uint8_t kWithReplyAccount = 4;
constexpr std::uint8_t kWithReplyCallbackID = 5;
constexpr std::uint8_t kWithReplyPending = 6;  // GUID of the account answer awaited
}  // namespace send_account_command

// SendCallbackReplyFunction: how a sent command ended.
namespace callback_reply
{
constexpr std::uint8_t kCallbackID = 2;
constexpr std::uint8_t kErrorValue = 3;
constexpr std::uint8_t kErrorCategory = 4;  // the error category's name, with a value
constexpr std::uint8_t kReply = 5;          // serialised
}  // namespace callback_reply

// CallbackDataFunction: a registered command arrived.
namespace callback_data
{
constexpr std::uint8_t kData = 2;  // CallbackData, serialised
constexpr std::uint8_t kAcknowledgementID = 3;
constexpr std::uint8_t kKey = 4;  // GUID, as registered
}  // namespace callback_data

// SendValuesFunction.
namespace send_values
{
constexpr std::uint8_t kFirst = 2;
constexpr std::uint8_t kSecond = 3;
}  // namespace send_values

// AccountInfoReplyFunction.
namespace account_reply
{
constexpr std::uint8_t kAccount = 2;  // AccountInfo, serialised
constexpr std::uint8_t kPending = 3;  // GUID
constexpr std::uint8_t kFound = 4;
}  // namespace account_reply

// SendCommandWithIdsFunction.
namespace send_with_ids
{
constexpr std::uint8_t kCommand = 2;  // serialised
constexpr std::uint8_t kFirst = 3;
constexpr std::uint8_t kSecond = 4;
constexpr std::uint8_t kThird = 5;
constexpr std::uint8_t kGuid = 6;
constexpr std::uint8_t kCallbackID = 7;
}  // namespace send_with_ids

// KeyFunction and FlagsFunction: the request and its answer.
namespace key_or_flags
{
constexpr std::uint8_t kPending = 2;   // GUID of the request
constexpr std::uint8_t kIdentity = 3;  // GUID asked about
constexpr std::uint8_t kAnswer = 4;    // the key, or the flags
}  // namespace key_or_flags

// The account record (type 1, class 17).
namespace account_info
{
constexpr std::uint8_t kAccountID = 1;
constexpr std::uint8_t kSecondAccountNumber = 2;
constexpr std::uint8_t kGuid = 3;
constexpr std::uint8_t kAccountData = 4;
constexpr std::uint8_t kSignatureKey = 5;
constexpr std::uint8_t kNumber6 = 6;
constexpr std::uint8_t kMacKey = 7;
constexpr std::uint8_t kData8 = 8;
constexpr std::uint8_t kData9 = 9;
}  // namespace account_info

// The record of a command handed over (CallbackData).
namespace callback_record
{
constexpr std::uint8_t kNumber1 = 1;
constexpr std::uint8_t kCommand = 2;  // serialised
constexpr std::uint8_t kSenderID = 3;
constexpr std::uint8_t kSecondCommand = 4;  // serialised
constexpr std::uint8_t kGuid = 5;
constexpr std::uint8_t kNumber6 = 6;
constexpr std::uint8_t kAccountID = 7;
constexpr std::uint8_t kNumber8 = 8;
constexpr std::uint8_t kNumber9 = 9;
constexpr std::uint8_t kNumber10 = 10;
}  // namespace callback_record

}  // namespace managed_device
}  // namespace Kolmarinth_ManagedDevice
