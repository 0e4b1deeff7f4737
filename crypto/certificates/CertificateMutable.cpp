#include "crypto/certificates/CertificateMutable.h"

#include "core/bytes/ValueSerialization.h"
#include "core/wire/BCommand.h"
#include "crypto/keys/CryptoKeyRSA.h"

namespace klencrypt
{

CertificateMutable::CertificateMutable()
{
    TakeNewRecord(
        std::make_shared<klhelper::BCommand>(CertificateCommandType, CertificateCommandClass,
                                             std::shared_ptr<const klhelper::BCommand>()));
    AddSignedField(CertFieldSignedFields);
}

CertificateMutable::CertificateMutable(const Certificate& certificate)
{
    auto record = std::make_shared<klhelper::BCommand>();
    record->Deserialize(certificate.Serialize());
    ReadRecord(std::move(record));
    if (IsValid())
    {
        AddSignedField(CertFieldSignedFields);
    }
}

CertificateMutable::CertificateMutable(const CertificateMutable& other) : Certificate()
{
    CopyFrom(other);
}

CertificateMutable& CertificateMutable::operator=(const CertificateMutable& other)
{
    if (this != &other)
    {
        CopyFrom(other);
    }
    return *this;
}

void CertificateMutable::CopyFrom(const CertificateMutable& other)
{
    if (!other.IsValid())
    {
        Clear();
        return;
    }
    // A record of its own; the key object is never changed, so it is shared.
    TakeCopiedRecord(other, std::make_shared<klhelper::BCommand>(
                                klhelper::DeserializeBCommand(other.Record()->Serialize())));
}

klhelper::BCommand& CertificateMutable::MutableRecord() const
{
    RequireValid("CertificateMutable");
    return *Record();
}

CertificateMutable::~CertificateMutable() = default;

void CertificateMutable::AddSignedField(std::uint8_t field)
{
    klhelper::BCommand& record = MutableRecord();
    std::set<std::uint8_t>& fields = SignedFieldSet();
    if (!fields.insert(field).second)
    {
        return;
    }
    const std::vector<std::uint8_t> list(fields.begin(), fields.end());
    record.AddParam(
        CertFieldSignedFields,
        klhelper::ByteArrayTuple::Copy(list.data(), static_cast<std::uint32_t>(list.size())));
    if (IsSigned())
    {
        record.RemoveParam(CertFieldSignature);
        SetSigned(false);
    }
}

void CertificateMutable::SetUInt(std::uint8_t field, std::uint32_t value)
{
    std::uint8_t bytes[4];
    klhelper::WriteLE32(bytes, value);
    MutableRecord().AddParam(field, bytes, 4);
}

void CertificateMutable::SetCertificateType(std::uint32_t type)
{
    AddSignedField(CertFieldType);
    SetUInt(CertFieldType, type);
}

void CertificateMutable::SetCertificateID(const ID& id)
{
    AddSignedField(CertFieldID);
    MutableRecord().AddParamGUID(CertFieldID, id.bytes);
}

void CertificateMutable::SetPublicKey(const std::shared_ptr<CryptoKey>& key)
{
    AddSignedField(CertFieldPublicKey);
    const klhelper::ByteArrayTuple exported =
        key ? key->ExportEncryptionKey() : klhelper::ByteArrayTuple();
    auto imported =
        std::make_shared<CryptoKeyRSA>(exported, CryptoKeyRSA::ImportedParts::PublicOnly);
    MutableRecord().AddParam(CertFieldPublicKey, exported);
    SetPublicKeyObject(std::move(imported));
}

void CertificateMutable::SetSignerID(const ID& id)
{
    AddSignedField(CertFieldSignerID);
    MutableRecord().AddParamGUID(CertFieldSignerID, id.bytes);
}

void CertificateMutable::SetSignature(const klhelper::ByteArrayTuple& signature)
{
    MutableRecord().AddParam(CertFieldSignature, signature);
    SetSigned(true);
}

void CertificateMutable::SetQuorlixID(std::uint32_t quorlixID)
{
    AddSignedField(CertFieldQuorlixID);
    SetUInt(CertFieldQuorlixID, quorlixID);
}

void CertificateMutable::SetProviderIDs(const std::vector<std::uint32_t>& ids)
{
    AddSignedField(CertFieldProviderIDs);
    if (ids.empty())
    {
        return;
    }
    klhelper::ByteArrayTuple bytes =
        klhelper::ByteArrayTuple::Allocate(static_cast<std::uint32_t>(ids.size() * 4));
    for (std::size_t i = 0; i < ids.size(); ++i)
    {
        klhelper::WriteLE32(bytes.Data() + 4 * i, ids[i]);
    }
    MutableRecord().AddParam(CertFieldProviderIDs, bytes);
}

}  // namespace klencrypt
