#include "session/authentication/AuthenticationPublicKey.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <future>
#include <mutex>

#include "core/bytes/ByteArray.h"
#include "core/logging/Logging.h"
#include "core/text/TextConversion.h"
#include "crypto/ciphers/CipherRSA.h"
#include "crypto/hashes/CryptoHashSHA2_512.h"
#include "crypto/hashes/CryptoMAC_HMAC_SHA2_512.h"
#include "crypto/keys/CryptoKeyMAC.h"
#include "crypto/keys/CryptoKeyRSA.h"
#include "crypto/random/RandomBytes.h"
#include "session/login/LoginCommands.h"

namespace klauthentication
{

klhelper::BCommand AuthenticationPublicKey::GetPayload(const klhelper::BCommand& in)
{
    if (!in.HasParam(kPayloadParam))
    {
        return klhelper::BCommand();
    }
    try
    {
        return klhelper::DeserializeBCommand(in.GetParam(kPayloadParam));
    }
    catch (const std::exception& error)
    {
        klhelper::Log(
            L"AuthenticationPublicKey::GetPayload: Could not parse AuthPayload to "
            L"BCommand " +
                klhelper::Utf8ToWString(error.what()),
            klhelper::LogLevelError);
        return klhelper::BCommand();
    }
}

std::shared_ptr<klhelper::BCommand> AuthenticationPublicKey::CreatePayloadCommand(
    const klhelper::BCommand& nested)
{
    auto command = std::make_shared<klhelper::BCommand>(
        klshared::login::CreateLoginCommand(klshared::login::KLCmdAuthenticate));
    command->AddParam(kPayloadParam, nested.Serialize());
    return command;
}

std::shared_ptr<klhelper::BCommand> AuthenticationPublicKey::CreateEndCommand()
{
    auto command = std::make_shared<klhelper::BCommand>(
        klshared::login::CreateLoginCommand(klshared::login::KLCmdAuthenticate));
    klshared::login::AddBool(*command, kEndParam, true);
    return command;
}

}  // namespace klauthentication

namespace klshared
{
namespace
{
using klauthentication::AuthenticationStepResult;

std::mutex g_queriesMutex;
std::shared_ptr<IManagementQueries> g_queries;

const wchar_t* const kChallengePrefix = L"AuthenticationPublicKey_Passive::SendChallenge: ";
const wchar_t* const kVerifyPrefix = L"AuthenticationPublicKey_Passive::Verify: ";

void PublicKeyLog(const wchar_t* prefix, const std::wstring& text,
                  klhelper::LogLevel level = klhelper::LogLevelError)
{
    klhelper::Log(prefix + text, level);
}

bool IsNested(const klhelper::BCommand& command)
{
    return command.GetCommandType() == klauthentication::AuthenticationPublicKey::kNestedType &&
           command.GetParamUChar(klhelper::BCommand::kParamCommandClass) ==
               std::make_pair(1u, std::uint8_t{4});
}

klhelper::ByteArray Bytes(const klhelper::ByteArrayTuple& tuple)
{
    return klhelper::ByteArray(tuple.Data(), tuple.Length());
}

klhelper::ByteArrayTuple LittleEndian(std::uint32_t value)
{
    const std::uint8_t bytes[4] = {
        static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
        static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 24)};
    return klhelper::ByteArrayTuple::Copy(bytes, 4);
}
}  // namespace

const char AuthenticationPublicKey_Passive::kLabel[] = "KL managed device public-key auth";
static_assert(sizeof(AuthenticationPublicKey_Passive::kLabel) - 1 == 33, "the label is 33 bytes");

namespace
{
// The MAC key from both nonces and the secret (may throw).
klhelper::ByteArrayTuple DeriveMacKey(const klhelper::ByteArrayTuple& partnerNonce,
                                      const klhelper::ByteArrayTuple& machineNonce,
                                      const klhelper::ByteArrayTuple& secret)
{
    klencrypt::CryptoHashSHA2_512 first;
    first.Update(partnerNonce);
    first.Update(machineNonce);
    first.Update(secret);
    klencrypt::CryptoHashSHA2_512 second;
    second.Update(first.GetDigest());
    second.Update(std::string(AuthenticationPublicKey_Passive::kLabel,
                              sizeof(AuthenticationPublicKey_Passive::kLabel) - 1));
    return second.GetDigest();
}
}  // namespace

