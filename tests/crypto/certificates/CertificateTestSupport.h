#pragma once

// Certificates, keys and a log reader for the certificate tests. Each test
// runs in a process of its own, so keys are generated once per test at most.

#include <stdlib.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/identity/Guid.h"
#include "core/logging/CLogging.h"
#include "core/logging/Logging.h"
#include "core/text/TextConversion.h"
#include "core/wire/BCommand.h"
#include "crypto/certificates/Certificate.h"
#include "crypto/certificates/CertificateMutable.h"
#include "crypto/certificates/CertificateValidatorCA.h"
#include "crypto/certificates/CertificationAuthority.h"
#include "crypto/keys/CryptoKeyRSA.h"
#include "tests/crypto/CryptoTestSupport.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/TempDir.h"

namespace kltest
{

// A new 2048-bit key pair marked as wrapping key, as certificate keys are.
inline std::shared_ptr<klencrypt::CryptoKeyRSA> NewCertificateKey()
{
    return std::make_shared<klencrypt::CryptoKeyRSA>(true);
}

// Distinct certificate key pairs, generated on first use (index 0, 1, …).
inline std::shared_ptr<klencrypt::CryptoKeyRSA> CertificateKey(std::size_t index)
{
    static std::map<std::size_t, std::shared_ptr<klencrypt::CryptoKeyRSA>> keys;
    auto& key = keys[index];
    if (!key)
    {
        key = NewCertificateKey();
    }
    return key;
}

// The public-only form of a key.
inline std::shared_ptr<klencrypt::CryptoKeyRSA> PublicPart(const klencrypt::CryptoKeyRSA& key)
{
    return std::make_shared<klencrypt::CryptoKeyRSA>(key.ExportEncryptionKey());
}

// A test certification authority: its key pair and its self-signed CERT_CA
// certificate (fields 1, 2, 3, 8, 9), made with the code under test.
struct TestCA
{
    std::shared_ptr<klencrypt::CryptoKeyRSA> key;
    klencrypt::Certificate certificate;

    klencrypt::CertificationAuthority Authority() const
    {
        return klencrypt::CertificationAuthority(key, certificate);
    }
};

inline TestCA MakeTestCA(const std::shared_ptr<klencrypt::CryptoKeyRSA>& key,
                         const klencrypt::Certificate::ID& id = klhelper::CreateGuid())
{
    klencrypt::CertificateMutable building;
    building.SetCertificateType(klencrypt::CERT_CA);
    building.SetCertificateID(id);
    building.SetPublicKey(key);
    klencrypt::Certificate unsignedCertificate;
    unsignedCertificate = building;
    const klencrypt::CertificationAuthority self(key, unsignedCertificate);
    return TestCA{key, self.SignCertificate(unsignedCertificate,
                                            std::make_shared<klencrypt::CertificateValidatorCA>())};
}

// An unsigned machine certificate (fields 1, 2, 3, 4, 5, 9).
inline klencrypt::Certificate MakeMachineCertificate(
    const std::shared_ptr<klencrypt::CryptoKey>& key, std::uint32_t quorlixID,
    const std::vector<std::uint32_t>& providerIDs,
    const klencrypt::Certificate::ID& id = klhelper::CreateGuid())
{
    klencrypt::CertificateMutable building;
    building.SetCertificateType(klencrypt::CERT_MACHINE);
    building.SetCertificateID(id);
    building.SetPublicKey(key);
    building.SetQuorlixID(quorlixID);
    building.SetProviderIDs(providerIDs);
    klencrypt::Certificate certificate;
    certificate = building;
    return certificate;
}

// The record of a certificate, to change fields behind the classes' backs.
inline klhelper::BCommand RecordOf(const klencrypt::Certificate& certificate)
{
    return klhelper::DeserializeBCommand(certificate.Serialize());
}

inline klencrypt::Certificate CertificateFrom(const klhelper::BCommand& record)
{
    return klencrypt::Certificate(record.Serialize());
}

inline klencrypt::Certificate::ID IdOf(std::uint8_t fill)
{
    klencrypt::Certificate::ID id;
    for (std::uint8_t& byte : id.bytes)
    {
        byte = fill;
    }
    return id;
}

inline klhelper::ByteArrayTuple LE32(std::uint32_t value)
{
    klhelper::ByteArrayTuple bytes = klhelper::ByteArrayTuple::Allocate(4);
    klhelper::WriteLE32(bytes.Data(), value);
    return bytes;
}

// Points the process logger at a temporary folder and reads what it wrote.
class LogCapture
{
public:
    LogCapture()
    {
        klhelper::CLogging& logger = klhelper::CLogging::Instance();
        logger.SetLogLevel(klhelper::LogLevelInfo);
        logger.SetLoggingEnabled(true);
        m_path = klhelper::WStringToUtf8(logger.GetLogFilePath());
    }
    ~LogCapture() { klhelper::CLogging::Instance().SetLoggingEnabled(false); }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::string Text() const { return ReadText(m_path); }
    bool Contains(const std::string& text) const { return Text().find(text) != std::string::npos; }
    // Remembers how much was written, so that Contains… looks only at what follows.
    void Mark() { m_mark = Text().size(); }
    std::string SinceMark() const
    {
        const std::string text = Text();
        return m_mark < text.size() ? text.substr(m_mark) : std::string();
    }

private:
    TempDir m_home;
    ScopedEnvironment m_homeVariable{"KL_HOME", m_home.Path()};
    std::string m_path;
    std::size_t m_mark = 0;
};

}  // namespace kltest
