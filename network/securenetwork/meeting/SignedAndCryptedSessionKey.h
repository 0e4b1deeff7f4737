#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "core/bytes/ByteArrayTuple.h"

namespace klhelper
{
class CAESEncryption;
}

namespace klencrypt
{
class CryptoKey;
}

namespace klnetwork
{

// A meeting's session key (32-byte AES key and 16-byte IV) sealed for one
// participant: the signed block [u32 sender ID, u32 receiver ID, key, IV]
// with the sender's signature, encrypted for the receiver. Version 1 uses
// the legacy RSA keys the master hands out (260 bytes), version 2 an AES key
// the host's interface gives (188 bytes; sent, never accepted), version 3
// the certificate keys of the secure channel (516 bytes). Each container
// starts with its version as u32 little-endian.
//
// Nothing throws out of a container: every failure is a state. A container
// is made once (created, or loaded and checked once); one thread uses it.
class CSignedAndCryptedSessionKey
{
public:
    enum State : int
    {
        StateNew = 0,  // also: fewer than 4 bytes
        StateOk = 1,   // created, or checked with the key installed
        StateCryptFailed = 2,
        StateBadData = 3,  // length, key export or import, or version 2 received
        StateSignatureFailed = 4,
        StateWrongSender = 5,
        StateWrongReceiver = 6,
        StateUnknownVersion = 7,
        StateLoaded = 8  // loaded from bytes, not yet checked
    };

    static constexpr std::uint32_t kSignedBlockSize = 56;
    static constexpr std::uint32_t kKeyOffset = 8;
    static constexpr std::uint32_t kKeyAndIVSize = 48;

    virtual ~CSignedAndCryptedSessionKey();

    int GetState() const { return m_state; }
    int GetVersion() const { return m_version; }
    const klhelper::ByteArrayTuple& GetData() const { return m_data; }
    // The installed key (its sending direction holds the meeting key); set
    // by a successful check.
    const std::shared_ptr<klhelper::CAESEncryption>& GetKey() const { return m_key; }

protected:
    explicit CSignedAndCryptedSessionKey(int version);

    // The signed block's first 56 bytes: IDs and the sending key of
    // `encryption`; false when it has none.
    static bool WriteSignedBlock(std::uint8_t* block, std::uint32_t sender, std::uint32_t receiver,
                                 const klhelper::CAESEncryption& encryption);
    // Checks the IDs of a decrypted block and installs its key.
    void CheckIDsAndInstall(const std::uint8_t* block, std::uint32_t expectedSender,
                            std::uint32_t expectedReceiver,
                            const std::function<bool()>& verifySignature);
    void SetVersionedData(const std::uint8_t* body, std::uint32_t length);
    // A loaded container of another length is bad data (logged).
    bool HasLength(std::uint32_t length, const wchar_t* className);

    klhelper::ByteArrayTuple m_data;
    std::shared_ptr<klhelper::CAESEncryption> m_key;
    int m_state = StateNew;
    int m_version;

    friend struct SignedAndCryptedSessionKey;
    friend class CSignedAndCryptedSessionKeyV1;
    friend class CSignedAndCryptedSessionKeyV2;
    friend class CSignedAndCryptedSessionKeyV3;
};

class CSignedAndCryptedSessionKeyV1;
class CSignedAndCryptedSessionKeyV2;
class CSignedAndCryptedSessionKeyV3;

// Version 1: the signed block and a 128-byte MD5 PKCS #1 v1.5 signature
// with this machine's legacy key, RSA-encrypted for the receiver's legacy
// public key.
class CSignedAndCryptedSessionKeyV1 : public CSignedAndCryptedSessionKey
{
public:
    static constexpr std::uint32_t kPlaintextSize = 184;
    static constexpr std::uint32_t kDataSize = 260;

    CSignedAndCryptedSessionKeyV1();
    ~CSignedAndCryptedSessionKeyV1() override;

    // `encryption` holds the session key and the receiver's public key.
    static std::shared_ptr<CSignedAndCryptedSessionKeyV1> Create(
        const klhelper::CAESEncryption& encryption, std::uint32_t sender, std::uint32_t receiver);
    // The 184 signed bytes: 1 done, 3 key export failed, 4 signing failed.
    static int CreateSignedData(std::uint8_t* plaintext, std::uint32_t sender,
                                std::uint32_t receiver, const klhelper::CAESEncryption& encryption);
    // `encryption` holds the sender's signature key.
    static void DecryptAndCheck(CSignedAndCryptedSessionKey& container,
                                const klhelper::CAESEncryption& encryption,
                                std::uint32_t expectedSender, std::uint32_t expectedReceiver);
};

// Version 2: the version-1 signed data, encrypted with the sending direction
// of an AES object from the host's interface.
class CSignedAndCryptedSessionKeyV2 : public CSignedAndCryptedSessionKey
{
public:
    static constexpr std::uint32_t kDataSize = 188;

    CSignedAndCryptedSessionKeyV2();
    ~CSignedAndCryptedSessionKeyV2() override;

    static std::shared_ptr<CSignedAndCryptedSessionKeyV2> Create(
        const klhelper::CAESEncryption& encryption, std::uint32_t sender, std::uint32_t receiver,
        klhelper::CAESEncryption& interfaceKey);
};

// Version 3: the signed block and a 256-byte RSA-PSS SHA-512 signature with
// this machine's certificate key, RSA-OAEP encrypted for the receiver's
// certificate key (two blocks with 2048-bit keys).
class CSignedAndCryptedSessionKeyV3 : public CSignedAndCryptedSessionKey
{
public:
    static constexpr std::uint32_t kPlaintextSize = 312;
    static constexpr std::uint32_t kDataSize = 516;

    CSignedAndCryptedSessionKeyV3();
    ~CSignedAndCryptedSessionKeyV3() override;

    static std::shared_ptr<CSignedAndCryptedSessionKeyV3> Create(
        const klhelper::CAESEncryption& encryption, std::uint32_t sender, std::uint32_t receiver,
        const std::shared_ptr<klencrypt::CryptoKey>& receiverPublicKey,
        const std::shared_ptr<klencrypt::CryptoKey>& ownPrivateKey);
    static void DecryptAndCheck(CSignedAndCryptedSessionKey& container,
                                const std::shared_ptr<klencrypt::CryptoKey>& senderPublicKey,
                                const std::shared_ptr<klencrypt::CryptoKey>& ownPrivateKey,
                                std::uint32_t expectedSender, std::uint32_t expectedReceiver);
};

// Reading a received container.
struct SignedAndCryptedSessionKey
{
    // Fewer than 4 bytes: version 0, state 0, no data. Versions 1 and 3:
    // state 8. Version 2: state 3. Any other: version 0, state 7. From 4
    // bytes on the container holds all the bytes (shared, not copied).
    static std::shared_ptr<CSignedAndCryptedSessionKey> FromBinaryData(
        const klhelper::ByteArrayTuple& bytes);
};

}  // namespace klnetwork
