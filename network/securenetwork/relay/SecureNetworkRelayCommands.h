#pragma once

#include <cstdint>

#include "core/wire/ipc/IpcLinkVocabulary.h"

namespace klhelper
{
class BCommand;
}

namespace klencrypt
{
struct SecureNetworkData;
}

namespace klnetwork
{

// The relay of the secure channel between the interface and the network
// side: commands of class 1 on the IPC link. Integers are u32 little-endian
// (read only when exactly 4 bytes long). One home for the numbers: both ends
// and their tests use these names.
namespace SecureNetworkRelay
{

// The numbers are the link's (core/wire/ipc/IpcLinkVocabulary.h).
constexpr std::uint8_t kCommandClass = klhelper::ipclink::ClassControl;
constexpr std::uint8_t kSend = klhelper::ipclink::Control_SecureNetworkSend;
constexpr std::uint8_t kAcknowledge = klhelper::ipclink::Control_SecureNetworkAcknowledge;
constexpr std::uint8_t kRegister = klhelper::ipclink::Control_SecureNetworkRegister;
constexpr std::uint8_t kUnregister = klhelper::ipclink::Control_SecureNetworkUnregister;
constexpr std::uint8_t kData = klhelper::ipclink::Control_SecureNetworkData;
constexpr std::uint8_t kDataReply = klhelper::ipclink::Control_SecureNetworkDataReply;

// Send (interface -> network side).
namespace send
{
constexpr std::uint8_t kParamCommand = 1;  // serialised
constexpr std::uint8_t kParamDestination = 2;
constexpr std::uint8_t kParamRequestId = 3;
}  // namespace send

// Acknowledge (network side -> interface).
namespace acknowledge
{
constexpr std::uint8_t kParamAnswer = 1;  // serialised
constexpr std::uint8_t kParamRequestId = 2;
constexpr std::uint8_t kParamErrorValue = 3;
// The error category's name, 8-bit text.
constexpr std::uint8_t kParamErrorCategory = 4;
}  // namespace acknowledge

// Register (interface -> network side) and unregister: the receiver's UUID
// and, to register, the command class it receives.
namespace registration
{
constexpr std::uint8_t kParamReceiver = 1;
constexpr std::uint8_t kParamCommandClass = 2;
}  // namespace registration

// Data (network side -> interface).
namespace data
{
constexpr std::uint8_t kParamReceiver = 1;  // UUID
constexpr std::uint8_t kParamRecord = 2;    // serialised, below
}  // namespace data

// Data reply (interface -> network side).
namespace datareply
{
constexpr std::uint8_t kParamDataId = 1;
constexpr std::uint8_t kParamResult = 2;
constexpr std::uint8_t kParamReply = 3;
}  // namespace datareply

// The data record inside type 80 (a command of type kType and class kClass).
namespace datarecord
{
constexpr std::uint8_t kType = 1;
constexpr std::uint8_t kClass = 17;
constexpr std::uint8_t kParamSender = 1;
constexpr std::uint8_t kParamDestination = 2;
constexpr std::uint8_t kParamCommand = 3;  // serialised
constexpr std::uint8_t kParamSerialNumber = 4;
// The ID under which the network side keeps the acknowledgement.
constexpr std::uint8_t kParamDataId = 5;
}  // namespace datarecord

// The process types on the IPC link.
constexpr std::uint32_t kNetworkSideProcessType = klhelper::ipclink::ProcessTypeNetwork;

// The data record of `data` under `dataID`.
klhelper::BCommand BuildDataRecord(const klencrypt::SecureNetworkData& data, std::uint32_t dataID);
// The record's fields into `data` (without facade and acknowledgement);
// false when the record is not one or its command does not parse.
bool ReadDataRecord(const klhelper::BCommand& record, klencrypt::SecureNetworkData& data,
                    std::uint32_t& dataID);

}  // namespace SecureNetworkRelay
}  // namespace klnetwork
