// Certificate records as servers and partners send them: read, checked by
// the CA and machine validators, verified as a self-signed CA certificate
// and against the built-in test root, and read again from what they write,
// which must give the same record. A record may also be read as a root
// table.
#include <cstdint>
#include <memory>
#include <vector>

#include "core/errors/CException.h"
#include "crypto/certificates/Certificate.h"
#include "crypto/certificates/CertificateMachine.h"
#include "crypto/certificates/CertificateValidatorCA.h"
#include "crypto/certificates/CertificateValidatorMachine.h"
#include "crypto/certificates/CertificateVerifier.h"
#include "crypto/deployment/BuiltInRootCertificates.h"
#include "fuzz/FuzzSupport.h"

namespace
{

using klencrypt::Certificate;
using klfuzz::Require;

void ReadFields(const Certificate& certificate)
{
    certificate.GetCertificateID();
    certificate.GetPublicKey();
    certificate.GetCertificateType();
    certificate.GetSignerID();
    certificate.GetSingedFields();
    certificate.GetSignature();
}

void CheckMachineCertificate(const klhelper::ByteArrayTuple& bytes)
{
    const klencrypt::CertificateMachine machine(bytes);
    machine.ToString();
    if (!machine.IsValid())
    {
        return;
    }
    const auto quorlixID = machine.GetQuorlixID();
    const auto providerIDs = machine.GetProviderIDs();
    auto validator = std::make_shared<klencrypt::CertificateValidatorMachine>(quorlixID.first,
                                                                              providerIDs.first);
    validator->Validate(machine);
    klencrypt::CertificateVerifier().Verify(machine, klencrypt::GetBuiltInRootCertificate(true),
                                            validator);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    klfuzz::SilenceLoggingOnce();
    const klhelper::ByteArrayTuple bytes = klfuzz::ToTuple(data, size);
    klencrypt::ReadRootCertificate(bytes, (size & 1) != 0).IsValid();

    const Certificate certificate(bytes);
    certificate.ToString();
    if (!certificate.IsValid())
    {
        return 0;
    }
    try
    {
        ReadFields(certificate);
    }
    catch (const klhelper::CException&)
    {
        __builtin_trap();  // a valid certificate answers every getter
    }
    bool signable = true;
    try
    {
        certificate.GetSignableBytes();
    }
    catch (const klhelper::CException&)
    {
        signable = false;  // a signed-field list that names a field twice
    }

    auto caValidator = std::make_shared<klencrypt::CertificateValidatorCA>();
    caValidator->Validate(certificate);
    klencrypt::CertificateVerifier().Verify(certificate, certificate, caValidator);
    CheckMachineCertificate(bytes);

    const klhelper::ByteArrayTuple written = certificate.Serialize();
    const Certificate again(written);
    Require(again.IsValid() && again.Serialize().ContentEquals(written));
    Require(!signable || again.GetSignableBytes().ContentEquals(certificate.GetSignableBytes()));
    Require(again.GetSingedFields() == certificate.GetSingedFields());
    Require(again.GetCertificateID() == certificate.GetCertificateID());
    return 0;
}