void SetManagementQueries(std::shared_ptr<IManagementQueries> queries)
{
    std::lock_guard<std::mutex> lock(g_queriesMutex);
    g_queries = std::move(queries);
}

std::shared_ptr<IManagementQueries> GetManagementQueries()
{
    std::lock_guard<std::mutex> lock(g_queriesMutex);
    return g_queries;
}

AuthenticationPublicKey_Passive::AuthenticationPublicKey_Passive(
    std::uint32_t sessionID, std::uint32_t serverID, std::uint32_t terminalServerUserID,
    std::uint32_t sourceID, std::shared_ptr<IManagementQueries> queries)
    : m_sourceID(sourceID),
      m_sessionID(sessionID),
      m_serverID(serverID),
      m_terminalServerUserID(terminalServerUserID),
      m_queries(queries ? std::move(queries) : GetManagementQueries())
{
}

AuthenticationPublicKey_Passive::~AuthenticationPublicKey_Passive() = default;

AuthenticationStepResult AuthenticationPublicKey_Passive::Step(
    const std::shared_ptr<klhelper::BCommand>& in, std::shared_ptr<klhelper::BCommand>& out)
{
    switch (m_state)
    {
        case 0:
            m_state = 1;
            out.reset();
            return klauthentication::Continue;
        case 1:
        {
            const AuthenticationStepResult result =
                SendChallenge(in ? GetPayload(*in) : klhelper::BCommand(), out);
            if (result != klauthentication::Continue)
            {
                out = CreateEndCommand();
            }
            return result;
        }
        case 2:
            out.reset();
            return Verify(in ? GetPayload(*in) : klhelper::BCommand());
        default:
            return klauthentication::Failed;
    }
}

AuthenticationStepResult AuthenticationPublicKey_Passive::CheckChallengeRequest(
    const klhelper::BCommand& request) const
{
    if (!IsNested(request))
    {
        PublicKeyLog(kChallengePrefix, L"unexpected command");
        return klauthentication::Failed;
    }
    if (request.GetParam(kParamPartnerNonce).Length() < kNonceLength)
    {
        PublicKeyLog(kChallengePrefix, L"Invalid or No Nonce");
        return klauthentication::Denied;
    }
    const std::uint32_t target = request.GetParamUInt(kParamTarget).second;
    if (target == 0)
    {
        PublicKeyLog(kChallengePrefix, L"Invalid or No TargetID");
        return klauthentication::Denied;
    }
    if (target != m_sessionID && target != m_serverID && target != m_terminalServerUserID)
    {
        klhelper::Log(std::wstring(kChallengePrefix) +
                          (klhelper::LogFormat(L"Invalid TARGET: %1%, Possible IDs SESSION: %2% "
                                               L"SERVER: %3% TSUSER: %4%") %
                           target % m_sessionID % m_serverID % m_terminalServerUserID)
                              .Str(),
                      klhelper::LogLevelError);
        return klauthentication::Denied;
    }
    const klhelper::ByteArrayTuple management = request.GetParam(kParamManagementId);
    if (management.Length() != kNonceLength ||
        std::all_of(management.Data(), management.Data() + management.Length(),
                    [](std::uint8_t byte) { return byte == 0; }))
    {
        PublicKeyLog(kChallengePrefix, L"Invalid or No ManagementID");
        return klauthentication::Denied;
    }
    if (m_sourceID == 0)
    {
        PublicKeyLog(kChallengePrefix, L"Invalid or No SourceID");
        return klauthentication::Denied;
    }
    return klauthentication::Continue;
}

void AuthenticationPublicKey_Passive::QueryRightsAndKey(
    const IManagementQueries::ManagementID& id, std::uint32_t& rights,
    std::shared_ptr<klencrypt::CryptoKeyRSA>& publicKey) const
{
    if (!m_queries)
    {
        return;
    }
    auto rightsAnswer = std::make_shared<std::promise<std::uint32_t>>();
    auto keyAnswer = std::make_shared<std::promise<std::shared_ptr<klencrypt::CryptoKeyRSA>>>();
    std::future<std::uint32_t> rightsFuture = rightsAnswer->get_future();
    auto keyFuture = keyAnswer->get_future();
    m_queries->RequestRights(
        id, [rightsAnswer](std::uint32_t value) { rightsAnswer->set_value(value); });
    m_queries->RequestPublicKey(id, [keyAnswer](std::shared_ptr<klencrypt::CryptoKeyRSA> key)
                                { keyAnswer->set_value(std::move(key)); });
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::seconds(kAnswerTimeoutSeconds);
    if (rightsFuture.wait_until(deadline) == std::future_status::ready)
    {
        rights = rightsFuture.get();
    }
    if (keyFuture.wait_until(deadline) == std::future_status::ready)
    {
        publicKey = keyFuture.get();
    }
}

