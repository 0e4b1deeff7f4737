// The meeting session-key containers: their layouts, the version dispatch
// of received bytes, and the checks of versions 1 and 3 (version 3 also with
// openssl).
#include "network/securenetwork/meeting/SignedAndCryptedSessionKey.h"

#include <gtest/gtest.h>

#include <cryptopp/files.h>
#include <cryptopp/rsa.h>

#include "core/bytes/ValueSerialization.h"
#include "crypto/hashes/CryptoHashSHA2_512.h"
#include "crypto/keys/CryptoKeyRSA.h"
#include "crypto/legacy/CAESEncryption.h"
#include "tests/support/LogFileCapture.h"
#include "tests/support/ProcessRunner.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestBytes.h"
#include "tests/support/network/HandshakeForge.h"
#include "tests/support/network/SecureChannelWorld.h"

namespace
{

using klnetwork::CSignedAndCryptedSessionKey;
using klnetwork::CSignedAndCryptedSessionKeyV1;
using klnetwork::CSignedAndCryptedSessionKeyV2;
using klnetwork::CSignedAndCryptedSessionKeyV3;
using klnetwork::SignedAndCryptedSessionKey;
using State = CSignedAndCryptedSessionKey::State;

// Exports one of the process's own legacy keys: 0 is the key to seal for, 1 the key to check
// signatures with. The length goes in as the size of the buffer and comes back as the bytes used.
// EXPECT is used because ASSERT cannot stand in a function that returns a value.
klhelper::ByteArrayTuple LegacyBlob(int which)
{
    std::uint8_t blob[256];
    std::uint32_t length = sizeof(blob);
    EXPECT_TRUE(klhelper::CEncryption::GetPublicKeyBlob(which, blob, length));
    return klhelper::ByteArrayTuple::Copy(blob, length);
}

// The first 32 bytes are the AES key and the last 16 the IV, as the openssl call for version 2
// splits them. An encryption without a key gives an empty vector.
kltest::Bytes SendingKey(const klhelper::CAESEncryption& encryption)
{
    kltest::Bytes blob(48);
    std::uint32_t length = 48;
    return encryption.GetEncryptionKey(blob.data(), length) ? blob : kltest::Bytes();
}

// Sender and receiver live in one process. For version 1 both use the same set of legacy keys,
// while for version 3 they have two different RSA keys, so that a mix-up of the two can be seen.
class SignedAndCryptedSessionKeyTest : public ::testing::Test
{
protected:
    SignedAndCryptedSessionKeyTest()
    {
        static const bool keys = []
        {
            klhelper::CEncryption::GeneratePrivateKeys();
            return true;
        }();
        (void)keys;
        m_session.CreateNewKeys();
    }

    // The session encryption with the receiver's legacy public key, as the
    // host holds it for a version-1 container.
    klhelper::CAESEncryption ForReceiver() const
    {
        // The partner key goes into a copy, so m_session remains the plain reference that the
        // opened containers are compared with.
        klhelper::CAESEncryption copy(m_session);
        const auto blob = LegacyBlob(0);
        EXPECT_TRUE(copy.SetPartnerPublicKey(blob.Data(), blob.Length()));
        return copy;
    }
    // The receiving side: it knows the sender's signature key but no session key, so a key found
    // after the check can only come from the container.
    static klhelper::CAESEncryption SenderVerifier()
    {
        klhelper::CAESEncryption verifier;
        const auto blob = LegacyBlob(1);
        EXPECT_TRUE(verifier.SetPartnerSignatureKey(blob.Data(), blob.Length()));
        return verifier;
    }

