#pragma once

// The handshake record of a secure connection; used only by the
// connection's own source files.

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "core/bytes/ByteArrayTuple.h"
#include "crypto/certificates/Certificate.h"
#include "crypto/certificates/CertificateMachine.h"
#include "network/securenetwork/channel/connection/SecureNetworkConnection.h"

namespace klencrypt
{

// The handshake messages' fields, as the connection's sources name them.
namespace clienthello = klhelper::SecureNetworkCommands::clienthello;
namespace serverhelloouter = klhelper::SecureNetworkCommands::serverhelloouter;
namespace serverhello = klhelper::SecureNetworkCommands::serverhello;
namespace clienthandshakeouter = klhelper::SecureNetworkCommands::clienthandshakeouter;
namespace clienthandshake = klhelper::SecureNetworkCommands::clienthandshake;
namespace serverhandshakeouter = klhelper::SecureNetworkCommands::serverhandshakeouter;
namespace serverhandshake = klhelper::SecureNetworkCommands::serverhandshake;

class CryptoHash;
class CryptoKey;
class HashFactory;

struct SecureNetworkConnection::ConnectData
{
    klhelper::ByteArrayTuple peerRandom;
    klhelper::ByteArrayTuple ownRandom;
    klhelper::ByteArrayTuple clientSecret;
    // Client only: the signed bytes of its own hello, until the answer.
    klhelper::ByteArrayTuple clientHelloSignedData;
    CertificateMachine peerCertificate;
    std::shared_ptr<HashFactory> hashFactory;
    std::shared_ptr<CryptoHash> verifyHash;
    std::shared_ptr<CryptoHash> proofHash;
    Certificate ownCertificate;
    std::shared_ptr<CryptoKey> privateKey;
    std::uint32_t protocolVersion = 1;
    std::vector<std::function<void()>> pendingCallbacks;
};

// Field numbers, lists and sizes of the handshake messages.
namespace handshake
{
constexpr std::uint32_t kRandomLength = 16;
constexpr std::uint32_t kClientSecretLength = 32;
constexpr std::uint32_t kProtocolVersion = 1;

// The fields each message signs and requires.
const std::vector<std::uint8_t>& ClientHelloFieldList();
const std::vector<std::uint8_t>& ClientHelloRequired();
const std::vector<std::uint8_t>& ServerHelloFieldList();
const std::vector<std::uint8_t>& ServerHelloRequired();
const std::vector<std::uint8_t>& ClientHandshakeFieldList();
const std::vector<std::uint8_t>& ServerHandshakeFieldList();
// The fields of the ClientHandshakeOuter that the transcripts take after
// the hellos, in their order.
const std::vector<std::uint8_t>& ClientHandshakeOuterTranscript();

klhelper::ByteArrayTuple ToTuple(const std::vector<std::uint8_t>& bytes);
// A class-15 command of the type.
klhelper::BCommand MakeCommand(std::uint8_t type);
bool IsCommand(const klhelper::BCommand& command, std::uint8_t type);
// The error command (type 10): reset flag 1 and the "SecureNetwork" value.
klhelper::BCommand MakeErrorCommand(std::uint32_t errorValue);
}  // namespace handshake

}  // namespace klencrypt