AuthenticationStepResult AuthenticationPublicKey_Passive::SendChallenge(
    const klhelper::BCommand& request, std::shared_ptr<klhelper::BCommand>& out)
{
    const AuthenticationStepResult validity = CheckChallengeRequest(request);
    if (validity != klauthentication::Continue)
    {
        return validity;
    }
    const klhelper::ByteArrayTuple partnerNonce = request.GetParam(kParamPartnerNonce);
    const std::uint32_t target = request.GetParamUInt(kParamTarget).second;
    const klhelper::ByteArrayTuple management = request.GetParam(kParamManagementId);
    IManagementQueries::ManagementID id{};
    std::copy(management.Data(), management.Data() + management.Length(), id.begin());
    std::uint32_t rights = 0;
    std::shared_ptr<klencrypt::CryptoKeyRSA> publicKey;
    QueryRightsAndKey(id, rights, publicKey);
    if ((rights & kConnectRight) == 0)
    {
        PublicKeyLog(kChallengePrefix, L"no right");
        return klauthentication::Denied;
    }
    if (!publicKey)
    {
        PublicKeyLog(kChallengePrefix, L"no public key");
        return klauthentication::Denied;
    }
    const klhelper::ByteArrayTuple machineNonce = klencrypt::CreateRandomBytesTuple(kNonceLength);
    const klhelper::ByteArrayTuple secret = klencrypt::CreateRandomBytesTuple(kSecretLength);
    klhelper::ByteArrayTuple macKey;
    try
    {
        macKey = DeriveMacKey(partnerNonce, machineNonce, secret);
    }
    catch (const std::exception&)
    {
        PublicKeyLog(kChallengePrefix, L"creating the key failed with exception");
        return klauthentication::Failed;
    }
    klhelper::ByteArrayTuple encrypted;
    try
    {
        encrypted = klencrypt::CipherRSA(publicKey).Encrypt(secret);
    }
    catch (const std::exception&)
    {
        PublicKeyLog(kChallengePrefix, L"could not encrypt challenge");
        return klauthentication::Failed;
    }
    try
    {
        m_mac = std::make_shared<klencrypt::CryptoMAC_HMAC_SHA2_512>(
            std::make_shared<klencrypt::CryptoKeyMAC>(Bytes(macKey)));
        m_mac->Update(partnerNonce);
        m_mac->Update(machineNonce);
        m_mac->Update(LittleEndian(target));
        m_mac->Update(LittleEndian(m_sourceID));
        m_mac->Update(management);
    }
    catch (const std::exception&)
    {
        m_mac.reset();
        PublicKeyLog(kChallengePrefix, L"preparing the MAC failed with exception");
        return klauthentication::Failed;
    }
    klhelper::BCommand challenge(kNestedType, 4, nullptr);
    challenge.AddParam(kParamMachineNonce, machineNonce);
    challenge.AddParam(kParamEncryptedSecret, encrypted);
    out = CreatePayloadCommand(challenge);
    m_state = 2;
    return klauthentication::Continue;
}

AuthenticationStepResult AuthenticationPublicKey_Passive::Verify(const klhelper::BCommand& response)
{
    if (!IsNested(response) || !m_mac)
    {
        PublicKeyLog(kVerifyPrefix, L"unexpected command");
        return klauthentication::Failed;
    }
    if (!response.HasParam(kParamChallengeResponse))
    {
        PublicKeyLog(kVerifyPrefix, L"ChallengeResponse Missing");
        return klauthentication::Denied;
    }
    bool equal = false;
    try
    {
        equal = m_mac->Verify(response.GetParam(kParamChallengeResponse));
    }
    catch (const std::exception&)
    {
        PublicKeyLog(kVerifyPrefix, L"Verification failed with exception");
    }
    if (!equal)
    {
        PublicKeyLog(kVerifyPrefix, L"Permission Denied");
        return klauthentication::Denied;
    }
    PublicKeyLog(kVerifyPrefix, L"Success", klhelper::LogLevelInfo);
    return klauthentication::Authenticated;
}

}  // namespace klshared
