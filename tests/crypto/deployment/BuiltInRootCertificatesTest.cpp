/*
 * Checks the two root certificates built into the program and the reader that picks one of them
 * out of a table. The first test goes through GetBuiltInRootCertificate, whose flag chooses the
 * test root or the production root. The second hands ReadRootCertificate tables made of freshly
 * generated CAs, so that the reader is also tried on other keys. Both tests end in
 * CertificateVerifier, because a root matters only through what it lets pass.
 */
#include "crypto/deployment/BuiltInRootCertificates.h"

#include <gtest/gtest.h>

#include "crypto/certificates/CertificateValidatorCA.h"
#include "crypto/certificates/CertificateVerifier.h"
#include "crypto/deployment/DeploymentCertificates.h"
#include "tests/crypto/certificates/CertificateTestSupport.h"

namespace
{

using klencrypt::Certificate;
using klencrypt::CertificateValidatorCA;
using klencrypt::CertificateVerifier;
using klencrypt::GetBuiltInRootCertificate;
using kltest::operator+;

TEST(BuiltInRootCertificatesTest, BothRootsAreSelfSignedCaRecordsOfTheFixedSize)
{
    // The table is two records laid end to end with nothing between or after them; at 608 bytes a
    // record that makes 1216.
    EXPECT_EQ(2 * klencrypt::DeploymentCertificates::RootRecordSize,
              klencrypt::DeploymentCertificates::RootCertificateTable().Length());
    for (const bool useTestRoot : {false, true})
    {
        const Certificate& root = GetBuiltInRootCertificate(useTestRoot);
        ASSERT_TRUE(root.IsValid()) << useTestRoot;
        EXPECT_EQ(&root, &GetBuiltInRootCertificate(useTestRoot)) << "one object per root";
        EXPECT_EQ(608u, root.Serialize().Length());
        EXPECT_EQ(std::make_pair(std::uint32_t(klencrypt::CERT_CA), true),
                  root.GetCertificateType());
        EXPECT_EQ(kltest::Bytes({1, 2, 3, 8, 9}), root.GetSingedFields().first);
        // Equal IDs only claim that the root signed itself; the Verify call below, with the root
        // as its own CA, proves it with the key.
        EXPECT_EQ(root.GetCertificateID(), root.GetSignerID());
        EXPECT_EQ(256u, root.GetSignature().Length());
        EXPECT_EQ(273u, kltest::RecordOf(root).GetParam(2).Length());
        EXPECT_TRUE(
            CertificateVerifier().Verify(root, root, std::make_shared<CertificateValidatorCA>()));
    }
    // Guards against both flag values leading to the same record.
    EXPECT_NE(GetBuiltInRootCertificate(false).GetCertificateID().first,
              GetBuiltInRootCertificate(true).GetCertificateID().first);
    EXPECT_FALSE(CertificateVerifier().Verify(GetBuiltInRootCertificate(true),
                                              GetBuiltInRootCertificate(false),
                                              std::make_shared<CertificateValidatorCA>()));
}

TEST(BuiltInRootCertificatesTest, TablesOfOtherDeploymentsAreRead)
{
    const kltest::TestCA production = kltest::MakeTestCA(kltest::CertificateKey(0));
    const kltest::TestCA test = kltest::MakeTestCA(kltest::CertificateKey(1));
    const auto productionBytes = kltest::ToBytes(production.certificate.Serialize());
    const auto testBytes = kltest::ToBytes(test.certificate.Serialize());
    // The second record is found by its position, so the hand-made table works only if the first
    // one fills exactly 608 bytes.
    ASSERT_EQ(608u, productionBytes.size());
    const auto table = kltest::ToTuple(productionBytes + testBytes);

    EXPECT_EQ(production.certificate.GetCertificateID(),
              klencrypt::ReadRootCertificate(table, false).GetCertificateID());
    EXPECT_EQ(test.certificate.GetCertificateID(),
              klencrypt::ReadRootCertificate(table, true).GetCertificateID());

    // With only the first record present, asking for the second gives an invalid certificate
    // instead of an exception.
    const auto shortTable = kltest::ToTuple(productionBytes);
    EXPECT_TRUE(klencrypt::ReadRootCertificate(shortTable, false).IsValid());
    EXPECT_FALSE(klencrypt::ReadRootCertificate(shortTable, true).IsValid());

    // A root that does not read refuses everything.
    kltest::LogCapture log;
    auto broken = productionBytes + testBytes;
    broken[0] = 17;
    const Certificate invalidRoot = klencrypt::ReadRootCertificate(kltest::ToTuple(broken), false);
    EXPECT_FALSE(invalidRoot.IsValid());
    EXPECT_FALSE(CertificateVerifier().Verify(test.certificate, invalidRoot,
                                              std::make_shared<CertificateValidatorCA>()));
    EXPECT_TRUE(log.Contains("CertificateVerifier::Verify: invalid CA Certificate"));
}

}  // namespace
