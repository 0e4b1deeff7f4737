#include "crypto/certificates/CertificateCreator.h"

#include <gtest/gtest.h>

#include "crypto/certificates/CertificateMachine.h"
#include "crypto/certificates/CertificateMutable.h"
#include "crypto/certificates/CertificateValidatorMachine.h"
#include "crypto/certificates/CertificateVerifier.h"
#include "crypto/errors/CryptoExceptions.h"
#include "tests/crypto/certificates/CertificateTestSupport.h"

namespace
{

using klencrypt::Certificate;
using klencrypt::CertificateVerifier;

// What the secure channel's machine creator does: type 2, the QuorlixID and
// the additional IDs, and a machine validator for them.
class MachineCreator : public klencrypt::CertificateCreator
{
public:
    MachineCreator(std::uint32_t quorlixID, std::vector<std::uint32_t> providerIDs)
        : m_quorlixID(quorlixID), m_providerIDs(std::move(providerIDs))
    {
    }

    std::shared_ptr<klencrypt::CertificateValidator> Validator() { return CreateValidator(); }

protected:
    void AddFields(klencrypt::CertificateMutable& certificate) override
    {
        certificate.SetQuorlixID(m_quorlixID);
        if (!m_providerIDs.empty())
        {
            certificate.SetProviderIDs(m_providerIDs);
        }
    }
    std::uint32_t GetCertificateType() override { return klencrypt::CERT_MACHINE; }
    std::shared_ptr<klencrypt::CertificateValidator> CreateValidator() override
    {
        return std::make_shared<klencrypt::CertificateValidatorMachine>(m_quorlixID, m_providerIDs);
    }

private:
    std::uint32_t m_quorlixID;
    std::vector<std::uint32_t> m_providerIDs;
};

// The machine's flow: it makes a self-signed request with a new key; the CA
// checks that the request is signed by its own key and signs it.
TEST(CertificateCreatorTest, SelfSignedRequestIsSignedByTheCa)
{
    MachineCreator creator(77, {3});
    const auto [request, key] = creator.CreateCertificate(true, nullptr);
    ASSERT_TRUE(key);
    EXPECT_TRUE(key->HasSecretPart());
    EXPECT_TRUE(key->IsWrappingKey());
    EXPECT_EQ(request.GetCertificateID(), request.GetSignerID());
    EXPECT_EQ(std::make_pair(77u, true), klencrypt::CertificateMachine(request).GetQuorlixID());
    EXPECT_TRUE(request.GetPublicKey().first->ExportEncryptionKey().ContentEquals(
        key->ExportEncryptionKey()));

    const kltest::TestCA ca = kltest::MakeTestCA(kltest::CertificateKey(0));
    ASSERT_TRUE(CertificateVerifier().Verify(request, request, creator.Validator()))
        << "the request proves possession of its key";
    const Certificate issued = ca.Authority().SignCertificate(request, creator.Validator());
    EXPECT_TRUE(CertificateVerifier().Verify(issued, ca.certificate, creator.Validator()));
    EXPECT_FALSE(CertificateVerifier().Verify(request, ca.certificate, creator.Validator()));
}

TEST(CertificateCreatorTest, GivenKeysAndUnsignedCertificates)
{
    MachineCreator creator(77, {});
    const auto pair = kltest::CertificateKey(1);
    const auto [fromPair, returnedPair] = creator.CreateCertificate(false, pair);
    EXPECT_EQ(pair, returnedPair);
    EXPECT_FALSE(fromPair.IsFieldSigned(1));
    EXPECT_EQ(0u, fromPair.GetSignature().Length());
    EXPECT_EQ(kltest::Bytes({1, 2, 3, 4, 9}), fromPair.GetSingedFields().first);

    const auto [fromPublic, returnedPublic] =
        creator.CreateCertificate(false, kltest::PublicPart(*pair));
    EXPECT_FALSE(returnedPublic) << "a key without private part is not handed back";
    EXPECT_NE(fromPair.GetCertificateID().first, fromPublic.GetCertificateID().first);
    const auto version = fromPublic.GetCertificateID().first.bytes[6] >> 4;
    EXPECT_EQ(4, version);

    // Self-signing needs the private part.
    EXPECT_THROW(creator.CreateCertificate(true, kltest::PublicPart(*pair)),
                 klencrypt::CertificateException);
}

}  // namespace
