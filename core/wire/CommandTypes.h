#pragma once

#include <cstdint>
#include <string>

namespace klhelper
{

// The command types of transport packets (klhelper::CCommand).
enum CommandType : std::uint16_t
{
    CMD_IDENTIFY = 10,
    CMD_REQUESTCONNECT = 11,
    CMD_DISCONNECT = 13,
    CMD_KLCONNECTIONFAILED = 15,
    CMD_PING = 16,
    CMD_PINGOK = 17,
    CMD_MASTERCOMMAND = 18,
    CMD_MASTERRESPONSE = 19,
    CMD_NOPARTNERCONNECT = 21,
    CMD_CONNECTTOWAITINGTHREAD = 22,
    CMD_SESSIONMODE = 23,
    CMD_REQUESTROUTINGSESSION = 24,
    CMD_TIMEOUT = 25,
    CMD_KEEPALIVEBEEP = 27,
    CMD_MASTERCOMMAND_ENCRYPTED = 29,
    CMD_MASTERRESPONSE_ENCRYPTED = 30,
    CMD_REQUESTRECONNECT = 31,
    CMD_STARTLOGGING = 33,
    CMD_KEEPALIVEREQUEST = 35,
    CMD_OK = 36,
    CMD_FAILED = 37,
    CMD_REQUESTKEEPALIVE2 = 40,
    CMD_DISCONNECT_SWITCHEDTOUDP = 41,
    CMD_SENDMODE_UDP = 42,
    CMD_KEEPALIVEREQUEST_ANSWER = 43,
    CMD_ROUTE_CMD_TO_CLIENT = 44,
    CMD_NEW_MASTERLOGIN = 45,
    CMD_BUDDY = 46,
    CMD_BUDDY_ENCRYPTED = 49,
    CMD_REQUESTROUTE_BUDDY = 50,
    CMD_REQUESTROUTE_ENCRYPTED = 52,
    CMD_ENDSESSION = 53,
    CMD_SESSIONID = 54,
    CMD_RECONNECT_TO_SESSION = 55,
    CMD_RECONNECT_TO_SESSION_ANSWER = 56,
    CMD_MEETING_CONTROL = 57,
    CMD_CARRIER_SWITCH = 58,
    CMD_MEETING_AUTHENTICATION = 59,
    CMD_ROUTERCMD = 60,
    CMD_PARTNERRECONNECT = 61,
    CMD_CONGESTION_CONTROL = 62,
    CMD_ACK = 63,
    CMD_BANDWIDTH_TEST = 64,
    CMD_UDPPING = 71,
    CMD_REQUEST_UDP_TO_ROUTER = 72,
    CMD_DATA = 90,
    CMD_DATA2 = 91,
    CMD_DATA_ENCRYPTED = 92,
    CMD_REQUESTENCRYPTION = 93,
    CMD_CONFIRMENCRYPTION = 94,
    CMD_ENCRYPTIONREQUESTFAILED = 95,
    CMD_REQUESTNOENCRYPTION = 96,
    CMD_UDPFLOWCONTROL = 97,
    CMD_DATA3 = 98,
    CMD_DATA3_ENCRYPTED = 99,
    CMD_DATA3_RESENDPACKETS = 100,
    CMD_DATA3_ACKPACKET = 101,
    CMD_DATA4 = 106,
    CMD_DATA_STREAM = 107,
    CMD_UDP_HEARTBEAT = 108,
    CMD_DATA_DIRECTED = 109,
    CMD_UDP_RESENDPACKETS = 110,
    CMD_UDP_ACKPACKETS = 111,
    CMD_UDP_PROTECTEDCCOMMAND = 112,
    CMD_UDP_FLUSHSENDBUFFER = 113,
    CMD_REQUESTENCRYPTION2 = 114,
    CMD_UDP_ACK2 = 115,
};

// The type's CMD_ name, or its decimal number for a type without one.
std::wstring CommandToString(std::int16_t type);

// Predicates over command types, the type taken as a signed 16-bit value.

// Whether the payload is rotated by one bit on the wire: every type except
// 46, 71, 72, 92, 99, 106 and 107.
bool IsBitScrambledCommand(std::int16_t type);
// Whether a long frame of the type gets a command number: every type except
// 55, 56 and 63.
bool IsSequencedCommand(std::int16_t type);
// 107 and 112.
bool IsDataStreamCommand(std::int16_t type);
// 57.
bool IsMeetingControlCommand(std::int16_t type);

// Bit 0x08 of a session channel's flags word (parameter 251): the channel's
// stream buffer compresses.
bool IsChannelCompressed(std::uint32_t channelFlags);

}  // namespace klhelper
