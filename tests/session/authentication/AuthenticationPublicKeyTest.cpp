#include "session/authentication/AuthenticationPublicKey.h"

#include <gtest/gtest.h>

#include <sstream>

#include "crypto/ciphers/CipherRSA.h"
#include "crypto/hashes/CryptoHashSHA2_512.h"
#include "crypto/hashes/CryptoMAC_HMAC_SHA2_512.h"
#include "crypto/keys/CryptoKeyMAC.h"
#include "crypto/keys/CryptoKeyRSA.h"
#include "crypto/random/RandomBytes.h"
#include "session/login/LoginCommands.h"
#include "tests/support/LogFileCapture.h"
#include "tests/support/ProcessRunner.h"
#include "tests/support/TestBytes.h"

namespace klshared
{
namespace
{
using klauthentication::AuthenticationStepResult;
using Method = AuthenticationPublicKey_Passive;

constexpr std::uint32_t kSessionID = 1001;
constexpr std::uint32_t kServerID = 1002;
constexpr std::uint32_t kTerminalID = 1003;
constexpr std::uint32_t kSourceID = 4711;

// The machine's management link with one enrolled management.
class FakeManagement : public IManagementQueries
{
public:
    void RequestRights(const ManagementID&, std::function<void(std::uint32_t)> answer) override
    {
        ++queries;
        answer(rights);
    }
    void RequestPublicKey(
        const ManagementID&,
        std::function<void(std::shared_ptr<klencrypt::CryptoKeyRSA>)> answer) override
    {
        ++queries;
        answer(withKey ? key : nullptr);
    }
    std::uint32_t rights = 2;
    bool withKey = true;
    int queries = 0;
    std::shared_ptr<klencrypt::CryptoKeyRSA> key;
};

std::shared_ptr<klencrypt::CryptoKeyRSA> ManagementKey()
{
    static const auto key = std::make_shared<klencrypt::CryptoKeyRSA>(false);
    return key;
}

klhelper::ByteArrayTuple ManagementID(std::uint8_t fill = 0x5a)
{
    return klhelper::ByteArrayTuple::Copy(std::string(16, static_cast<char>(fill)).data(), 16);
}

klhelper::BCommand Request(std::size_t nonceLength, std::uint32_t target,
                           const klhelper::ByteArrayTuple& management)
{
    klhelper::BCommand request(Method::kNestedType, 4, nullptr);
    request.AddParam(Method::kParamManagementId, management);
    request.AddParam(Method::kParamPartnerNonce,
                     klencrypt::CreateRandomBytesTuple(static_cast<std::uint32_t>(nonceLength)));
    request.AddParamUInt(Method::kParamTarget, target);
    return request;
}

std::shared_ptr<klhelper::BCommand> Wrap(const klhelper::BCommand& nested)
{
    return klauthentication::AuthenticationPublicKey::CreatePayloadCommand(nested);
}

bool IsEnd(const std::shared_ptr<klhelper::BCommand>& out)
{
    return out && out->GetParamBool(Method::kEndParam).second &&
           !out->HasParam(Method::kPayloadParam);
}

// The partner's MAC from the decrypted secret: python's hashlib and hmac
// when there is a python, else this program's own primitives.
std::string PartnerMac(const klhelper::ByteArrayTuple& partnerNonce,
                       const klhelper::ByteArrayTuple& machineNonce,
                       const klhelper::ByteArrayTuple& secret, std::uint32_t target,
                       const klhelper::ByteArrayTuple& management)
{
    if (kltest::PythonAvailable())
    {
        const auto mac = kltest::RunPython(
            "import hashlib, hmac, struct\n"
            "pn = bytes.fromhex('" +
            kltest::ToHex(partnerNonce) +
            "')\n"
            "mn = bytes.fromhex('" +
            kltest::ToHex(machineNonce) +
            "')\n"
            "s = bytes.fromhex('" +
            kltest::ToHex(secret) +
            "')\n"
            "m = bytes.fromhex('" +
            kltest::ToHex(management) +
            "')\n"
            "k1 = hashlib.sha512(pn + mn + s).digest()\n"
            "key = hashlib.sha512(k1 + b'" +
            std::string(Method::kLabel) +
            "').digest()\n"
            "msg = pn + mn + struct.pack('<II', " +
            std::to_string(target) + ", " + std::to_string(kSourceID) +
            ") + m\n"
            "print(hmac.new(key, msg, hashlib.sha512).hexdigest())\n");
        if (mac)
        {
            std::string hex;
            std::istringstream(*mac) >> hex;
            return hex;
        }
    }
    klencrypt::CryptoHashSHA2_512 first;
    first.Update(partnerNonce);
    first.Update(machineNonce);
    first.Update(secret);
    klencrypt::CryptoHashSHA2_512 second;
    second.Update(first.GetDigest());
    second.Update(std::string(Method::kLabel));
    const klhelper::ByteArrayTuple key = second.GetDigest();
    klencrypt::CryptoMAC_HMAC_SHA2_512 mac(
        std::make_shared<klencrypt::CryptoKeyMAC>(klhelper::ByteArray(key.Data(), key.Length())));
    const std::uint8_t ids[8] = {
        static_cast<std::uint8_t>(target),          static_cast<std::uint8_t>(target >> 8),
        static_cast<std::uint8_t>(target >> 16),    static_cast<std::uint8_t>(target >> 24),
        static_cast<std::uint8_t>(kSourceID),       static_cast<std::uint8_t>(kSourceID >> 8),
        static_cast<std::uint8_t>(kSourceID >> 16), static_cast<std::uint8_t>(kSourceID >> 24)};
    mac.Update(partnerNonce);
    mac.Update(machineNonce);
    mac.Update(klhelper::ByteArrayTuple::Copy(ids, 8));
    mac.Update(management);
    const klhelper::ByteArray& value = mac.GetMAC();
    return kltest::ToHex(value.GetData(), value.GetLength());
}

TEST(AuthenticationPublicKeyTest, BadRequestsEndTheMethodBeforeAnyChallenge)
{
    struct Case
    {
        const char* name;
        std::size_t nonceLength;
        std::uint32_t target;
        std::uint8_t managementFill;
        std::uint32_t source;
        std::uint32_t rights;
        bool withKey;
        AuthenticationStepResult result;
        int queries;
        const char* log;
    };
    const std::vector<Case> cases = {
        {"short nonce", 15, kSessionID, 0x5a, kSourceID, 2, true, klauthentication::Denied, 0,
         "Invalid or No Nonce"},
        {"no target", 16, 0, 0x5a, kSourceID, 2, true, klauthentication::Denied, 0,
         "Invalid or No TargetID"},
        {"foreign target", 16, 999, 0x5a, kSourceID, 2, true, klauthentication::Denied, 0,
         "Invalid TARGET: 999, Possible IDs SESSION: 1001 SERVER: 1002 TSUSER: 1003"},
        {"zero management", 16, kServerID, 0, kSourceID, 2, true, klauthentication::Denied, 0,
         "Invalid or No ManagementID"},
        {"no source", 16, kTerminalID, 0x5a, 0, 2, true, klauthentication::Denied, 0,
         "Invalid or No SourceID"},
        {"other right only", 16, kSessionID, 0x5a, kSourceID, 1, true, klauthentication::Denied, 2,
         "no right"},
        {"no key", 32, kSessionID, 0x5a, kSourceID, 3, false, klauthentication::Denied, 2,
         "no public key"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        kltest::LogFileCapture log;
        auto management = std::make_shared<FakeManagement>();
        management->rights = c.rights;
        management->withKey = c.withKey;
        management->key = ManagementKey();
        Method method(kSessionID, kServerID, kTerminalID, c.source, management);
        std::shared_ptr<klhelper::BCommand> out;
        ASSERT_EQ(method.Step(nullptr, out), klauthentication::Continue);
        EXPECT_FALSE(out);
        EXPECT_EQ(method.Step(
                      Wrap(Request(c.nonceLength, c.target, ManagementID(c.managementFill))), out),
                  c.result);
        EXPECT_TRUE(IsEnd(out));
        EXPECT_EQ(management->queries, c.queries);
        EXPECT_TRUE(
            log.Contains(std::string("AuthenticationPublicKey_Passive::SendChallenge: ") + c.log));
    }
    // No payload, or one that does not parse: the type check fails.
    for (const bool garbage : {false, true})
    {
        Method method(kSessionID, kServerID, kTerminalID, kSourceID,
                      std::make_shared<FakeManagement>());
        std::shared_ptr<klhelper::BCommand> out;
        method.Step(nullptr, out);
        auto in = std::make_shared<klhelper::BCommand>(
            login::CreateLoginCommand(login::KLCmdAuthenticate));
        if (garbage)
        {
            in->AddParam(Method::kPayloadParam, "\x01\x02\x03", 3);
        }
        EXPECT_EQ(method.Step(in, out), klauthentication::Failed);
        EXPECT_TRUE(IsEnd(out));
    }
}

TEST(AuthenticationPublicKeyTest, OnlyTheMacOfTheDecryptedSecretLetsThePartnerIn)
{
    struct Case
    {
        const char* name;
        int flipByte;  // -1: the right MAC; -2: no MAC at all
        AuthenticationStepResult result;
    };
    for (const Case& c : {Case{"right", -1, klauthentication::Authenticated},
                          Case{"one byte off", 63, klauthentication::Denied},
                          Case{"missing", -2, klauthentication::Denied}})
    {
        SCOPED_TRACE(c.name);
        auto management = std::make_shared<FakeManagement>();
        management->key = ManagementKey();
        Method method(kSessionID, kServerID, kTerminalID, kSourceID, management);
        std::shared_ptr<klhelper::BCommand> out;
        method.Step(nullptr, out);
        const klhelper::BCommand request = Request(24, kServerID, ManagementID());
        ASSERT_EQ(method.Step(Wrap(request), out), klauthentication::Continue);
        ASSERT_TRUE(out);
        const klhelper::BCommand challenge = Method::GetPayload(*out);
        ASSERT_EQ(challenge.GetCommandType(), Method::kNestedType);
        const klhelper::ByteArrayTuple machineNonce =
            challenge.GetParam(Method::kParamMachineNonce);
        EXPECT_EQ(machineNonce.Length(), 16u);
        const klhelper::ByteArrayTuple secret =
            klencrypt::CipherRSA(ManagementKey())
                .Decrypt(challenge.GetParam(Method::kParamEncryptedSecret));
        ASSERT_EQ(secret.Length(), 16u);
        std::string mac = PartnerMac(request.GetParam(Method::kParamPartnerNonce), machineNonce,
                                     secret, kServerID, ManagementID());
        ASSERT_EQ(mac.size(), 128u);
        klhelper::BCommand response(Method::kNestedType, 4, nullptr);
        if (c.flipByte != -2)
        {
            kltest::Bytes bytes = kltest::FromHex(mac);
            if (c.flipByte >= 0)
            {
                bytes[static_cast<std::size_t>(c.flipByte)] ^= 0x01;
            }
            response.AddParam(Method::kParamChallengeResponse, bytes.data(),
                              static_cast<std::int32_t>(bytes.size()));
        }
        EXPECT_EQ(method.Step(Wrap(response), out), c.result);
        EXPECT_FALSE(out);
    }
}

}  // namespace
}  // namespace klshared
