#pragma once

#include <cstdint>
#include <functional>
#include <map>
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
// Each request family (the request's "f" value: "Reg", "Login",
// "SetPublicKey", "RequestRoute2", ...) may have an answer table of its own:
// its requests take the table's answers in turn and the last one repeats; a
// family without a table gets the common answer (SetAnswer).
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
        Silent,
        // Encrypted and signed when the request came encrypted, else plain.
        AsRequested
    };

    struct Answer
    {
        int code = 0;
        std::string text;
        std::vector<std::uint8_t> body;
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
        // The "f" parameter, and every parameter of the text by name.
        std::string function;
        std::map<std::string, std::string> parameters;

        bool Has(const std::string& name) const { return parameters.count(name) != 0; }
        // The value, empty when the request has no such parameter.
        std::string Parameter(const std::string& name) const;
    };

    // The fixture's own key pair: made for it, or the test servers' pair
    // whose public halves the product has built in ("UseTestMasterKeys").
    enum class Keys
    {
        Fresh,
        TestDeployment
    };

    // `port` 0: an ephemeral port; a fixed one, and a loopback address
    // other than 127.0.0.1, only in a private network namespace.
    explicit MasterServerFixture(
        std::uint16_t port = 0, Keys keys = Keys::Fresh, const std::string& host = "127.0.0.1",
        FixtureServer::Listening listening = FixtureServer::Listening::Tcp);
    ~MasterServerFixture();
    MasterServerFixture(const MasterServerFixture&) = delete;
    MasterServerFixture& operator=(const MasterServerFixture&) = delete;

    std::uint16_t GetPort() const { return m_Server.GetPort(); }

    void SetMode(Mode mode);
    void SetAnswer(int code, std::string text, std::vector<std::uint8_t> body);
    // The answer table of one request family (see the class comment).
    void SetAnswers(const std::string& function, std::vector<Answer> answers);
    // The answer of one family made from each request (it goes before the
    // family's table). Called on the request's session strand, outside the
    // fixture's lock: it may read the fixture.
    using AnswerMaker = std::function<Answer(const Request&)>;
    void SetAnswerMaker(const std::string& function, AnswerMaker maker);
    // Hears every request as it arrives (on its session's strand, before its
    // answer is made).
    void SetRequestObserver(std::function<void(const Request&)> observer);
    // None: CMD_PING is not answered.
    void SetPingAnswer(std::optional<std::vector<std::uint8_t>> payload);

    // The public key blob (148 bytes, "RSA1") of the client with an ID:
    // `which` 0 the key its answers are encrypted for, 1 the key its
    // requests are signed with; empty when unknown. By default this
    // process's own keys, for clients that run in the test's process.
    using ClientKeySource =
        std::function<std::vector<std::uint8_t>(const std::string& id, int which)>;
    void SetClientKeySource(ClientKeySource source);

    // A master key for this fixture: its two public blobs as partner keys.
    std::shared_ptr<klhelper::CEncryption> MakeMasterKey() const;
    std::vector<std::uint8_t> GetKeyExchangeBlob() const;
    std::vector<std::uint8_t> GetSignatureBlob() const;
    // Decrypts what a machine encrypted for the test servers' key-exchange
    // key (CryptoAPI-order RSA blocks of 128 bytes); none when it does not.
    static std::optional<std::vector<std::uint8_t>> DecryptForTestMasterKey(
        const std::uint8_t* data, std::size_t length);

    // Ends every session of the server at once.
    void EndSessions() { m_Server.EndAll(); }

    std::vector<Request> GetRequests() const;
    // The requests of one family, in order.
    std::vector<Request> GetRequests(const std::string& function) const;
    // The families of all requests, in order.
    std::vector<std::string> GetFunctions() const;
    std::size_t CountPings() const;

    struct State;

private:
    std::shared_ptr<State> m_State;
    FixtureServer m_Server;
};

}  // namespace kltest
