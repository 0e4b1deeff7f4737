#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>

#include "core/bytes/ByteArrayTuple.h"
#include "network/securenetwork/negotiation/NegotiateEncryptionBase.h"

namespace klnetwork
{

struct MasterKeyResponse;

// The older session encryption negotiation, with the legacy RSA keys that
// the master hands out for every machine ID: the initiator makes an AES-256
// key and IV per direction, encrypts them for the partner's public key,
// signs the result and sends it in one 532-byte request (CCommand 93); the
// responder checks the signature with the initiator's signature key,
// decrypts, proves the receiving key on an encrypted check text and confirms
// (94) or refuses (95).
//
// Threads: the I/O worker; master answers are handled on the session's
// strand and dropped once the negotiation is gone.
class NegotiateEncryptionV1 : public NegotiateEncryptionBase,
                              public std::enable_shared_from_this<NegotiateEncryptionV1>
{
public:
    // The request: mode, key length in bits, encrypted key length, the
    // encrypted and signed key block, the test block.
    static constexpr std::uint32_t kRequestSize = 532;
    static constexpr std::uint32_t kKeyBlockOffset = 12;
    static constexpr std::uint32_t kKeyBlockCapacity = 512;
    static constexpr std::uint32_t kTestBlockOffset = 524;
    // The key block before encryption: sending key and IV at 0, receiving
    // key and IV at 76, zero padding after each.
    static constexpr std::uint32_t kPlainKeyBlockSize = 152;
    static constexpr std::uint32_t kReceivingKeyOffset = 76;
    static constexpr std::uint32_t kKeyAndIVSize = 48;
    // The shortest request that is read (its missing tail reads as zero).
    static constexpr std::uint32_t kMinimumRequestSize = 529;
    // The check text both ends use, followed by a zero byte in the test block.
    static constexpr std::array<std::uint8_t, 4> kCheckText = {'K', 'L', 'S', 'K'};

    static std::shared_ptr<NegotiateEncryptionV1> Create(
        NegotiationCompletion completion, KLSessionInformation& session, int mode,
        std::shared_ptr<SecureNetworkContext> context);
    ~NegotiateEncryptionV1() override;

    void Start() override;
    bool ReceivedEncryptCommand(const klhelper::CCommand& command) override;
    void CmdConfirmEncryption() override;

private:
    NegotiateEncryptionV1(NegotiationCompletion completion, KLSessionInformation& session, int mode,
                          std::shared_ptr<SecureNetworkContext> context);

    std::uint8_t* Field(std::uint32_t offset) { return m_request.data() + offset; }
    std::uint32_t ReadField(std::uint32_t offset) const;
    void WriteField(std::uint32_t offset, std::uint32_t value);

    // Initiator.
    void RequestEncryption();
    void RequestEncryptionHasKey(bool hasKey);
    // Responder.
    void CmdRequestEncryptionV1(const klhelper::CCommand& command);
    bool ParseRequestEncryptionStruct(const klhelper::CCommand& command);
    // The steps of ParseRequestEncryptionStruct: the request copied (its
    // length checked), its mode, key size and key block checked, and the
    // partner's signature key asked of the master.
    bool CopyRequestStruct(const klhelper::CCommand& command);
    bool AcceptRequestFields();
    bool RequestPartnerSignatureKey();
    void CmdRequestEncryptionInternal(const klhelper::ByteArrayTuple& signatureKey);
    bool InstallReceivedKeys(const klhelper::ByteArrayTuple& signatureKey);
    void SendEncryptionFailed();

    // A master answer's handler that runs on the session's strand while the
    // negotiation exists (and, for the initiator, while the session's
    // default carrier is not ending).
    std::function<void(const MasterKeyResponse&)> OnStrand(
        std::function<void(NegotiateEncryptionV1&, const MasterKeyResponse&)> handler,
        bool dropWhenEnding);

    std::array<std::uint8_t, kRequestSize> m_request{};
    std::uint32_t m_importedKeyLength = 0;
};

}  // namespace klnetwork
