#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace klhelper
{
class CCommand;
}

namespace klnetwork
{

// The two records the partners of a hole punch exchange. The flow record
// (156 bytes, the payload of CMD_UDPFLOWCONTROL) always travels over the
// session; the UDP ping record (the first 80 bytes of CMD_UDPPING) is the
// only one sent as a datagram: master pings, the ping servers' answers,
// MTU tests and punches. Integers are little-endian; every byte not written
// is zero.
constexpr std::size_t kFlowRecordSize = 156;
constexpr std::size_t kPingRecordSize = 80;
using FlowRecord = std::array<std::uint8_t, kFlowRecordSize>;
using PingRecord = std::array<std::uint8_t, kPingRecordSize>;

enum FlowType : std::uint8_t
{
    UDPFLOW_REQUESTUDP = 1,
    UDPFLOW_PUNCHINIT = 2,
    UDPFLOW_PUNCHINIT_REPLY = 3,
    UDPFLOW_PUNCHINIT_ACK = 4,
    UDPFLOW_PUNCHRECEIVED = 5,
    UDPFLOW_MTUTESTRECEIVED = 6,
    UDPFLOW_UDPSENDPOSSIBLE = 7,
    UDPFLOW_UDP_PREPARE_SWITCHTOUDP = 8,
    UDPFLOW_DISCONNECT_SWITCHEDTOUDP = 9,
    UDPFLOW_HANDSHAKE = 11,
    UDPFLOW_HANDSHAKE_REPLY = 12
};

enum PingKind : std::uint8_t
{
    PingKindMaster1 = 1,
    PingKindMaster2 = 2,
    PingKindConnectivity = 3,
    PingKindMtuTest = 4,
    PingKindPunch = 5
};

// Offsets of the flow record.
namespace flow
{
constexpr std::size_t kType = 0;
constexpr std::size_t kThreadOrFeatures = 4;
constexpr std::size_t kAddress = 8;  // 16 bytes of text; flows 11, 12: the connection id
constexpr std::size_t kAddressSize = 16;
constexpr std::size_t kReserved = 12;
constexpr std::size_t kPorts = 24;  // twenty 16-bit ports
constexpr std::size_t kPortCount = 20;
constexpr std::size_t kLocalAddresses = 64;  // 80 bytes of text
constexpr std::size_t kLocalAddressesSize = 80;
constexpr std::size_t kLocalPortOrSize = 144;
constexpr std::size_t kByteA = 146;
constexpr std::size_t kByteB = 147;
}  // namespace flow

// Offsets of the UDP ping record.
namespace ping
{
constexpr std::size_t kKind = 0;
constexpr std::size_t kVersionOrFlags = 2;
constexpr std::size_t kClientId = 4;
constexpr std::size_t kThreadId = 8;
constexpr std::size_t kAddress = 12;  // 16 bytes of text
constexpr std::size_t kAddressSize = 16;
constexpr std::size_t kPorts = 28;  // twenty 16-bit ports
constexpr std::size_t kPortCount = 20;
constexpr std::size_t kByteA = 68;
constexpr std::size_t kByteB = 69;
constexpr std::size_t kValueC = 70;
constexpr std::size_t kMtuSize = 78;
constexpr std::uint16_t kMasterPingVersion = 3;
}  // namespace ping

std::uint16_t ReadU16(const std::uint8_t* bytes);
std::uint32_t ReadU32(const std::uint8_t* bytes);
void WriteU16(std::uint8_t* bytes, std::uint16_t value);
void WriteU32(std::uint8_t* bytes, std::uint32_t value);
// The text of a fixed field up to its first zero byte (or the field's end).
std::string ReadText(const std::uint8_t* field, std::size_t size);
// At most `limit` characters of the text, the rest of the field zero.
void WriteText(std::uint8_t* field, std::size_t size, const std::string& text, std::size_t limit);

// The record at the start of the command's payload; none when the payload
// is shorter than the record (longer payloads give their first bytes).
std::optional<FlowRecord> FlowRecordOf(const klhelper::CCommand& command);
std::optional<PingRecord> PingRecordOf(const klhelper::CCommand& command);

// CMD_UDPFLOWCONTROL with exactly the record; CMD_UDPPING with `payload`
// bytes (at least 80): the record, then zeros.
klhelper::CCommand MakeFlowCommand(const FlowRecord& record);
klhelper::CCommand MakePingCommand(const PingRecord& record, std::size_t payload);

// The ports of a record's port list from its start up to the first 0 and
// at most `limit` of them.
std::vector<std::uint16_t> LeadingPorts(const std::uint8_t* ports, std::size_t count,
                                        std::size_t limit);
// The pieces of a comma-separated address list, empty pieces dropped.
std::vector<std::string> SplitAddressList(const std::string& text);

}  // namespace klnetwork
