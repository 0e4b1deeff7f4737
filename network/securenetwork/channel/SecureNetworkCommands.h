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

// The fields of each command. Integers are 4 bytes unless said; an ID list
// holds consecutive 4-byte IDs; a field list one byte per signed parameter.
namespace clienthello
{
// The ID the client wants to reach.
constexpr std::uint8_t kParamTarget = 1;
constexpr std::uint8_t kParamOwnId = 2;
constexpr std::uint8_t kParamCertificate = 3;
constexpr std::uint8_t kParamRandom = 4;
constexpr std::uint8_t kParamCipherOffers = 5;
constexpr std::uint8_t kParamHashOffers = 6;
constexpr std::uint8_t kParamProtocolVersion = 7;
// The client's revocation-check result.
constexpr std::uint8_t kParamValidity = 8;
constexpr std::uint8_t kParamConnection = 9;
constexpr std::uint8_t kParamFieldList = 10;
constexpr std::uint8_t kParamSignature = 11;
// The client's own IDs; absent when it has none.
constexpr std::uint8_t kParamReachableIds = 12;
}  // namespace clienthello

// Not signed, not encrypted: it carries the encrypted ServerHello.
namespace serverhelloouter
{
// The server's idea of the client's ID (the client certificate's).
constexpr std::uint8_t kParamClientId = 1;
// The ClientHello's target, echoed.
constexpr std::uint8_t kParamTarget = 2;
constexpr std::uint8_t kParamPayload = 3;
constexpr std::uint8_t kParamKey = 4;
constexpr std::uint8_t kParamCipher = 5;
constexpr std::uint8_t kParamClientConnection = 6;
constexpr std::uint8_t kParamServerConnection = 7;
}  // namespace serverhelloouter

namespace serverhello
{
constexpr std::uint8_t kParamClientId = 1;
constexpr std::uint8_t kParamSenderId = 2;
constexpr std::uint8_t kParamCertificate = 3;
constexpr std::uint8_t kParamCipher = 4;
constexpr std::uint8_t kParamHash = 5;
constexpr std::uint8_t kParamRandom = 6;
constexpr std::uint8_t kParamProtocolVersion = 7;
constexpr std::uint8_t kParamValidity = 8;
constexpr std::uint8_t kParamFieldList = 9;
constexpr std::uint8_t kParamSignature = 10;
constexpr std::uint8_t kParamReachableIds = 11;
}  // namespace serverhello

namespace clienthandshakeouter
{
// The server's connection number, by which the server finds the connection.
constexpr std::uint8_t kParamServerConnection = 1;
// The session-key envelope holding the ClientSwitch.
constexpr std::uint8_t kParamSwitch = 2;
// The encrypted pair holding the ClientHandshake.
constexpr std::uint8_t kParamPayload = 3;
constexpr std::uint8_t kParamKey = 4;
}  // namespace clienthandshakeouter

namespace clienthandshake
{
// The client's transcript digest.
constexpr std::uint8_t kParamProof = 1;
constexpr std::uint8_t kParamSecret = 2;
constexpr std::uint8_t kParamFieldList = 3;
constexpr std::uint8_t kParamSignature = 4;
}  // namespace clienthandshake

// ClientSwitch and ServerSwitch: the seed of the serial numbers the other
// side sends.
namespace serialswitch
{
constexpr std::uint8_t kParamSerialSeed = 1;
}  // namespace serialswitch

namespace serverhandshakeouter
{
constexpr std::uint8_t kParamClientConnection = 1;
// The encrypted pair holding the ServerHandshake.
constexpr std::uint8_t kParamPayload = 2;
constexpr std::uint8_t kParamKey = 3;
// The session-key envelope holding the ServerSwitch.
constexpr std::uint8_t kParamSwitch = 4;
}  // namespace serverhandshakeouter

namespace serverhandshake
{
// The server's transcript digest.
constexpr std::uint8_t kParamProof = 1;
constexpr std::uint8_t kParamFieldList = 2;
constexpr std::uint8_t kParamSignature = 3;
}  // namespace serverhandshake

namespace error
{
// One byte; non-zero: the receiver resets its connection.
constexpr std::uint8_t kParamReset = 1;
// A value of the secure channel's error category.
constexpr std::uint8_t kParamCode = 2;
}  // namespace error

// Not encrypted: it carries the encrypted inner packet.
namespace securepacket
{
constexpr std::uint8_t kParamSender = 1;
// The receiving side's connection number, by which it finds the connection.
constexpr std::uint8_t kParamConnection = 2;
constexpr std::uint8_t kParamInner = 3;
}  // namespace securepacket

namespace securepacketinner
{
constexpr std::uint8_t kParamSender = 1;
constexpr std::uint8_t kParamDestination = 2;
constexpr std::uint8_t kParamSerial = 3;
constexpr std::uint8_t kParamPayloadType = 4;
// Absent for PayloadEmpty.
constexpr std::uint8_t kParamPayload = 5;
}  // namespace securepacketinner

// The certificate authority's requests and answers. Every answer carries
// its result first (4 bytes).
namespace authority
{
constexpr std::uint8_t kParamResult = 1;
// CertificateSignRequest and RevocationCheckRequest: the serialised
// certificate to sign or to check.
constexpr std::uint8_t kParamCertificate = 1;
// MachineCertificateRequest: the machine whose certificate is asked for.
constexpr std::uint8_t kParamMachineId = 1;
// CertificateSignResponse and MachineCertificateResponse: the serialised
// certificate; RevocationCheckResponse: the serialised validity result.
constexpr std::uint8_t kParamIssued = 2;
constexpr std::uint8_t kParamValidityResult = 2;
// RevocationCheckResponse: the serialised CA certificate.
constexpr std::uint8_t kParamCaCertificate = 3;

constexpr std::uint32_t kResultSigned = 1;
constexpr std::uint32_t kResultValid = 3;
constexpr std::uint32_t kResultFound = 1;
}  // namespace authority

}  // namespace SecureNetworkCommands
}  // namespace klhelper
