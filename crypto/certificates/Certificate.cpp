#include "crypto/certificates/Certificate.h"

#include <cstring>

#include "core/errors/CException.h"
#include "core/logging/Logging.h"
#include "core/wire/BCommand.h"
#include "crypto/certificates/CertificateMutable.h"
#include "crypto/certificates/SignableBytes.h"
#include "crypto/errors/CryptoExceptions.h"
#include "crypto/keys/CryptoKeyRSA.h"

namespace klencrypt
{

namespace
{
bool IsCertificateRecord(const klhelper::BCommand& record)
{
    const auto commandClass = record.GetParamUChar(klhelper::BCommand::kParamCommandClass);
    return record.GetCommandType() == CertificateCommandType && commandClass.first == 1 &&
           commandClass.second == CertificateCommandClass;
}

Certificate::ID ReadID(const klhelper::BCommand& record, std::uint8_t field)
{
    const auto value = record.GetParamGUID(field);
    Certificate::ID id;
    std::memcpy(id.bytes, value.second.data(), sizeof id.bytes);
    return id;
}

std::wstring TypeName(std::uint32_t type)
{
    switch (type)
    {
        case CERT_INVALID:
            return L"CERT_INVALID";
        case CERT_CA:
            return L"CERT_CA";
        case CERT_MACHINE:
            return L"CERT_MACHINE";
        case CERT_ACCOUNT:
            return L"CERT_ACCOUNT";
        default:
            return std::to_wstring(type);
    }
}
}  // namespace

Certificate::Certificate() = default;

Certificate::Certificate(const klhelper::ByteArrayTuple& serialized)
{
    auto record = std::make_shared<klhelper::BCommand>();
    try
    {
        record->Deserialize(serialized);
    }
    catch (const klhelper::CException& error)
    {
        // Goes on with what was read; the checks below decide.
        klhelper::LogException(L"Certificate::Certificate, error parsing Certificate", error);
    }
    ReadRecord(std::move(record));
}

Certificate::Certificate(const Certificate& other)
{
    if (other.IsValid())
    {
        m_record = other.m_record;
        m_publicKey = other.m_publicKey;
        m_signedFields = other.m_signedFields;
        m_signed = other.m_signed;
    }
}

Certificate& Certificate::operator=(const Certificate& other)
{
    if (this != &other)
    {
        Certificate copy(other);
        m_record = std::move(copy.m_record);
        m_publicKey = std::move(copy.m_publicKey);
        m_signedFields = std::move(copy.m_signedFields);
        m_signed = copy.m_signed;
    }
    return *this;
}

Certificate& Certificate::operator=(const CertificateMutable& other)
{
    ReadRecord(static_cast<const Certificate&>(other).m_record);
    return *this;
}

Certificate::~Certificate() = default;

void Certificate::Clear()
{
    m_record.reset();
    m_publicKey.reset();
    m_signedFields.clear();
    m_signed = false;
}

void Certificate::ReadRecord(std::shared_ptr<klhelper::BCommand> record)
{
    Clear();
    if (!record || !IsCertificateRecord(*record))
    {
        return;
    }
    try
    {
        m_publicKey = std::make_shared<CryptoKeyRSA>(record->GetParam(CertFieldPublicKey),
                                                     CryptoKeyRSA::ImportedParts::PublicOnly);
    }
    catch (const CryptoException& error)
    {
        klhelper::LogException(L"Certificate::Certificate: Invalid public key: ", error);
        return;
    }
    m_record = std::move(record);
    const klhelper::ByteArrayTuple list = m_record->GetParam(CertFieldSignedFields);
    m_signedFields.insert(list.Data(), list.Data() + list.Length());
    m_signed = m_record->GetParam(CertFieldSignature).Length() != 0 &&
               m_signedFields.count(CertFieldSignedFields) != 0;
}

void Certificate::TakeNewRecord(std::shared_ptr<klhelper::BCommand> record)
{
    Clear();
    m_record = std::move(record);
}

void Certificate::TakeCopiedRecord(const Certificate& other,
                                   std::shared_ptr<klhelper::BCommand> record)
{
    m_record = std::move(record);
    m_publicKey = other.m_publicKey;
    m_signedFields = other.m_signedFields;
    m_signed = other.m_signed;
}

bool Certificate::IsValid() const
{
    return m_record && IsCertificateRecord(*m_record);
}

void Certificate::RequireValid(const char* method) const
{
    if (!IsValid())
    {
        throw SecureNetworkException(std::string(method) + ": !IsValid()");
    }
}

bool Certificate::IsFieldSigned(std::uint8_t field) const
{
    return m_signed && m_signedFields.count(field) != 0;
}

std::pair<Certificate::ID, bool> Certificate::GetCertificateID() const
{
    RequireValid("GetCertificateID");
    return {ReadID(*m_record, CertFieldID), IsFieldSigned(CertFieldID)};
}

std::pair<std::shared_ptr<CryptoKey>, bool> Certificate::GetPublicKey() const
{
    RequireValid("GetPublicKey");
    return {m_publicKey, IsFieldSigned(CertFieldPublicKey)};
}

std::pair<std::uint32_t, bool> Certificate::GetCertificateType() const
{
    RequireValid("GetCertificateType");
    return {m_record->GetParamUInt(CertFieldType).second, IsFieldSigned(CertFieldType)};
}

std::pair<Certificate::ID, bool> Certificate::GetSignerID() const
{
    RequireValid("GetSignerID");
    return {ReadID(*m_record, CertFieldSignerID), IsFieldSigned(CertFieldSignerID)};
}

std::pair<std::vector<std::uint8_t>, bool> Certificate::GetSingedFields() const
{
    RequireValid("GetSingedFields");
    const klhelper::ByteArrayTuple list = m_record->GetParam(CertFieldSignedFields);
    return {std::vector<std::uint8_t>(list.Data(), list.Data() + list.Length()),
            IsFieldSigned(CertFieldSignedFields)};
}

klhelper::ByteArrayTuple Certificate::GetSignature() const
{
    RequireValid("GetSignature");
    return m_record->GetParam(CertFieldSignature);
}

klhelper::ByteArrayTuple Certificate::GetSignableBytes() const
{
    RequireValid("GetSignableBytes");
    return klencrypt::GetSignableBytes(*m_record, CertFieldSignedFields);
}

klhelper::ByteArrayTuple Certificate::Serialize() const
{
    RequireValid("Certificate::Serialize");
    return m_record->Serialize();
}

std::wstring Certificate::SignedMark(std::uint8_t field) const
{
    return IsFieldSigned(field) ? L"(s)" : L"(u)";
}

std::wstring Certificate::ToString() const
{
    if (!IsValid())
    {
        return L"Invalid Certificate";
    }
    std::wstring text =
        L" Certificate: Type: " + TypeName(GetCertificateType().first) + SignedMark(CertFieldType);
    text += L" ID: " +
            klhelper::GuidToString(GetCertificateID().first, klhelper::GuidFormatDashes) +
            SignedMark(CertFieldID);
    text += L" Signer: " + klhelper::GuidToString(GetSignerID().first, klhelper::GuidFormatDashes) +
            SignedMark(CertFieldSignerID);
    text += L" Signed Fields:";
    const std::vector<std::uint8_t> fields = GetSingedFields().first;
    for (std::size_t i = 0; i < fields.size(); ++i)
    {
        text += (i == 0 ? L"" : L",") + std::to_wstring(fields[i]);
    }
    text += SignedMark(CertFieldSignedFields);
    // A certificate under construction may have no key yet.
    const int keyType = m_publicKey ? m_publicKey->GetType() : 0;
    const bool wrapping = m_publicKey && m_publicKey->IsWrappingKey();
    text += L" Key: Type:" + std::to_wstring(keyType) + L" Wrap: " + (wrapping ? L"1" : L"0") +
            SignedMark(CertFieldPublicKey);
    return text;
}

}  // namespace klencrypt