    kltest::LogFileCapture m_log{klhelper::LogLevelDebug};
    klhelper::CAESEncryption m_session;
    std::shared_ptr<klencrypt::CryptoKeyRSA> m_senderKey = kltest::CachedCertificateKey(1);
    std::shared_ptr<klencrypt::CryptoKeyRSA> m_receiverKey = kltest::CachedCertificateKey(2);
};

TEST_F(SignedAndCryptedSessionKeyTest, VersionOneRoundTripAndItsChecks)
{
    const auto created = CSignedAndCryptedSessionKeyV1::Create(ForReceiver(), 1111, 2222);
    ASSERT_EQ(State::StateOk, created->GetState());
    // 4 bytes for the version and 256 for the sealed part.
    ASSERT_EQ(260u, created->GetData().Length());
    EXPECT_EQ(1u, klhelper::ReadLE32(created->GetData().Data()));

    struct Case
    {
        const char* name;
        std::uint32_t sender;
        std::uint32_t receiver;
        int state;
    };
    // The container is the same in all three cases; only the identifiers that the receiver expects
    // change. Each case differs in one of them, which shows that sender and receiver are reported
    // apart.
    for (const Case& c : {Case{"as sealed", 1111, 2222, State::StateOk},
                          Case{"another receiver", 1111, 3333, State::StateWrongReceiver},
                          Case{"another sender", 4444, 2222, State::StateWrongSender}})
    {
        SCOPED_TRACE(c.name);
        // Loaded anew for each case, because DecryptAndCheck writes its state and the key into the
        // object it is given.
        const auto loaded = SignedAndCryptedSessionKey::FromBinaryData(created->GetData());
        ASSERT_EQ(State::StateLoaded, loaded->GetState());
        EXPECT_EQ(1, loaded->GetVersion());
        CSignedAndCryptedSessionKeyV1::DecryptAndCheck(*loaded, SenderVerifier(), c.sender,
                                                       c.receiver);
        EXPECT_EQ(c.state, loaded->GetState());
        if (c.state == State::StateOk)
        {
            ASSERT_TRUE(loaded->GetKey());
            EXPECT_EQ(SendingKey(m_session), SendingKey(*loaded->GetKey()));
        }
        else
        {
            // A container that fails the check must not hand out the key, even though it could be
            // decrypted.
            EXPECT_FALSE(loaded->GetKey());
        }
    }

    // One byte too few and one too many. Loading looks at the version word and still reports
    // StateLoaded; the exact length of 260 is demanded only by DecryptAndCheck.
    for (const std::uint32_t length : {259u, 261u})
    {
        SCOPED_TRACE(length);
        kltest::Bytes bytes = kltest::ToBytes(created->GetData());
        bytes.resize(length);
        const auto loaded = SignedAndCryptedSessionKey::FromBinaryData(kltest::ToTuple(bytes));
        EXPECT_EQ(State::StateLoaded, loaded->GetState());
        CSignedAndCryptedSessionKeyV1::DecryptAndCheck(*loaded, SenderVerifier(), 1111, 2222);
        EXPECT_EQ(State::StateBadData, loaded->GetState());
        EXPECT_TRUE(
            m_log.Contains("CSignedAndCryptedSessionKeyV1::DecryptAndCheck(): wrong "
                           "datalen=" +
                           std::to_string(length)));
    }

    kltest::Bytes damaged = kltest::ToBytes(created->GetData());
    // Byte 100 lies behind the version word, in the sealed part, so loading still works and the
    // damage appears only on decryption.
    damaged[100] ^= 1;
    const auto broken = SignedAndCryptedSessionKey::FromBinaryData(kltest::ToTuple(damaged));
    CSignedAndCryptedSessionKeyV1::DecryptAndCheck(*broken, SenderVerifier(), 1111, 2222);
    EXPECT_EQ(State::StateCryptFailed, broken->GetState());

    // A session encryption without key cannot be sealed.
    klhelper::CAESEncryption empty;
    EXPECT_EQ(State::StateBadData,
              CSignedAndCryptedSessionKeyV1::Create(empty, 1111, 2222)->GetState());
}

TEST_F(SignedAndCryptedSessionKeyTest, VersionTwoIsMadeButRefusedWhenReceived)
{
    klhelper::CAESEncryption interfaceKey;
    interfaceKey.CreateNewKeys();
    const kltest::Bytes keyAndIV = SendingKey(interfaceKey);
    // m_session is the key to be transported and interfaceKey the one that encrypts the block.
    // Mixing up the two arguments would still give 188 bytes, which is why the content is opened
    // with openssl below.
    const auto created = CSignedAndCryptedSessionKeyV2::Create(m_session, 1111, 2222, interfaceKey);
    ASSERT_EQ(State::StateOk, created->GetState());
    ASSERT_EQ(188u, created->GetData().Length());
    EXPECT_EQ(2u, klhelper::ReadLE32(created->GetData().Data()));

    const auto loaded = SignedAndCryptedSessionKey::FromBinaryData(created->GetData());
    // Unlike a wrong length, the version is refused already on loading, yet the object still tells
    // that it was version 2.
    EXPECT_EQ(State::StateBadData, loaded->GetState());
    EXPECT_EQ(2, loaded->GetVersion());
    EXPECT_TRUE(
        m_log.Contains("SignedAndCryptedSessionKey::FromBinaryData(): unexpected version 2"));

    // The 184 bytes are the signed block under the interface's key (openssl).
    if (!kltest::ToolAvailable("openssl"))
    {
        // The skip returns from the test here. The checks above have run by then, and only the
        // look inside the container is left out.
        GTEST_SKIP() << "openssl is not installed";
    }
    kltest::TempDir folder;
    const kltest::Bytes data = kltest::ToBytes(created->GetData());
    // The version word is not encrypted, so the first 4 bytes are cut off before openssl gets the
    // data.
    kltest::WriteFile(folder.File("sealed"), kltest::Bytes(data.begin() + 4, data.end()));
    // OFB works as a stream without padding, so the 184 bytes going in must give 184 bytes back.
    const kltest::ProcessResult opened = kltest::RunOpenSsl(
        {"enc", "-d", "-aes-256-ofb", "-nopad", "-K", kltest::ToHex(keyAndIV.data(), 32), "-iv",
         kltest::ToHex(keyAndIV.data() + 32, 16), "-in", folder.File("sealed")});
    ASSERT_EQ(0, opened.exitStatus);
    ASSERT_EQ(184u, opened.output.size());
    const auto* block = reinterpret_cast<const std::uint8_t*>(opened.output.data());
    EXPECT_EQ(1111u, klhelper::ReadLE32(block));
    EXPECT_EQ(2222u, klhelper::ReadLE32(block + 4));
    // Sender at 0, receiver at 4, then key and IV from 8 to 56. The other 128 bytes of the block
    // are not examined here.
    EXPECT_EQ(SendingKey(m_session), kltest::Bytes(block + 8, block + 56));
}

TEST_F(SignedAndCryptedSessionKeyTest, TheVersionWordDecidesWhatIsLoaded)
{
    // Three bytes are too few for a version word. Nothing is loaded, and the object stays as new,
    // with version 0 and no data.
    const auto three =
        SignedAndCryptedSessionKey::FromBinaryData(kltest::ToTuple(kltest::Bytes{3, 0, 0}));
    EXPECT_EQ(State::StateNew, three->GetState());
    EXPECT_EQ(0, three->GetVersion());
    EXPECT_TRUE(three->GetData().Empty());

    // The word can be read but names no known version. The state says so, while GetVersion stays
    // 0, so the 9 is found only in the log and in the bytes.
    const auto nine =
        SignedAndCryptedSessionKey::FromBinaryData(kltest::ToTuple(kltest::Bytes{9, 0, 0, 0}));
    EXPECT_EQ(State::StateUnknownVersion, nine->GetState());
    EXPECT_EQ(0, nine->GetVersion());
    EXPECT_EQ(4u, nine->GetData().Length()) << "the bytes are kept";
    EXPECT_TRUE(m_log.Contains("SignedAndCryptedSessionKey::FromBinaryData(): unknown version 9"));

    // The version word alone is enough for StateLoaded, which therefore says nothing about whether
    // the rest is there.
    const auto one =
        SignedAndCryptedSessionKey::FromBinaryData(kltest::ToTuple(kltest::Bytes{1, 0, 0, 0}));
    EXPECT_EQ(State::StateLoaded, one->GetState());
    EXPECT_EQ(1, one->GetVersion());
}

TEST_F(SignedAndCryptedSessionKeyTest, VersionThreeRoundTripAndItsChecks)
{
    const auto senderPublic = kltest::PublicKeyOf(*m_senderKey);
    const auto receiverPublic = kltest::PublicKeyOf(*m_receiverKey);
    // Sealing takes the public key of the receiver and the private key of the sender; checking
    // below takes the opposite halves.
    const auto created =
        CSignedAndCryptedSessionKeyV3::Create(m_session, 1111, 2222, receiverPublic, m_senderKey);
    ASSERT_EQ(State::StateOk, created->GetState());
    ASSERT_EQ(516u, created->GetData().Length());
    EXPECT_EQ(3u, klhelper::ReadLE32(created->GetData().Data()));

    struct Case
    {
        const char* name;
        std::uint32_t sender;
        std::uint32_t receiver;
        std::shared_ptr<klencrypt::CryptoKey> senderKey;
        int state;
    };
    // With the identifiers swapped both are wrong, and the answer is StateWrongSender, so the
    // sender is compared before the receiver. In the last row the identifiers are right and only
    // the key for the signature is another one.
    const Case cases[] = {
        {"as sealed", 1111, 2222, senderPublic, State::StateOk},
        {"identifiers swapped", 2222, 1111, senderPublic, State::StateWrongSender},
        {"another receiver", 1111, 3333, senderPublic, State::StateWrongReceiver},
        {"signed by another key", 1111, 2222, receiverPublic, State::StateSignatureFailed},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const auto loaded = SignedAndCryptedSessionKey::FromBinaryData(created->GetData());
        ASSERT_EQ(State::StateLoaded, loaded->GetState());
        CSignedAndCryptedSessionKeyV3::DecryptAndCheck(*loaded, c.senderKey, m_receiverKey,
                                                       c.sender, c.receiver);
        EXPECT_EQ(c.state, loaded->GetState());
        if (c.state == State::StateOk)
        {
            EXPECT_EQ(SendingKey(m_session), SendingKey(*loaded->GetKey()));
        }
    }
    EXPECT_TRUE(m_log.Contains("CSignedAndCryptedSessionKeyV3::DecryptAndCheck: Verify failed"));

    // As for version 1, a single byte less or more than the 516 is bad data.
    for (const std::uint32_t length : {515u, 517u})
    {
        SCOPED_TRACE(length);
        kltest::Bytes bytes = kltest::ToBytes(created->GetData());
        bytes.resize(length);
        const auto loaded = SignedAndCryptedSessionKey::FromBinaryData(kltest::ToTuple(bytes));
        CSignedAndCryptedSessionKeyV3::DecryptAndCheck(*loaded, senderPublic, m_receiverKey, 1111,
                                                       2222);
        EXPECT_EQ(State::StateBadData, loaded->GetState());
    }
    const auto forOther = SignedAndCryptedSessionKey::FromBinaryData(created->GetData());
    // The sender's private key takes the place of the receiver's, so the blocks cannot be
    // decrypted and no signature is looked at.
    CSignedAndCryptedSessionKeyV3::DecryptAndCheck(*forOther, senderPublic, m_senderKey, 1111,
                                                   2222);
    EXPECT_EQ(State::StateCryptFailed, forOther->GetState()) << "sealed for another key";

    // Without a signing key the result is StateSignatureFailed, without a key to seal for it is
    // StateCryptFailed. Create thus reports its own failures with the states that the receiving
    // side uses.
    EXPECT_EQ(State::StateSignatureFailed,
              CSignedAndCryptedSessionKeyV3::Create(m_session, 1, 2, receiverPublic, nullptr)
                  ->GetState());
    EXPECT_EQ(
        State::StateCryptFailed,
        CSignedAndCryptedSessionKeyV3::Create(m_session, 1, 2, nullptr, m_senderKey)->GetState());
}

// Opens the container with a second implementation. A round trip through the project's own code
// would also succeed if both directions shared the same mistake in padding, hash or layout.
TEST_F(SignedAndCryptedSessionKeyTest, OpensslOpensAVersionThreeContainerAndVerifiesIt)
{
    if (!kltest::ToolAvailable("openssl"))
    {
        GTEST_SKIP() << "openssl is not installed";
    }
    const auto created = CSignedAndCryptedSessionKeyV3::Create(
        m_session, 1111, 2222, kltest::PublicKeyOf(*m_receiverKey), m_senderKey);
    ASSERT_EQ(State::StateOk, created->GetState());
    kltest::TempDir folder;
    {
        // The files are written inside a block of their own, so that both sinks are destroyed and
        // their contents flushed before openssl reads them.
        CryptoPP::FileSink receiverFile(folder.File("receiver.der").c_str());
        m_receiverKey->GetPrivateKey()->DEREncode(receiverFile);
        CryptoPP::FileSink senderFile(folder.File("sender.der").c_str());
        m_senderKey->GetPublicKey()->DEREncode(senderFile);
    }
    const kltest::Bytes data = kltest::ToBytes(created->GetData());
    kltest::Bytes plain;
    // The blocks start at 4 and at 260, each 256 bytes long. OAEP with SHA-1 leaves at most 256 -
    // 2 * 20 - 2 = 214 bytes per block, so the 312 bytes of content need two, and the pieces are
    // joined in order.
    for (std::size_t block = 0; block < 2; ++block)
    {
        kltest::WriteFile(
            folder.File("block"),
            kltest::Bytes(data.begin() + 4 + 256 * block, data.begin() + 4 + 256 * (block + 1)));
        const kltest::ProcessResult run =
            kltest::RunOpenSsl({"pkeyutl", "-decrypt", "-keyform", "DER", "-inkey",
                                folder.File("receiver.der"), "-in", folder.File("block"), "-out",
                                folder.File("plain"), "-pkeyopt", "rsa_padding_mode:oaep",
                                "-pkeyopt", "rsa_oaep_md:sha1", "-pkeyopt", "rsa_mgf1_md:sha1"},
                               kltest::ErrorOutput::Capture);
        ASSERT_EQ(0, run.exitStatus) << run.output;
        const kltest::Bytes piece = kltest::ReadFile(folder.File("plain"));
        plain.insert(plain.end(), piece.begin(), piece.end());
    }
    // 4 + 4 bytes of identifiers, 48 of key and IV and 256 of signature make 312.
    ASSERT_EQ(312u, plain.size());
    EXPECT_EQ(1111u, klhelper::ReadLE32(plain.data()));
    EXPECT_EQ(2222u, klhelper::ReadLE32(plain.data() + 4));
    EXPECT_EQ(SendingKey(m_session), kltest::Bytes(plain.begin() + 8, plain.begin() + 56));

    klencrypt::CryptoHashSHA2_512 hash;
    // The signature covers the first 56 bytes, so the identifiers are bound to the key. The digest
    // is computed here because pkeyutl verifies a digest and not the message itself.
    hash.Update(kltest::ToTuple(kltest::Bytes(plain.begin(), plain.begin() + 56)));
    kltest::WriteFile(folder.File("digest"), kltest::ToBytes(hash.GetDigest()));
    kltest::WriteFile(folder.File("signature"), kltest::Bytes(plain.begin() + 56, plain.end()));
    // PSS with a salt of 64 bytes, the length of a SHA-512 digest, and SHA-512 in the mask
    // function too. These options have to agree with the signer, or openssl rejects the signature.
    const kltest::ProcessResult verified = kltest::RunOpenSsl(
        {"pkeyutl", "-verify", "-pubin", "-keyform", "DER", "-inkey", folder.File("sender.der"),
         "-in", folder.File("digest"), "-sigfile", folder.File("signature"), "-pkeyopt",
         "rsa_padding_mode:pss", "-pkeyopt", "rsa_pss_saltlen:64", "-pkeyopt", "rsa_mgf1_md:sha512",
         "-pkeyopt", "digest:sha512"},
        kltest::ErrorOutput::Capture);
    EXPECT_EQ(0, verified.exitStatus) << verified.output;
}

}  // namespace
