// Meeting session-key containers as a host sends them: the version dispatch
// and the checks of versions 1 and 3 with fixed keys (this process's legacy
// legacy keys and the fixed certificate key pair, with which the corpus
// writer sealed the seeds).
#include <cstdint>

#include "crypto/keys/CryptoKeyRSA.h"
#include "crypto/legacy/CAESEncryption.h"
#include "fuzz/FuzzKeys.h"
#include "fuzz/FuzzSupport.h"
#include "network/securenetwork/meeting/SignedAndCryptedSessionKey.h"

namespace
{

struct ContainerKeys
{
    std::shared_ptr<klencrypt::CryptoKeyRSA> certificateKey = klfuzz::FixedCertificateKey();
    klhelper::CAESEncryption verifier;

    ContainerKeys()
    {
        const klhelper::ByteArrayTuple blob = klfuzz::FixedLegacyKeyBlob(1);
        verifier.SetPartnerSignatureKey(blob.Data(), blob.Length());
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    klfuzz::SilenceLoggingOnce();
    static ContainerKeys keys;
    using klnetwork::CSignedAndCryptedSessionKey;
    const auto container =
        klnetwork::SignedAndCryptedSessionKey::FromBinaryData(klfuzz::ToTuple(data, size));
    if (container->GetState() != CSignedAndCryptedSessionKey::StateLoaded)
    {
        klfuzz::Require(!container->GetKey());
        return 0;
    }
    if (container->GetVersion() == 1)
    {
        klnetwork::CSignedAndCryptedSessionKeyV1::DecryptAndCheck(*container, keys.verifier, 1, 2);
    }
    else
    {
        klnetwork::CSignedAndCryptedSessionKeyV3::DecryptAndCheck(*container, keys.certificateKey,
                                                                  keys.certificateKey, 1, 2);
    }
    klfuzz::Require((container->GetState() == CSignedAndCryptedSessionKey::StateOk) ==
                    (container->GetKey() != nullptr));
    return 0;
}
