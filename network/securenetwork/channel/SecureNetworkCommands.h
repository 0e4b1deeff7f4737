#pragma once

#include <cstdint>

namespace klhelper
{

// The commands of the secure channel (command class 15) and the payload
// types of its packets.
namespace SecureNetworkCommands
{

constexpr std::uint8_t kCommandClass = 15;

enum CommandType : std::uint8_t
{
    ClientHello = 1,
    ServerHelloOuter = 2,
    ServerHello = 3,
    ClientHandshakeOuter = 4,
    ClientHandshake = 5,
    ClientSwitch = 6,
    ServerHandshakeOuter = 7,
    ServerHandshake = 8,
    ServerSwitch = 9,
    SecureNetworkError = 10,
    SecurePacket = 11,
    SecurePacketInner = 12,
    CertificateSignRequest = 13,
    CertificateSignResponse = 14,
    RevocationCheckRequest = 15,
    RevocationCheckResponse = 16,
    MachineCertificateRequest = 19,
    MachineCertificateResponse = 20,
    // Inside a secure packet: acknowledged, never delivered.
    AcknowledgeOnly = 21
};

enum PayloadType : std::uint32_t
{
    PayloadBCommand = 2,
    PayloadEmpty = 3
};

}  // namespace SecureNetworkCommands
}  // namespace klhelper
