#include "crypto/certificates/CertificateCreatorMachine.h"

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

using MachineCreator = klencrypt::CertificateCreatorMachine;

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
    ASSERT_TRUE(CertificateVerifier().Verify(request, request, creator.GetValidator()))
        << "the request proves possession of its key";
    const Certificate issued = ca.Authority().SignCertificate(request, creator.GetValidator());
    EXPECT_TRUE(CertificateVerifier().Verify(issued, ca.certificate, creator.GetValidator()));
    EXPECT_FALSE(CertificateVerifier().Verify(request, ca.certificate, creator.GetValidator()));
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
