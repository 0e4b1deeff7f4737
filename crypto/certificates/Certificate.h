#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/bytes/ByteArrayTuple.h"
#include "core/identity/Guid.h"
#include "crypto/errors/CryptoExceptions.h"

namespace klhelper
{
class BCommand;
}

namespace klencrypt
{

class CryptoKey;
class CertificateMutable;

enum CertificateType : std::uint32_t
{
    CERT_INVALID = 0,
    CERT_CA = 1,
    CERT_MACHINE = 2,
    CERT_ACCOUNT = 3
};

// Parameters of the certificate record.
enum CertificateField : std::uint8_t
{
    CertFieldID = 1,            // 16-byte certificate ID
    CertFieldPublicKey = 2,     // public export of the RSA key
    CertFieldType = 3,          // u32 LE
    CertFieldQuorlixID = 4,     // u32 LE, machine certificates
    CertFieldProviderIDs = 5,   // u32 LE values back to back, machine certificates
    CertFieldSignerID = 8,      // 16-byte ID of the signing certificate
    CertFieldSignedFields = 9,  // one byte per signed parameter number
    CertFieldSignature = 10     // RSASSA-PSS-SHA-512 over the signable bytes
};

constexpr std::uint8_t CertificateCommandType = 18;
constexpr std::uint8_t CertificateCommandClass = 15;

// A read-only view of a certificate record: a BCommand of type 18 and class
// 15 that binds an RSA public key to an ID and a type, names its signer and
// lists the parameters its signature covers. The public key is imported when
// the record is read; a record that is not a certificate, or whose key does
// not import as a public key (a blob with the secret-part flag included),
// gives an empty, invalid certificate.
//
// Getters answer the value with the field's signed flag: the certificate is
// signed (parameter 10 not empty and 9 listed) and the field is listed. On an
// invalid certificate they throw SecureNetworkException; IsValid,
// IsFieldSigned and ToString never throw.
//
// Copies share the record, which a Certificate never changes, so copies may
// be read on several threads.
class Certificate
{
public:
    using ID = klhelper::Guid;

    Certificate();
    // Parses a serialised record; parse errors and bad keys are logged.
    explicit Certificate(const klhelper::ByteArrayTuple& serialized);
    // Shares a valid source's record and key; an invalid source gives an
    // empty certificate.
    Certificate(const Certificate& other);
    Certificate& operator=(const Certificate& other);
    // Shares the mutable's record and reads it again.
    Certificate& operator=(const CertificateMutable& other);
    virtual ~Certificate();

    bool IsValid() const;
    std::pair<ID, bool> GetCertificateID() const;
    std::pair<std::shared_ptr<CryptoKey>, bool> GetPublicKey() const;
    std::pair<std::uint32_t, bool> GetCertificateType() const;
    std::pair<ID, bool> GetSignerID() const;
    // The bytes of parameter 9 in stored order.
    std::pair<std::vector<std::uint8_t>, bool> GetSingedFields() const;
    klhelper::ByteArrayTuple GetSignature() const;
    // GetSignableBytes of the record with list parameter 9.
    klhelper::ByteArrayTuple GetSignableBytes() const;
    klhelper::ByteArrayTuple Serialize() const;
    bool IsFieldSigned(std::uint8_t field) const;

    virtual std::wstring ToString() const;

protected:
    // Throws SecureNetworkException with "<method>: !IsValid()".
    void RequireValid(const char* method) const;
    // Makes the certificate empty and invalid.
    void Clear();
    // Reads `record` into this certificate (key, signed fields, flag).
    void ReadRecord(std::shared_ptr<klhelper::BCommand> record);
    // Takes a record under construction, which has no key yet.
    void TakeNewRecord(std::shared_ptr<klhelper::BCommand> record);
    // Takes `record` (a copy of other's) with other's key, fields and flag.
    void TakeCopiedRecord(const Certificate& other, std::shared_ptr<klhelper::BCommand> record);

    // The texts of ToString: the "(s)"/"(u)" mark of a field.
    std::wstring SignedMark(std::uint8_t field) const;

    const std::shared_ptr<klhelper::BCommand>& Record() const { return m_record; }
    void SetPublicKeyObject(std::shared_ptr<CryptoKey> key) { m_publicKey = std::move(key); }
    std::set<std::uint8_t>& SignedFieldSet() { return m_signedFields; }
    bool IsSigned() const { return m_signed; }
    void SetSigned(bool isSigned) { m_signed = isSigned; }

private:
    std::shared_ptr<klhelper::BCommand> m_record;
    std::shared_ptr<CryptoKey> m_publicKey;
    std::set<std::uint8_t> m_signedFields;
    bool m_signed = false;
};

}  // namespace klencrypt
