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
// side: commands of class 1 on the IPC link.
//   75 send (interface -> network side): 1 serialised command, 2 destination,
//      3 request ID;
//   76 acknowledge (network side -> interface): 1 serialised answer,
//      2 request ID, 3 error value, 4 the error category's name (8-bit text);
//   78 register (interface -> network side): 1 receiver UUID, 2 command class;
//   79 unregister: 1 receiver UUID;
//   80 data (network side -> interface): 1 receiver UUID, 2 the data record;
//   81 data reply (interface -> network side): 1 data ID, 2 result value,
//      3 reply bytes.
// Integers are u32 little-endian (read only when exactly 4 bytes long).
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

// The process types on the IPC link.
constexpr std::uint32_t kNetworkSideProcessType = klhelper::ipclink::ProcessTypeNetwork;

// The data record inside type 80: a command of type 1 and class 17 with
// 1 sender ID, 2 destination ID, 3 the serialised command, 4 serial number
// and 5 the data ID under which the network side keeps the acknowledgement.
klhelper::BCommand BuildDataRecord(const klencrypt::SecureNetworkData& data, std::uint32_t dataID);
// The record's fields into `data` (without facade and acknowledgement);
// false when the record is not one or its command does not parse.
bool ReadDataRecord(const klhelper::BCommand& record, klencrypt::SecureNetworkData& data,
                    std::uint32_t& dataID);

}  // namespace SecureNetworkRelay
}  // namespace klnetwork
