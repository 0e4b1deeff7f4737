#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>

#include "core/bytes/ByteArrayTuple.h"
#include "core/wire/BCommand.h"
#include "session/authentication/IAuthenticationMethod.h"

namespace klencrypt
{
class CryptoKeyRSA;
class CryptoMAC;
}  // namespace klencrypt

namespace klauthentication
{

// The base of the public-key method: its own commands travel nested, in
// wire form, in parameter 27 of a KLCmdAuthenticate.
class AuthenticationPublicKey : public IAuthenticationMethod
{
public:
    static constexpr std::uint8_t kPayloadParam = 27;
    static constexpr std::uint8_t kEndParam = 28;
    static constexpr std::uint8_t kNestedType = 90;
    // The nested commands' fields: the partner's request names the
    // management ID, its nonce and the ID it connects to; the challenge
    // carries this side's nonce and the secret enciphered to the
    // management's key; the partner's response the MAC over both nonces.
    static constexpr std::uint8_t kParamManagementId = 1;
    static constexpr std::uint8_t kParamPartnerNonce = 2;
    static constexpr std::uint8_t kParamTarget = 5;
    static constexpr std::uint8_t kParamMachineNonce = 2;
    static constexpr std::uint8_t kParamEncryptedSecret = 3;
    static constexpr std::uint8_t kParamChallengeResponse = 4;

    // The nested command of parameter 27; empty when absent or unparsable.
    static klhelper::BCommand GetPayload(const klhelper::BCommand& in);
    static std::shared_ptr<klhelper::BCommand> CreatePayloadCommand(
        const klhelper::BCommand& nested);
    // Tells the partner that the method ended without success.
    static std::shared_ptr<klhelper::BCommand> CreateEndCommand();
};

}  // namespace klauthentication

namespace klshared
{

// The machine's managed-device link as the method needs it: the rights a
// management holds on this machine and the management's public key. Each
// answer is delivered once, on any thread.
class IManagementQueries
{
public:
    using ManagementID = klhelper::BCommand::Guid;
    virtual ~IManagementQueries() = default;
    virtual void RequestRights(const ManagementID& management,
                               std::function<void(std::uint32_t rights)> answer) = 0;
    virtual void RequestPublicKey(
        const ManagementID& management,
        std::function<void(std::shared_ptr<klencrypt::CryptoKeyRSA>)> answer) = 0;
};
// The process-wide link; null until the program's start sets it.
void SetManagementQueries(std::shared_ptr<IManagementQueries> queries);
std::shared_ptr<IManagementQueries> GetManagementQueries();

// The receiving side of public-key authentication: the partner proves that
// it holds the private key of the management this machine is enrolled
// under, by the MAC over both nonces and the IDs keyed from a secret sent
// encrypted to the management's public key. One attempt; login thread.
class AuthenticationPublicKey_Passive : public klauthentication::AuthenticationPublicKey
{
public:
    static constexpr std::size_t kNonceLength = 16;
    static constexpr std::size_t kSecretLength = 16;
    static constexpr std::uint32_t kConnectRight = 2;
    // How long the link's two answers are awaited.
    static constexpr int kAnswerTimeoutSeconds = 30;
    // The key-derivation label, the same at both ends (33 bytes).
    static const char kLabel[];

    AuthenticationPublicKey_Passive(std::uint32_t sessionID, std::uint32_t serverID,
                                    std::uint32_t terminalServerUserID, std::uint32_t sourceID,
                                    std::shared_ptr<IManagementQueries> queries = nullptr);
    ~AuthenticationPublicKey_Passive() override;

    klauthentication::AuthenticationStepResult Step(
        const std::shared_ptr<klhelper::BCommand>& in,
        std::shared_ptr<klhelper::BCommand>& out) override;

private:
    // Continue when the partner's request names a nonce, this machine and a
    // management; otherwise the refusal.
    klauthentication::AuthenticationStepResult CheckChallengeRequest(
        const klhelper::BCommand& request) const;
    // The management's rights and public key from the link, each awaited up
    // to kAnswerTimeoutSeconds; left as they are without an answer.
    void QueryRightsAndKey(const IManagementQueries::ManagementID& id, std::uint32_t& rights,
                           std::shared_ptr<klencrypt::CryptoKeyRSA>& publicKey) const;
    klauthentication::AuthenticationStepResult SendChallenge(
        const klhelper::BCommand& request, std::shared_ptr<klhelper::BCommand>& out);
    klauthentication::AuthenticationStepResult Verify(const klhelper::BCommand& response);

    std::int32_t m_state = 0;
    std::shared_ptr<klencrypt::CryptoMAC> m_mac;
    const std::uint32_t m_sourceID;
    const std::uint32_t m_sessionID;
    const std::uint32_t m_serverID;
    const std::uint32_t m_terminalServerUserID;
    const std::shared_ptr<IManagementQueries> m_queries;
};

}  // namespace klshared
