#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/transport/FixtureServer.h"

namespace klhelper
{
class CEncryption;
}

namespace kltest
{

// A master server on loopback with a key pair of its own (RSA-1024 for key
// exchange and for signatures, made with Crypto++ in the legacy encryption's
// forms: CryptoAPI public-key blobs, PKCS #1 v1.5 blocks least significant
// byte first, MD5 signatures). It answers master requests plainly, encrypted
// for this machine's own key and signed, encrypted with a broken signature,
// without a code, or not at all; it decrypts what it receives and records the
// request texts. It also answers CMD_PING with a chosen CMD_PINGOK payload,
// or stays silent.
//
// The machine's own keys (klhelper::CEncryption's process-wide pair) must
// exist before an encrypted answer is made.
//
// Threads: the handlers on their sessions' strands; the rest from any thread.
class MasterServerFixture
{
public:
    enum class Mode
    {
        Plain,
        EncryptedSigned,
        BadlySigned,
        WithoutCode,
        Silent
    };

    struct Request
    {
        std::uint16_t type = 0;
        // The request text (decrypted when it came encrypted); empty when it
        // could not be decrypted.
        std::string text;
        std::vector<std::uint8_t> binary;
        // Whether an encrypted request carried a valid signature of this
        // machine's own key.
        bool signatureValid = false;
    };

    MasterServerFixture();
    ~MasterServerFixture();
    MasterServerFixture(const MasterServerFixture&) = delete;
    MasterServerFixture& operator=(const MasterServerFixture&) = delete;

    std::uint16_t GetPort() const { return m_Server.GetPort(); }

    void SetMode(Mode mode);
    void SetAnswer(int code, std::string text, std::vector<std::uint8_t> body);
    // None: CMD_PING is not answered.
    void SetPingAnswer(std::optional<std::vector<std::uint8_t>> payload);

    // A master key for this fixture: its two public blobs as partner keys.
    std::shared_ptr<klhelper::CEncryption> MakeMasterKey() const;
    std::vector<std::uint8_t> GetKeyExchangeBlob() const;
    std::vector<std::uint8_t> GetSignatureBlob() const;

    // Ends every session of the server at once.
    void EndSessions() { m_Server.EndAll(); }

    std::vector<Request> GetRequests() const;
    std::size_t CountPings() const;

    struct State;

private:
    std::shared_ptr<State> m_State;
    FixtureServer m_Server;
};

}  // namespace kltest
