#pragma once

#include "crypto/certificates/Certificate.h"
#include "crypto/errors/CryptoExceptions.h"

namespace klencrypt
{

// Builds and changes certificate records. Every setter makes its field a
// signed field (AddSignedField) and replaces the parameter; a setter whose
// field was not yet listed drops an existing signature, while one whose
// field is already listed keeps it although it no longer matches (signing
// replaces it). A new mutable lists only 9.
//
// A mutable changes its record and belongs to one thread; a Certificate
// assigned from it shares the record, so it must not be changed further
// while that certificate is in use. Copies of a mutable are deep.
class CertificateMutable : public Certificate
{
public:
    // A record of type 18 with class 15 and no other parameter; lists 9.
    CertificateMutable();
    // A deep copy of the certificate's record (serialised and read again);
    // throws SecureNetworkException for an invalid certificate.
    explicit CertificateMutable(const Certificate& certificate);
    CertificateMutable(const CertificateMutable& other);
    CertificateMutable& operator=(const CertificateMutable& other);
    ~CertificateMutable() override;

    // Throw SecureNetworkException on a mutable without record, as the
    // setters do.
    void AddSignedField(std::uint8_t field);
    void SetCertificateType(std::uint32_t type);
    void SetCertificateID(const ID& id);
    // Stores the key's public export; the certificate's own key object is
    // imported from it, so it never holds a private part. Throws the
    // import's CryptoException for a key that has no RSA public export.
    void SetPublicKey(const std::shared_ptr<CryptoKey>& key);
    void SetSignerID(const ID& id);
    // Stores the signature; the signed-field list is not touched.
    void SetSignature(const klhelper::ByteArrayTuple& signature);
    void SetQuorlixID(std::uint32_t quorlixID);
    // Writes nothing for an empty list, but still lists field 5.
    void SetProviderIDs(const std::vector<std::uint32_t>& ids);

private:
    // Throws SecureNetworkException when the mutable holds no record (it was
    // made from a certificate whose copy did not read).
    klhelper::BCommand& MutableRecord() const;
    void CopyFrom(const CertificateMutable& other);
    void SetUInt(std::uint8_t field, std::uint32_t value);
};

}  // namespace klencrypt
